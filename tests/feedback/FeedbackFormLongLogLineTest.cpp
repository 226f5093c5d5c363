// SPDX-License-Identifier: MIT
// The feedback form with a log whose last line is longer than the tail's
// read (a record something wrote far past the log's size): the preview and
// the report carry that line's end, redacted, never the text saying there is
// no log.
#include "FeedbackFormFixture.h"
#include "LongLogLine.h"
#include "core/DiagnosticLog.h"
#include "core/LocalizedText.h"
#include "feedback/FeedbackAttachments.h"

#include <QComboBox>
#include <QFile>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::test;

namespace {

constexpr char kStoredKey[] = "sk-proj-Qz7Xw2Lp9Rt4Vb6Nm8Kj3Hg5Fd1Sa0Ye";
constexpr char kKeyNearTheEnd[] = "sk-live-Mn4Bv7Cx1Za9Sd3Fg6Hj8Kl2Qw5Er0Ty";
const QString kNoLogMessage = QStringLiteral("The report says there is no log, though there is one.");

// What the log holds before its long last line.
struct LongLineLog {
    const char* name;
    QByteArray before;
};

class FeedbackFormLongLogLineTest : public ::testing::TestWithParam<LongLineLog>, public FeedbackFormFixture {};

} // namespace

// The long line is 64 KiB longer than the read; the stored key is cut where
// the read begins, and another key and a stranger's address lie in the
// shown end. The preview shows the line's last 64 Ki characters after "…",
// and Send delivers what the preview shows.
TEST_P(FeedbackFormLongLogLineTest, ThePreviewAndTheReportShowTheEndOfTheLongLine)
{
    constexpr qsizetype kUnread = 65536;
    const qsizetype size = DiagnosticLog::kRotationThresholdBytes + kUnread - 1;
    QByteArray line = longLogLine(size, kStoredKey, kUnread - 16);
    const QByteArray nearTheEnd = QByteArray(" ") + kKeyNearTheEnd + " to x@mail.example ";
    line.replace(size - 4096, nearTheEnd.size(), nearTheEnd);
    const QString shownEnd = QStringLiteral(" <redacted> to <redacted> ")
                             + QString::fromLatin1(line.right(4096 - nearTheEnd.size()));
    {
        QFile log(*DiagnosticLog::logFileURL());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray content = GetParam().before + line + '\n';
        ASSERT_EQ(log.write(content), content.size());
    }
    apiKey = QString::fromLatin1(kStoredKey);

    FeedbackForm& form = open(FeedbackInitialContext::general());
    find<QComboBox>("feedbackType")->setCurrentIndex(0);
    find<QCheckBox>("includeAppLog")->click();
    messageEdit()->setPlainText(kNoLogMessage);
    ASSERT_TRUE(waitForAttachment());
    const QString preview = find<QPlainTextEdit>("feedbackPreview")->toPlainText();
    ASSERT_NE(preview, localizedString(QStringLiteral("feedback.no_diagnostic_log"), InterfaceLanguage::english));
    const QString header = QStringLiteral("--- App diagnostic log, last 50 lines ---\n");
    EXPECT_TRUE(preview.startsWith(header + QChar(0x2026))) << preview.left(200).toStdString();
    EXPECT_TRUE(preview.endsWith(shownEnd)) << preview.right(200).toStdString();
    EXPECT_EQ(preview.size(), header.size() + 1 + FeedbackAttachments::kCutLineShownChars);
    for (const char* secret : {kStoredKey, kKeyNearTheEnd}) {
        for (qsizetype i = 0; i + 6 <= qsizetype(qstrlen(secret)); ++i)
            EXPECT_FALSE(preview.contains(QLatin1String(secret + i, 6))) << "shown: " << secret + i;
    }
    EXPECT_FALSE(preview.contains(QStringLiteral("x@mail.example")));

    sendButton()->click();
    ASSERT_TRUE(waitUntil([&form] { return form.state().result().has_value(); }));
    EXPECT_TRUE(form.state().result()->isSuccess);
    ASSERT_EQ(received(), 1u);
    EXPECT_EQ(lastSentLogs(), preview) << "what is sent is what the preview shows";
}

INSTANTIATE_TEST_SUITE_P(Logs, FeedbackFormLongLogLineTest,
                         ::testing::Values(LongLineLog{"after_1_MiB_of_ordinary_lines", logOfSize(1 << 20, kStoredKey)},
                                           LongLineLog{"alone", {}}),
                         [](const auto& info) { return std::string(info.param.name); });
