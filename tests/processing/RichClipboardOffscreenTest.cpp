// SPDX-License-Identifier: MIT
// The clipboard of a GUI program without a display server (the offscreen
// platform that widget tests use) takes the item and reports it written.
#include "platform/SystemClipboard.h"
#include "processing/MarkdownPasteboardWriter.h"

#include <QMimeData>

#include <gtest/gtest.h>

TEST(ClipboardOffscreen, TheItemIsWrittenAndReadsBack)
{
    qrv::SystemClipboard clipboard;
    EXPECT_EQ(qrv::MarkdownPasteboardWriter::write(QStringLiteral("a `b`"), qrv::MarkdownFormattingMode::markdownRich,
                                                   clipboard),
              qrv::MarkdownPasteboardWriter::WriteResult::Written);
    const QMimeData* data = clipboard.mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("a `b`"));
    EXPECT_EQ(data->data(QStringLiteral("text/html")),
              qrv::MarkdownPasteboardWriter::htmlDocument(QStringLiteral("a `b`")).toUtf8());
    EXPECT_EQ(data->data(QStringLiteral("text/rtf")), qrv::MarkdownPasteboardWriter::richText(QStringLiteral("a `b`")));
}
