// SPDX-License-Identifier: MIT
#include "capture/CaptureLog.h"

namespace qrv {
Q_LOGGING_CATEGORY(lcCapture, "qrv.capture")
}
