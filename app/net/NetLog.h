// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// The logging category of the HTTP transport ("qrv.net").
Q_DECLARE_LOGGING_CATEGORY(lcNet)
