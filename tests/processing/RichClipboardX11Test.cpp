// SPDX-License-Identifier: MIT
// The clipboard item as other applications see it: written through the real
// X server and read back by a second X client (xclip).
#include "platform/SystemClipboard.h"
#include "processing/MarkdownClipboardWriter.h"
#include "support/TestUtil.h"

#include <QMimeData>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace qrv;

// Runs xclip while our event loop keeps answering its selection requests.
QByteArray readClipboard(const QString& target)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), target, QStringLiteral("-o")});
    EXPECT_TRUE(xclip.waitForStarted());
    EXPECT_TRUE(qrv::test::waitUntil([&] { return xclip.state() == QProcess::NotRunning; }));
    return xclip.readAllStandardOutput();
}

QStringList clipboardTargets()
{
    return QString::fromUtf8(readClipboard(QStringLiteral("TARGETS"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

const QString kText = QString::fromUtf8(
    "Run `make` \xd1\x81\xd0\xb5\xd0\xb9\xd1\x87\xd0\xb0\xd1\x81 \xf0\x9f\x9a\x80\n- a & <b>\n> \"quote\"");

struct ModeCase {
    const char* name;
    MarkdownFormattingMode mode;
    bool rich;
};

class ClipboardItem : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ClipboardItem, OtherClientsReadTheFormatsOfTheMode)
{
    SystemClipboard clipboard;
    ASSERT_EQ(MarkdownClipboardWriter::write(kText, GetParam().mode, clipboard),
              MarkdownClipboardWriter::WriteResult::Written);

    EXPECT_EQ(readClipboard(QStringLiteral("UTF8_STRING")), kText.toUtf8());
    const QStringList targets = clipboardTargets();
    EXPECT_EQ(targets.contains(QStringLiteral("text/html")), GetParam().rich) << targets.join(u' ').toStdString();
    EXPECT_EQ(targets.contains(QStringLiteral("text/rtf")), GetParam().rich) << targets.join(u' ').toStdString();
    if (GetParam().rich) {
        EXPECT_EQ(readClipboard(QStringLiteral("text/html")), MarkdownClipboardWriter::htmlDocument(kText).toUtf8());
        EXPECT_EQ(readClipboard(QStringLiteral("text/rtf")), MarkdownClipboardWriter::richText(kText));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ClipboardItem,
                         ::testing::Values(ModeCase{"plain", MarkdownFormattingMode::plain, false},
                                           ModeCase{"markdown", MarkdownFormattingMode::markdown, false},
                                           ModeCase{"markdownRich", MarkdownFormattingMode::markdownRich, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SystemClipboardOnX11, SeesAnotherClientTakeTheClipboardAndReadsItsContent)
{
    SystemClipboard clipboard;
    ASSERT_EQ(MarkdownClipboardWriter::write(QStringLiteral("ours"), MarkdownFormattingMode::plain, clipboard),
              MarkdownClipboardWriter::WriteResult::Written);

    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), QStringLiteral("text/html"), QStringLiteral("-i")});
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write("<p>theirs</p>");
    xclip.closeWriteChannel();
    // xclip forks a server that owns the selection until someone else takes it.
    ASSERT_TRUE(qrv::test::waitUntil([&] {
        const QMimeData* data = clipboard.mimeData();
        return data && data->data(QStringLiteral("text/html")) == "<p>theirs</p>";
    }));
    // Writing again takes the clipboard back.
    EXPECT_EQ(MarkdownClipboardWriter::write(QStringLiteral("again"), MarkdownFormattingMode::plain, clipboard),
              MarkdownClipboardWriter::WriteResult::Written);
    EXPECT_EQ(readClipboard(QStringLiteral("UTF8_STRING")), QByteArray("again"));
}

TEST(SystemClipboardOnX11, AClaimMadeWithAStaleServerTimeIsRetriedAndTakes)
{
    SystemClipboard clipboard;
    ASSERT_EQ(MarkdownClipboardWriter::write(QStringLiteral("ours"), MarkdownFormattingMode::plain, clipboard),
              MarkdownClipboardWriter::WriteResult::Written);
    // Another client takes the clipboard while this program runs no event
    // loop, so Qt's last known server time is older than the other claim.
    QByteArray out;
    ASSERT_EQ(qrv::test::runProgram(QStringLiteral("sh"),
                                    {QStringLiteral("-c"),
                                     QStringLiteral("printf theirs | xclip -selection clipboard -i")}),
              0);
    bool theirs = false;
    for (int attempt = 0; attempt < 200 && !theirs; ++attempt) {
        qrv::test::runProgram(QStringLiteral("xclip"),
                              {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}, &out);
        theirs = out == "theirs";
    }
    ASSERT_TRUE(theirs);

    EXPECT_EQ(MarkdownClipboardWriter::write(QStringLiteral("mine"), MarkdownFormattingMode::plain, clipboard),
              MarkdownClipboardWriter::WriteResult::Written);
    EXPECT_EQ(readClipboard(QStringLiteral("UTF8_STRING")), QByteArray("mine"));
}

} // namespace
