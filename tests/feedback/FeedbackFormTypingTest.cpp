// SPDX-License-Identifier: MIT
// The feedback form with the diagnostics log attached, typed into through the
// X server as a person types: the log is read and redacted once for what it
// holds, not again for each key. Redaction work is counted where it is done
// (FeedbackRedaction), whatever reads the lines or keeps them. A log far
// larger than its writer keeps costs no more, and a change of the log comes
// into the preview without a keystroke.
#include "FeedbackFormFixture.h"
#include "core/DiagnosticLog.h"
#include "feedback/FeedbackRedaction.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>

#include <gtest/gtest.h>

#include "support/XTestKeyboard.h"

using namespace qrv;
using namespace qrv::test;

namespace {

constexpr char kKey[] = "sk-proj-Qz7Xw2Lp9Rt4Vb6Nm8Kj3Hg5Fd1Sa0Ye";

struct LogSize {
    const char* name;
    qint64 bytes;
};

class TypingWithTheLogAttached : public ::testing::TestWithParam<LogSize>, public FeedbackFormFixture {};

} // namespace

TEST_P(TypingWithTheLogAttached, RedactsTheLogOncePerStateNotPerKey)
{
    const QString path = *DiagnosticLog::logFileURL();
    {
        QFile log(path);
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray content = logOfSize(GetParam().bytes, kKey);
        ASSERT_EQ(log.write(content), content.size());
    }
    apiKey = QString::fromLatin1(kKey);
    FeedbackForm& form = open(FeedbackInitialContext::general());
    find<QComboBox>("feedbackType")->setCurrentIndex(0); // a problem report
    ASSERT_EQ(form.state().draft().type, FeedbackType::bugReport);
    auto* includeLog = find<QCheckBox>("includeAppLog");
    if (!includeLog->isChecked())
        includeLog->click();
    ASSERT_TRUE(waitForAttachment());
    const QString attached = form.state().attachedLogs();
    ASSERT_TRUE(attached.startsWith(QStringLiteral("--- App diagnostic log, last 50 lines ---\n")))
        << attached.left(300).toStdString();
    EXPECT_FALSE(attached.contains(QString::fromLatin1(kKey)));
    auto* preview = find<QPlainTextEdit>("feedbackPreview");
    EXPECT_EQ(preview->toPlainText(), attached);

    form.activateWindow();
    QPlainTextEdit* message = messageEdit();
    message->setFocus();
    ASSERT_TRUE(
        waitUntil([message] { return QApplication::focusWidget() == message && message->window()->isActiveWindow(); }));

    const qint64 redactedBefore = FeedbackRedaction::redactedCharacters();
    XTestKeyboard keyboard;
    ASSERT_TRUE(keyboard.isOpen());
    QString typed;
    for (int i = 0; i < 40; ++i) {
        const KeySym key = XK_a + KeySym(i % 26);
        ASSERT_NO_FATAL_FAILURE(keyboard.tap(key));
        typed += QLatin1Char(char('a' + i % 26));
        ASSERT_TRUE(waitUntil([message, &typed] { return message->toPlainText() == typed; }))
            << message->toPlainText().toStdString();
    }
    EXPECT_EQ(form.state().draft().message, typed);
    EXPECT_EQ(FeedbackRedaction::redactedCharacters(), redactedBefore) << "typing redacted the log again";
    EXPECT_EQ(preview->toPlainText(), attached);

    // A line written to the log comes into the preview by itself once the
    // refresh interval has passed, redacted again for it.
    {
        QFile log(path);
        ASSERT_TRUE(log.open(QIODevice::Append));
        log.write("{\"level\":\"error\",\"errorDescription\":\"written while the form was open\"}\n");
    }
    ASSERT_TRUE(waitUntil([this, preview] {
        later.runAll();
        return preview->toPlainText().endsWith(QStringLiteral("\"written while the form was open\"}"));
    })) << preview->toPlainText().right(200).toStdString();
    EXPECT_GT(FeedbackRedaction::redactedCharacters(), redactedBefore);
}

INSTANTIATE_TEST_SUITE_P(LogSizes, TypingWithTheLogAttached,
                         ::testing::Values(LogSize{"oneMiB", 1 << 20}, LogSize{"sixteenMiB", 16 << 20}),
                         [](const auto& info) { return std::string(info.param.name); });
