// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// The logging category of the core library ("qrv.core").
Q_DECLARE_LOGGING_CATEGORY(lcCore)
