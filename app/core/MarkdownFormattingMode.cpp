// SPDX-License-Identifier: MIT
#include "core/MarkdownFormattingMode.h"

namespace qrv {

QString rawValue(MarkdownFormattingMode mode)
{
    switch (mode) {
    case MarkdownFormattingMode::plain:
        return QStringLiteral("plain");
    case MarkdownFormattingMode::markdown:
        return QStringLiteral("markdown");
    case MarkdownFormattingMode::markdownRich:
        return QStringLiteral("markdownRich");
    }
    return {};
}

std::optional<MarkdownFormattingMode> markdownFormattingModeFromRawValue(QStringView raw)
{
    for (MarkdownFormattingMode mode : kAllMarkdownFormattingModes) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace qrv
