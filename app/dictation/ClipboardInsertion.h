// SPDX-License-Identifier: MIT
#pragma once

#include "core/MarkdownFormattingMode.h"
#include "platform/Clipboard.h"

#include <QString>
#include <QStringList>

class QMimeData;

namespace qrv {

// What the clipboard hotkey found on the clipboard during a recording, and
// the text it inserts: the trimmed plain text, or in the markdown modes its
// HTML turned into markdown, shaped for the mode.
struct ClipboardInsertion {
    static constexpr qsizetype kMaximumBytes = 20480;

    // NotAnswered: no text, because the application that owns the clipboard
    // did not give it in time (not because it holds none).
    enum class Status { Empty, NotAnswered, TooLarge, Ready };
    Status status = Status::Empty;
    bool hasHTML = false;
    qsizetype characters = 0; // of the trimmed plain text
    QString markerText;

    // Any thread: `data` is only read. `notKept` names what the read of the
    // clipboard did not get.
    static ClipboardInsertion prepare(const QMimeData* data, MarkdownFormattingMode mode,
                                      const QList<ClipboardLoss>& notKept = {});
    // Whether prepare() turns HTML into markdown for `data` (which takes its
    // time for a large page).
    static bool convertsHtml(const QMimeData* data, MarkdownFormattingMode mode);

    // The developer-log lines of an insertion: lengths and types only, never
    // what the user had on the clipboard.
    QStringList developerLogLines(const QMimeData* data, MarkdownFormattingMode mode) const;

private:
    qsizetype m_htmlCharacters = 0;
    qsizetype m_sourceCharacters = 0;
};

} // namespace qrv
