// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

namespace qrv {

// Turns the HTML another application left on the clipboard into compact
// markdown, so a clipboard marker keeps the copied text's paragraphs, lists
// and code. A forgiving single pass over tags and text runs: it knows a few
// block tags (p, div, br, ul, ol, li, pre, code) and inline code, and drops
// every other tag while keeping its text. The document head, style and script
// elements and comments are dropped with their content.
namespace ClipboardHTMLMarkdownConverter {

// The markdown rendering of `html`, trimmed; nothing when that is empty.
// Pure; never fails.
std::optional<QString> markdown(const QString& html);

// Decodes the character references the converter knows (&nbsp; &lt; &gt;
// &quot; &amp; &#39; and decimal &#N;), each exactly once. A decimal reference
// to NUL is dropped; one that names no character stays as it is.
QString decodeEntities(const QString& text);

} // namespace ClipboardHTMLMarkdownConverter
} // namespace qrv
