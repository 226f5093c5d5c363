// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

namespace qrv {
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
}
