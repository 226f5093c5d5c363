// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

class QFileDevice;

namespace qrv {

// A failure as the diagnostics log records it: the error's domain, numeric
// code and readable description. Failures of other kinds are converted to
// one of these before they are recorded.
struct ErrorInfo {
    QString domain;
    qint64 code = 0;
    QString description;

    // The last error of a file (QFile, QSaveFile): domain "qrv.file", the
    // QFileDevice::FileError value as the code, the device's error string.
    static ErrorInfo fromFile(const QFileDevice& file);

    // An errno value: domain "posix", the value as the code, strerror's text.
    static ErrorInfo fromErrno(int errnoValue);

    friend bool operator==(const ErrorInfo&, const ErrorInfo&) = default;
};

} // namespace qrv
