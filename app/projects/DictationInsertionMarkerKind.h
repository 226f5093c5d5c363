// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

namespace qrv {

// What a dictation marker stands for; stored by its raw value.
enum class DictationInsertionMarkerKind {
    ProjectFile,   // "projectFile": a file of the active project
    ClipboardText, // "clipboardText": text taken from the clipboard
};

inline QString rawValue(DictationInsertionMarkerKind kind)
{
    return kind == DictationInsertionMarkerKind::ProjectFile ? QStringLiteral("projectFile")
                                                             : QStringLiteral("clipboardText");
}

// Exact match, letter case included; any other text gives nothing.
inline std::optional<DictationInsertionMarkerKind> markerKindFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("projectFile"))
        return DictationInsertionMarkerKind::ProjectFile;
    if (raw == QLatin1String("clipboardText"))
        return DictationInsertionMarkerKind::ClipboardText;
    return std::nullopt;
}

} // namespace qrv
