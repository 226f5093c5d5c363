// SPDX-License-Identifier: MIT
#pragma once

#include "core/MarkdownFormattingMode.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qrv {

class Clipboard;

enum class MarkdownListKind { Unordered, Ordered };

// One parsed markdown list line.
struct MarkdownListItem {
    MarkdownListKind kind = MarkdownListKind::Unordered;
    QString text;  // after the marker, trimmed; still raw markdown
    int level = 0; // indentation width / 2 (a space counts 1, a tab 4)
};

// Decides what a dictated text looks like on the clipboard: always the plain
// text; in the markdownRich mode also a small styled HTML document and RTF, so
// rich editors receive paragraphs, lists, quotes and code while plain-text
// fields still receive the markdown source. Stateless.
namespace MarkdownClipboardWriter {

enum class WriteResult {
    Written, // the clipboard holds our item
    Failed,  // the clipboard did not take it (another owner, no display)
};

// Replaces the clipboard's content with one item: text/plain always, plus
// text/html and text/rtf in the markdownRich mode. Failed when the write did
// not take, so callers never report "copied" for a clipboard left unchanged.
WriteResult write(const QString& text, MarkdownFormattingMode mode, Clipboard& clipboard);

// The HTML body fragment of a markdown text: paragraphs, quotes, nested
// lists, fenced code and inline code; nothing else is interpreted. Pure.
QString htmlFragment(const QString& markdown);

// The whole HTML document written to the clipboard: a fixed head with the
// style sheet, the fragment, and the closing tags.
QString htmlDocument(const QString& markdown);

// The RTF written to the clipboard, made from the markdown text itself: the
// text as the user sees it in plain text, only the backticks dropped; code
// spans in a monospaced font on a tinted background; 13 pt.
QByteArray richText(const QString& markdown);

// Exposed for the tests of the list rules.
std::optional<MarkdownListItem> parseListItem(const QString& line);

} // namespace MarkdownClipboardWriter
} // namespace qrv
