// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace qrv {

// How a dictated text is formatted and pasted. Stored by its raw value.
enum class MarkdownFormattingMode {
    plain,        // "plain"
    markdown,     // "markdown"
    markdownRich, // "markdownRich": the clipboard also receives HTML and RTF
};

inline constexpr std::array<MarkdownFormattingMode, 3> kAllMarkdownFormattingModes{
    MarkdownFormattingMode::plain, MarkdownFormattingMode::markdown, MarkdownFormattingMode::markdownRich};

QString rawValue(MarkdownFormattingMode mode);

// Exact match of a raw value; nothing otherwise (the reader picks its default).
std::optional<MarkdownFormattingMode> markdownFormattingModeFromRawValue(QStringView raw);

} // namespace qrv
