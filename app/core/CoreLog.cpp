// SPDX-License-Identifier: MIT
#include "core/CoreLog.h"

Q_LOGGING_CATEGORY(lcCore, "qrv.core")
