// SPDX-License-Identifier: MIT
// The feedback form with the diagnostics log attached, typed into through the
// X server as a person types: the log is read and redacted once for what it
// holds, not again for each key. The kernel tells every opening of the log
// file (inotify), so a read by any path shows. A log far larger than its
// writer keeps it is read off the main thread, and a change of the log comes
// into the preview without a keystroke.
#include "FeedbackFormFixture.h"
#include "core/DiagnosticLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include "support/XTestKeyboard.h"

using namespace qrv;
using namespace qrv::test;

namespace {

constexpr char kKey[] = "sk-proj-Qz7Xw2Lp9Rt4Vb6Nm8Kj3Hg5Fd1Sa0Ye";

// A log of about `bytes`, a key in every tenth record.
QByteArray logOf(qint64 bytes)
{
    QByteArray log;
    log.reserve(bytes + 256);
    for (int i = 0; log.size() < bytes; ++i) {
        log += "{\"timestamp\":\"2026-03-14T09:26:53Z\",\"level\":\"error\",\"category\":\"history\",\"action\":"
               "\"history.save\",\"errorDescription\":\"record "
               + QByteArray::number(i) + (i % 10 == 0 ? QByteArray(" with ") + kKey : QByteArray()) + "\"}\n";
    }
    return log;
}

// How often a file is opened, as the kernel reports it.
class FileOpenings {
public:
    explicit FileOpenings(const QString& path) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watch = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~FileOpenings()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileOpenings(const FileOpenings&) = delete;
    FileOpenings& operator=(const FileOpenings&) = delete;

    bool isWatching() const { return m_fd >= 0 && m_watch >= 0; }
    // The openings since the last call.
    int take()
    {
        int openings = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                return openings;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN)
                    ++openings;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
    }

private:
    int m_fd;
    int m_watch = -1;
};

struct LogSize {
    const char* name;
    qint64 bytes;
};

class TypingWithTheLogAttached : public ::testing::TestWithParam<LogSize>, public FeedbackFormFixture {};

} // namespace

TEST_P(TypingWithTheLogAttached, ReadsTheLogOncePerStateNotPerKey)
{
    const QString path = *DiagnosticLog::logFileURL();
    {
        QFile log(path);
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray content = logOf(GetParam().bytes);
        ASSERT_EQ(log.write(content), content.size());
    }
    apiKey = QString::fromLatin1(kKey);
    FeedbackForm& form = open(FeedbackInitialContext::general());
    find<QComboBox>("feedbackType")->setCurrentIndex(0); // a problem report
    ASSERT_EQ(form.state().draft().type, FeedbackType::bugReport);
    auto* includeLog = find<QCheckBox>("includeAppLog");
    if (!includeLog->isChecked())
        includeLog->click();
    ASSERT_TRUE(waitUntil([&form] { return !form.state().isBuildingAttachment(); }));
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

    FileOpenings openings(path);
    ASSERT_TRUE(openings.isWatching());
    XTestKeyboard keyboard;
    ASSERT_TRUE(keyboard.isOpen());
    QString typed;
    int opened = 0; // counted key by key: the kernel merges a repeated event not yet read
    for (int i = 0; i < 40; ++i) {
        const KeySym key = XK_a + KeySym(i % 26);
        ASSERT_NO_FATAL_FAILURE(keyboard.tap(key));
        typed += QLatin1Char(char('a' + i % 26));
        ASSERT_TRUE(waitUntil([message, &typed] { return message->toPlainText() == typed; }))
            << message->toPlainText().toStdString();
        opened += openings.take();
    }
    EXPECT_EQ(form.state().draft().message, typed);
    EXPECT_EQ(opened, 0) << "typing read the log again";
    EXPECT_EQ(preview->toPlainText(), attached);

    // A line written to the log comes into the preview by itself, read once.
    {
        QFile log(path);
        ASSERT_TRUE(log.open(QIODevice::Append));
        log.write("{\"level\":\"error\",\"errorDescription\":\"written while the form was open\"}\n");
    }
    ASSERT_TRUE(waitUntil([preview] {
        return preview->toPlainText().endsWith(QStringLiteral("\"written while the form was open\"}"));
    })) << preview->toPlainText().right(200).toStdString();
    EXPECT_GE(openings.take(), 1);
}

INSTANTIATE_TEST_SUITE_P(LogSizes, TypingWithTheLogAttached,
                         ::testing::Values(LogSize{"oneMiB", 1 << 20}, LogSize{"sixteenMiB", 16 << 20}),
                         [](const auto& info) { return std::string(info.param.name); });
