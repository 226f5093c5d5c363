// SPDX-License-Identifier: MIT
// The diagnostics log on disk: line format, rotation, torn lines, failed
// writes, the missing folder, and the mirror into the developer log.
#include "core/DiagnosticLog.h"
#include "core/AppPaths.h"
#include "core/DeveloperLogStore.h"
#include "support/FileSizeLimit.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quorvellantis");
}

QString logPath()
{
    return dataFolder() + QStringLiteral("/Logs/diagnostics.log");
}

QByteArray readLog()
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeLog(const QByteArray& content)
{
    QDir().mkpath(dataFolder() + QStringLiteral("/Logs"));
    QFile file(logPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

bool isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

DiagnosticLog::Entry sampleEntry(const QString& action = QStringLiteral("settings.hotkey.load"))
{
    DiagnosticLog::Entry entry;
    entry.timestamp = QStringLiteral("2025-03-14T09:26:53Z");
    entry.level = QStringLiteral("error");
    entry.category = QStringLiteral("settings");
    entry.action = action;
    entry.errorDomain = QStringLiteral("qrv.decoding");
    entry.errorCode = 2;
    entry.errorDescription = QStringLiteral("No value for the required key \"displayName\".");
    entry.context = QMap<QString, QString>{{QStringLiteral("key"), QStringLiteral("toggleHotkey")},
                                           {QStringLiteral("byteCount"), QStringLiteral("17")}};
    return entry;
}

const ErrorInfo kError{QStringLiteral("qrv.file"), 5, QStringLiteral("Permission denied")};

class DiagnosticLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(dataFolder()).removeRecursively();
        DeveloperLogStore::shared().setEntries({});
    }
    void TearDown() override { QDir(dataFolder()).removeRecursively(); }
};

TEST_F(DiagnosticLogTest, FirstRecordCreatesTheFoldersAndOneCompleteLine)
{
    ASSERT_FALSE(QFileInfo::exists(dataFolder()));
    DiagnosticLog::recordError(QStringLiteral("settings"), QStringLiteral("settings.hotkey.load"), std::nullopt, kError,
                               {{QStringLiteral("key"), QStringLiteral("toggleHotkey")},
                                {QStringLiteral("byteCount"), QStringLiteral("17")}});
    const QByteArray content = readLog();
    ASSERT_TRUE(content.endsWith('\n'));
    ASSERT_EQ(content.count('\n'), 1);
    const QJsonObject object = QJsonDocument::fromJson(content).object();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)"))
                    .match(object.value(QStringLiteral("timestamp")).toString())
                    .hasMatch())
        << object.value(QStringLiteral("timestamp")).toString().toStdString();
    EXPECT_EQ(object.value(QStringLiteral("level")).toString(), QStringLiteral("error"));
    EXPECT_EQ(object.value(QStringLiteral("category")).toString(), QStringLiteral("settings"));
    EXPECT_EQ(object.value(QStringLiteral("action")).toString(), QStringLiteral("settings.hotkey.load"));
    EXPECT_EQ(object.value(QStringLiteral("errorDomain")).toString(), QStringLiteral("qrv.file"));
    EXPECT_EQ(object.value(QStringLiteral("errorCode")).toInteger(), 5);
    EXPECT_EQ(object.value(QStringLiteral("errorDescription")).toString(), QStringLiteral("Permission denied"));
    EXPECT_EQ(object.value(QStringLiteral("context")).toObject(),
              (QJsonObject{{"key", "toggleHotkey"}, {"byteCount", "17"}}));
    EXPECT_FALSE(object.contains(QStringLiteral("path")));
}

TEST_F(DiagnosticLogTest, OptionalFieldsAndPathsAreWrittenAsStored)
{
    struct Row {
        const char* what;
        std::optional<QString> path;
        QMap<QString, QString> context;
        QByteArray expected; // a fragment of the line, or a key that must be absent
        bool absent;
    };
    const QString home = QDir::homePath();
    const QByteArray escapedHome = home.toUtf8().replace('/', "\\/");
    const Row rows[] = {
        {"no file gives no path key", std::nullopt, {}, R"("path")", true},
        {"an empty context gives no context key", std::nullopt, {}, R"("context")", true},
        {"a path under home uses a tilde",
         home + QStringLiteral("/.local/share/x.wav"),
         {},
         R"("path":"~\/.local\/share\/x.wav")",
         false},
        {"a path elsewhere is written in full",
         QStringLiteral("/var/tmp/a b.wav"),
         {},
         R"("path":"\/var\/tmp\/a b.wav")",
         false},
        {"the home folder itself is a tilde", home, {}, R"("path":"~")", false},
        {"a sibling of home is not abbreviated",
         home + QStringLiteral("x/y"),
         {},
         "\"path\":\"" + escapedHome + "x\\/y\"",
         false},
        {"a context is an object of strings",
         std::nullopt,
         {{QStringLiteral("itemCount"), QStringLiteral("3")}},
         R"("context":{"itemCount":"3"})",
         false},
    };
    for (const Row& row : rows) {
        QFile::remove(logPath());
        DiagnosticLog::recordError(QStringLiteral("recording"), QStringLiteral("recording.delete"), row.path, kError,
                                   row.context);
        const QByteArray line = readLog();
        EXPECT_EQ(line.contains(row.expected), !row.absent) << row.what << ": " << line.constData();
    }
}

TEST_F(DiagnosticLogTest, EntryReadsBackFromItsLine)
{
    const DiagnosticLog::Entry entry = sampleEntry();
    EXPECT_EQ(DiagnosticLog::Entry::fromJsonLine(entry.toJsonLine()), entry);
    DiagnosticLog::Entry bare = entry;
    bare.context.reset();
    bare.path = QStringLiteral("~/a/b");
    EXPECT_EQ(DiagnosticLog::Entry::fromJsonLine(bare.toJsonLine()), bare);
    EXPECT_FALSE(DiagnosticLog::Entry::fromJsonLine(entry.toJsonLine().left(40)).has_value());
}

TEST_F(DiagnosticLogTest, AFileAtTheThresholdIsNotCut)
{
    QByteArray content;
    const QByteArray line(1023, 'x');
    while (content.size() < DiagnosticLog::kRotationThresholdBytes)
        content += line + '\n';
    ASSERT_EQ(content.size(), DiagnosticLog::kRotationThresholdBytes);
    writeLog(content);
    ASSERT_TRUE(DiagnosticLog::append(sampleEntry()));
    const QByteArray after = readLog();
    EXPECT_TRUE(after.startsWith(content));
    EXPECT_EQ(after.size(), content.size() + sampleEntry().toJsonLine().size() + 1);
}

struct RotationCase {
    const char* name;
    QByteArray content; // larger than the threshold
};

class DiagnosticLogRotation : public DiagnosticLogTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(DiagnosticLogRotation, CutsToWholeLinesOfTheLastQuarterMebibyteThenAppends)
{
    const QByteArray& content = GetParam().content;
    ASSERT_GT(content.size(), DiagnosticLog::kRotationThresholdBytes);
    writeLog(content);
    ASSERT_TRUE(DiagnosticLog::append(sampleEntry(QStringLiteral("after.rotation"))));

    const QByteArray after = readLog();
    const QByteArray newLine = sampleEntry(QStringLiteral("after.rotation")).toJsonLine() + '\n';
    ASSERT_TRUE(after.endsWith(newLine));
    const QByteArray kept = after.left(after.size() - newLine.size());
    EXPECT_LE(kept.size(), DiagnosticLog::kKeptTailBytes);
    EXPECT_TRUE(content.endsWith(kept)) << "the kept part is the old file's tail";
    if (!kept.isEmpty()) {
        const qsizetype start = content.size() - kept.size();
        EXPECT_EQ(content.at(start - 1), '\n') << "the kept part starts at a line start";
    }
    EXPECT_TRUE(isValidUtf8(after));
    // Every line left is a whole record or a whole old line.
    EXPECT_EQ(DiagnosticLog::readLastLines(1).value(0).toUtf8(), newLine.chopped(1));
}

QByteArray repeatLines(const QByteArray& line, qint64 minimumSize)
{
    QByteArray content;
    while (content.size() <= minimumSize)
        content += line + '\n';
    return content;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiagnosticLogRotation,
    ::testing::Values(
        RotationCase{"ascii_records", repeatLines(sampleEntry().toJsonLine(), DiagnosticLog::kRotationThresholdBytes)},
        // Three-byte characters in lines of 3 * 333 + 1 bytes: a raw cut at
        // the last 262,144 bytes would land inside a character.
        RotationCase{"multibyte_characters",
                     repeatLines(QString(333, QChar(0x4E16)).toUtf8(), DiagnosticLog::kRotationThresholdBytes)},
        RotationCase{"one_byte_over_the_threshold",
                     QByteArray(DiagnosticLog::kRotationThresholdBytes, 'a').append('\n')},
        RotationCase{"tail_starting_exactly_at_a_line",
                     QByteArray(DiagnosticLog::kRotationThresholdBytes - DiagnosticLog::kKeptTailBytes + 1, 'a')
                         .append('\n')
                         .append(repeatLines(QByteArray(1023, 'b'), DiagnosticLog::kKeptTailBytes - 2048))
                         .append(QByteArray(1023, 'c'))
                         .append('\n')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiagnosticLogTest, ATailStartingAtALineStartIsKeptWhole)
{
    const QByteArray head(DiagnosticLog::kRotationThresholdBytes, 'h');
    QByteArray tail;
    while (tail.size() < DiagnosticLog::kKeptTailBytes)
        tail += QByteArray(1023, 't') + '\n';
    ASSERT_EQ(tail.size(), DiagnosticLog::kKeptTailBytes);
    writeLog(head + '\n' + tail);
    ASSERT_TRUE(DiagnosticLog::append(sampleEntry()));
    EXPECT_TRUE(readLog().startsWith(tail));
    EXPECT_EQ(readLog().size(), DiagnosticLog::kKeptTailBytes + sampleEntry().toJsonLine().size() + 1);
}

TEST_F(DiagnosticLogTest, ATornLastLineIsSkippedOnReadAndNotGluedToTheNextRecord)
{
    const QByteArray whole = sampleEntry(QStringLiteral("whole")).toJsonLine();
    writeLog(whole + '\n' + R"({"timestamp":"2025-03-14T09:2)");
    EXPECT_EQ(DiagnosticLog::readLastLines(10), QStringList{QString::fromUtf8(whole)});

    ASSERT_TRUE(DiagnosticLog::append(sampleEntry(QStringLiteral("next"))));
    const QStringList lines = DiagnosticLog::readLastLines(10);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(1), QStringLiteral(R"({"timestamp":"2025-03-14T09:2)"));
    const auto next = DiagnosticLog::Entry::fromJsonLine(lines.at(2).toUtf8());
    ASSERT_TRUE(next.has_value()) << "the new record must be a line of its own";
    EXPECT_EQ(next->action, QStringLiteral("next"));
}

TEST_F(DiagnosticLogTest, ReadLastLinesGivesTheNewestWholeLines)
{
    EXPECT_TRUE(DiagnosticLog::readLastLines(5).isEmpty()) << "no file yet";
    for (int i = 0; i < 7; ++i)
        DiagnosticLog::append(sampleEntry(QStringLiteral("a%1").arg(i)));
    const QStringList lines = DiagnosticLog::readLastLines(3);
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(DiagnosticLog::Entry::fromJsonLine(lines.at(i).toUtf8())->action, QStringLiteral("a%1").arg(4 + i));
    EXPECT_EQ(DiagnosticLog::readLastLines(100).size(), 7);
    EXPECT_TRUE(DiagnosticLog::readLastLines(0).isEmpty());
}

// A log something else made far larger than its writer keeps is read from
// its end: the newest lines come whole, and a line cut by the bytes read is
// left out rather than shown in part.
TEST_F(DiagnosticLogTest, ReadLastLinesReadsOnlyTheEndOfALargeLog)
{
    QByteArray content(16 << 20, 'x');
    content[content.size() - 1] = '\n';
    for (int i = 1; i <= 40; ++i)
        content += "{\"action\":\"newest." + QByteArray::number(i) + "\"}\n";
    writeLog(content);
    const QStringList lines = DiagnosticLog::readLastLines(30);
    ASSERT_EQ(lines.size(), 30);
    EXPECT_EQ(lines.front(), QStringLiteral("{\"action\":\"newest.11\"}"));
    EXPECT_EQ(lines.back(), QStringLiteral("{\"action\":\"newest.40\"}"));

    const QStringList all = DiagnosticLog::readLastLines(100);
    ASSERT_EQ(all.size(), 40) << "the 16 MiB line starts before the bytes read";
    EXPECT_EQ(all.front(), QStringLiteral("{\"action\":\"newest.1\"}"));
    const QStringList whole = DiagnosticLog::readLastLines(100, content.size());
    ASSERT_EQ(whole.size(), 41) << "read whole, the long line is there";
    EXPECT_EQ(whole.front().size(), (16 << 20) - 1);
}

// For the feedback form's tail: a last line longer than the read comes as
// its end, from the first whole character read, marked cut; a line that
// starts exactly where the read begins is whole.
TEST_F(DiagnosticLogTest, ReadTailGivesTheEndOfALineLongerThanTheRead)
{
    const QByteArray letters = QString(400, QChar(0x4E16)).toUtf8(); // three bytes each
    writeLog("{\"action\":\"before\"}\n" + letters + '\n');
    const DiagnosticLog::Tail cut = DiagnosticLog::readTail(50, 1001);
    EXPECT_TRUE(cut.lineCut);
    EXPECT_EQ(cut.lines, QStringList{QString(333, QChar(0x4E16))})
        << "the last 1,000 bytes of the line begin inside a letter";
    EXPECT_TRUE(DiagnosticLog::readLastLines(50, 1001).isEmpty()) << "readLastLines shows no part of a line";

    const DiagnosticLog::Tail whole = DiagnosticLog::readTail(50, letters.size() + 1);
    EXPECT_FALSE(whole.lineCut);
    EXPECT_EQ(whole.lines, QStringList{QString::fromUtf8(letters)}) << "the read begins at the line's start";
    EXPECT_EQ(DiagnosticLog::readTail(50).lines.size(), 2);
}

TEST_F(DiagnosticLogTest, AWriteThatFailsLeavesTheFileAsItWas)
{
    const QByteArray before = sampleEntry(QStringLiteral("before")).toJsonLine() + '\n';
    writeLog(before);
    {
        test::FileSizeLimit limit(static_cast<rlim_t>(before.size() + 10));
        EXPECT_FALSE(DiagnosticLog::append(sampleEntry(QStringLiteral("too.big"))));
    }
    EXPECT_EQ(readLog(), before);
    // The next record tries again from the start.
    ASSERT_TRUE(DiagnosticLog::append(sampleEntry(QStringLiteral("later"))));
    EXPECT_EQ(DiagnosticLog::readLastLines(5).size(), 2);
}

TEST_F(DiagnosticLogTest, AFailedRotationAbandonsTheAppendAndKeepsTheFile)
{
    const QByteArray content = repeatLines(QByteArray(511, 'r'), DiagnosticLog::kRotationThresholdBytes);
    writeLog(content);
    {
        // The rotated copy cannot be written in full.
        test::FileSizeLimit limit(1000);
        EXPECT_FALSE(DiagnosticLog::append(sampleEntry()));
    }
    EXPECT_EQ(readLog(), content);
    EXPECT_EQ(QDir(dataFolder() + QStringLiteral("/Logs")).entryList(QDir::Files), QStringList{"diagnostics.log"})
        << "no temporary file is left behind";
}

TEST_F(DiagnosticLogTest, WithoutALogsFolderNoLineIsWrittenButTheDeveloperLogHearsOfIt)
{
    QDir().mkpath(dataFolder());
    QFile blocker(dataFolder() + QStringLiteral("/Logs"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    ErrorInfo error;
    EXPECT_FALSE(DiagnosticLog::logFileURL(&error).has_value());
    EXPECT_FALSE(error.description.isEmpty());
    DiagnosticLog::recordError(QStringLiteral("history"), QStringLiteral("history.load.decode"), std::nullopt, kError);
    EXPECT_EQ(blocker.size(), 0);
    ASSERT_TRUE(test::waitUntil([] { return !DeveloperLogStore::shared().entries().isEmpty(); }));
    EXPECT_TRUE(DeveloperLogStore::shared().entries().last().message.startsWith(QStringLiteral("Diagnostic error\n")));
}

TEST_F(DiagnosticLogTest, MirrorListsTheFieldsThenTheContextSortedByKey)
{
    DiagnosticLog::recordError(QStringLiteral("settings"), QStringLiteral("settings.hotkey.load"), std::nullopt,
                               {QStringLiteral("qrv.decoding"), 2, QStringLiteral("missing")},
                               {{QStringLiteral("key"), QStringLiteral("toggleHotkey")},
                                {QStringLiteral("byteCount"), QStringLiteral("17")},
                                {QStringLiteral("a"), QStringLiteral("1")},
                                {QStringLiteral("Z"), QStringLiteral("2")}});
    EXPECT_TRUE(DeveloperLogStore::shared().entries().isEmpty()) << "the mirror comes after the writer returns";
    ASSERT_TRUE(test::waitUntil([] { return !DeveloperLogStore::shared().entries().isEmpty(); }));
    EXPECT_EQ(DeveloperLogStore::shared().entries().last().message,
              QStringLiteral("Diagnostic error\nCategory: settings\nAction: settings.hotkey.load\n"
                             "Error domain: qrv.decoding\nError code: 2\nError description: missing\n"
                             "Z: 2\na: 1\nbyteCount: 17\nkey: toggleHotkey"));

    DeveloperLogStore::shared().setEntries({});
    DiagnosticLog::recordError(QStringLiteral("recording"), QStringLiteral("recording.delete"),
                               QStringLiteral("/srv/a.wav"), {QStringLiteral("posix"), -13, QStringLiteral("denied")});
    ASSERT_TRUE(test::waitUntil([] { return !DeveloperLogStore::shared().entries().isEmpty(); }));
    EXPECT_EQ(DeveloperLogStore::shared().entries().last().message,
              QStringLiteral("Diagnostic error\nCategory: recording\nAction: recording.delete\nPath: /srv/a.wav\n"
                             "Error domain: posix\nError code: -13\nError description: denied"));
}

TEST_F(DiagnosticLogTest, RecordsFromSeveralThreadsStayWholeLines)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    QList<QThread*> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.append(QThread::create([t] {
            for (int i = 0; i < kPerThread; ++i)
                DiagnosticLog::recordError(QStringLiteral("history"), QStringLiteral("t%1.%2").arg(t).arg(i),
                                           std::nullopt, kError);
        }));
        threads.last()->start();
    }
    for (QThread* thread : threads) {
        ASSERT_TRUE(thread->wait(60000));
        delete thread;
    }
    const QStringList lines = DiagnosticLog::readLastLines(1000);
    ASSERT_EQ(lines.size(), kThreads * kPerThread);
    for (const QString& line : lines)
        ASSERT_TRUE(DiagnosticLog::Entry::fromJsonLine(line.toUtf8()).has_value()) << line.toStdString();
    ASSERT_TRUE(test::waitUntil([] { return DeveloperLogStore::shared().entries().size() == kThreads * kPerThread; }));
}

} // namespace
