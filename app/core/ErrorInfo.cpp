// SPDX-License-Identifier: MIT
#include "core/ErrorInfo.h"

#include <QFileDevice>

#include <cstring>

namespace qrv {

ErrorInfo ErrorInfo::fromFile(const QFileDevice& file)
{
    return {QStringLiteral("qrv.file"), static_cast<qint64>(file.error()), file.errorString()};
}

ErrorInfo ErrorInfo::fromErrno(int errnoValue)
{
    return {QStringLiteral("posix"), errnoValue, QString::fromLocal8Bit(std::strerror(errnoValue))};
}

} // namespace qrv
