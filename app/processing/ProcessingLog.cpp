// SPDX-License-Identifier: MIT
#include "processing/ProcessingLog.h"

Q_LOGGING_CATEGORY(lcProcessing, "qrv.processing")
