// SPDX-License-Identifier: MIT
#include "core/ModelStatus.h"

namespace qrv {

QString ModelStatus::englishText() const
{
    switch (kind) {
    case Kind::notInitialized:
        return QStringLiteral("Not initialized");
    case Kind::downloading:
        return QStringLiteral("Downloading...");
    case Kind::installed:
        return QStringLiteral("Installed");
    case Kind::failed:
        return QStringLiteral("Error: ") + detail;
    case Kind::cacheCorrupted:
        return QStringLiteral("Download error: the model cache is corrupted. Try downloading again.");
    case Kind::clearCacheFailed:
        return QStringLiteral("Failed to clear cache: ") + detail;
    }
    return {};
}

} // namespace qrv
