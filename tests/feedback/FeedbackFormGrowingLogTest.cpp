// SPDX-License-Identifier: MIT
// The feedback form with the diagnostics log attached while the log is being
// written: the preview follows it a few times a second, a report is sent
// with the newest tail built (never held back for one that matches a log
// that keeps changing), and a tail is sent only as redacted for the reply
// address the report carries.
#include "FeedbackFormFixture.h"
#include "core/DiagnosticLog.h"
#include "feedback/FeedbackAttachments.h"
#include "feedback/FeedbackRedaction.h"

#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace qrv;
using namespace qrv::test;

namespace {

constexpr char kKey[] = "sk-proj-Qz7Xw2Lp9Rt4Vb6Nm8Kj3Hg5Fd1Sa0Ye";
const QString kMessage = QStringLiteral("The preview of the log stops following it.");

#if defined(__SANITIZE_ADDRESS__)
constexpr std::chrono::milliseconds kWriterPace{100};
#else
constexpr std::chrono::milliseconds kWriterPace{30};
#endif

// A thread that appends the line {"action":"growing.N"} to a file, N = 1, 2,
// ..., one every `pace`, for as long as it lives.
class LogWriter {
public:
    LogWriter(const QString& path, std::chrono::milliseconds pace)
        : m_fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        m_thread = std::thread([this, pace] {
            while (!m_stop.load()) {
                const QByteArray line = "{\"action\":\"growing." + QByteArray::number(m_written.load() + 1) + "\"}\n";
                if (::write(m_fd, line.constData(), size_t(line.size())) != line.size())
                    return;
                ++m_written;
                std::this_thread::sleep_for(pace); // the writer's pace, not a wait for the form
            }
        });
    }
    ~LogWriter()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    bool isWriting() const { return m_fd >= 0; }
    int written() const { return m_written.load(); }

private:
    int m_fd;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_written{0};
    std::thread m_thread;
};

// The N of the last "growing.N" line of `text`, or 0.
int lastGrowingLine(const QString& text)
{
    static const QRegularExpression line(QStringLiteral("growing\\.(\\d+)\"\\}$"));
    const QRegularExpressionMatch match = line.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

class FeedbackFormGrowingLogTest : public ::testing::Test, public FeedbackFormFixture {
protected:
    static void writeLog(const QByteArray& content)
    {
        QFile log(*DiagnosticLog::logFileURL());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(log.write(content), content.size());
    }
    static void appendLog(const QByteArray& line)
    {
        QFile log(*DiagnosticLog::logFileURL());
        ASSERT_TRUE(log.open(QIODevice::Append));
        ASSERT_EQ(log.write(line), line.size());
    }
    // A general problem report with the log ticked and a valid message.
    FeedbackForm& openWithTheLog()
    {
        FeedbackForm& form = open(FeedbackInitialContext::general());
        find<QComboBox>("feedbackType")->setCurrentIndex(0);
        find<QCheckBox>("includeAppLog")->click();
        messageEdit()->setPlainText(kMessage);
        return form;
    }
    QString preview() { return find<QPlainTextEdit>("feedbackPreview")->toPlainText(); }
};

QByteArray entries(int from, int to)
{
    QByteArray log;
    for (int i = from; i <= to; ++i)
        log += "{\"action\":\"entry." + QByteArray::number(i) + "\"}\n";
    return log;
}

} // namespace

// 16 MiB of log gaining a line every 30 ms from another thread, on Qt's own
// timers: the preview shows a line written after the form opened, and Send
// delivers what the preview shows while the writer goes on.
TEST_F(FeedbackFormGrowingLogTest, ThePreviewFollowsALogWrittenAllTheTimeAndSendDeliversIt)
{
    ASSERT_NO_FATAL_FAILURE(writeLog(logOfSize(16 << 20, kKey)));
    apiKey = QString::fromLatin1(kKey);
    realTimers = true;
    LogWriter writer(*DiagnosticLog::logFileURL(), kWriterPace);
    ASSERT_TRUE(writer.isWriting());
    FeedbackForm& form = openWithTheLog();
    const int writtenAtOpening = writer.written();
    ASSERT_TRUE(waitUntil([&] { return lastGrowingLine(preview()) > writtenAtOpening; }, std::chrono::seconds(20)))
        << "the preview stayed at " << preview().right(200).toStdString();

    // Send is pressed while the log holds lines the preview does not show
    // yet: the preview changes only on a turn of the loop, the writer's
    // count only grows, so both are taken together just before the press.
    ASSERT_TRUE(waitUntil([&] { return writer.written() > lastGrowingLine(preview()); }, std::chrono::seconds(20)))
        << "the writer stopped";
    const QString shown = preview();
    ASSERT_GT(writer.written(), lastGrowingLine(shown)) << "the log was still being written";
    sendButton()->click();
    ASSERT_TRUE(waitUntil([this] { return received() == 1; }, std::chrono::seconds(2)))
        << "nothing was sent while the log kept changing";
    const QString sent = lastSentLogs();
    EXPECT_EQ(sent, shown) << "what is sent is the tail the preview showed";
    EXPECT_TRUE(sent.startsWith(QStringLiteral("--- App diagnostic log, last 50 lines ---\n")));
    EXPECT_EQ(sent.count(QLatin1Char('\n')), FeedbackAttachments::kLogTailLines);
    EXPECT_FALSE(sent.contains(QString::fromLatin1(kKey)));
    ASSERT_TRUE(waitUntil([&form] { return form.state().result().has_value(); }));
    EXPECT_TRUE(form.state().result()->isSuccess);
}

// On the injected timer: after a build, changes of the log wait for the
// interval's end and are then read once, together.
TEST_F(FeedbackFormGrowingLogTest, ChangesWithinTheRefreshIntervalAreReadOnceWhenItEnds)
{
    ASSERT_NO_FATAL_FAILURE(writeLog(entries(1, 60)));
    FeedbackForm& form = openWithTheLog();
    ASSERT_TRUE(waitForAttachment());
    ASSERT_TRUE(preview().endsWith(QStringLiteral("entry.60\"}")));
    const qint64 oneRead = FeedbackAttachments::readLogLines().lines.join(QLatin1Char('\n')).size();
    const qint64 before = FeedbackRedaction::redactedCharacters();

    for (int i = 61; i <= 70; ++i) {
        ASSERT_NO_FATAL_FAILURE(appendLog(entries(i, i)));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&form] { return form.state().isBuildingAttachment(); })) << "the change was told";
    EXPECT_EQ(FeedbackRedaction::redactedCharacters(), before) << "read again within the interval";
    EXPECT_TRUE(preview().endsWith(QStringLiteral("entry.60\"}")));

    ASSERT_TRUE(waitUntil([&] {
        later.runAll();
        return preview().endsWith(QStringLiteral("entry.70\"}")) && !form.state().isBuildingAttachment();
    }));
    // One read for the ten changes; a second when the watcher told of the
    // last of them after the first had begun.
    EXPECT_LE(FeedbackRedaction::redactedCharacters() - before, 2 * (oneRead + 200));
}

// Send does not wait for the log to be read again: the newest tail is sent,
// though the log changed after it was built.
TEST_F(FeedbackFormGrowingLogTest, SendTakesTheNewestTailWithoutWaitingForTheLog)
{
    ASSERT_NO_FATAL_FAILURE(writeLog(entries(1, 60)));
    FeedbackForm& form = openWithTheLog();
    ASSERT_TRUE(waitForAttachment());
    ASSERT_NO_FATAL_FAILURE(appendLog(entries(61, 61)));
    ASSERT_TRUE(waitUntil([&form] { return form.state().isBuildingAttachment(); }));
    const QString shown = preview();
    sendButton()->click(); // the interval has not ended: no new read is due
    ASSERT_TRUE(waitUntil([this] { return received() == 1; }));
    EXPECT_EQ(lastSentLogs(), shown);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("entry.60\"}")));
}

// The reply address is the one address redaction leaves: a tail redacted for
// an earlier address is shown until the next read, but never sent.
TEST_F(FeedbackFormGrowingLogTest, ATailIsSentOnlyAsRedactedForTheReplyAddressOfTheReport)
{
    ASSERT_NO_FATAL_FAILURE(writeLog(entries(1, 10) + "{\"note\":\"ann@mail.example wrote to bob@mail.example\"}\n"));
    FeedbackForm& form = open(FeedbackInitialContext::general());
    find<QComboBox>("feedbackType")->setCurrentIndex(0);
    QTest::keyClicks(emailEdit(), QStringLiteral("ann@mail.example"));
    find<QCheckBox>("includeAppLog")->click();
    messageEdit()->setPlainText(kMessage);
    ASSERT_TRUE(waitForAttachment());
    ASSERT_TRUE(preview().contains(QStringLiteral("ann@mail.example")));
    ASSERT_FALSE(preview().contains(QStringLiteral("bob@mail.example")));

    emailEdit()->selectAll();
    QTest::keyClicks(emailEdit(), QStringLiteral("bob@mail.example")); // within the interval: not read yet
    ASSERT_EQ(form.state().draft().email, QStringLiteral("bob@mail.example"));
    sendButton()->click();
    ASSERT_TRUE(waitUntil([this] { return received() == 1; }));
    const QString sent = lastSentLogs();
    EXPECT_TRUE(sent.contains(QStringLiteral("bob@mail.example"))) << sent.toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("ann@mail.example"))) << sent.toStdString();
}
