// SPDX-License-Identifier: MIT
// The clipboard of a GUI program without a display server (the offscreen
// platform that widget tests use) takes the item and reports it written.
#include "platform/SystemClipboard.h"
#include "processing/MarkdownClipboardWriter.h"

#include <QMimeData>

#include <gtest/gtest.h>

TEST(ClipboardOffscreen, TheItemIsWrittenAndReadsBack)
{
    qrv::SystemClipboard clipboard;
    EXPECT_EQ(qrv::MarkdownClipboardWriter::write(QStringLiteral("a `b`"), qrv::MarkdownFormattingMode::markdownRich,
                                                  clipboard),
              qrv::MarkdownClipboardWriter::WriteResult::Written);
    const QMimeData* data = clipboard.mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("a `b`"));
    EXPECT_EQ(data->data(QStringLiteral("text/html")),
              qrv::MarkdownClipboardWriter::htmlDocument(QStringLiteral("a `b`")).toUtf8());
    EXPECT_EQ(data->data(QStringLiteral("text/rtf")), qrv::MarkdownClipboardWriter::richText(QStringLiteral("a `b`")));
}
