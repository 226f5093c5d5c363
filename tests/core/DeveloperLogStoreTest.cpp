// SPDX-License-Identifier: MIT
// The in-memory developer log: cap, message form, export, signals, threads
// and secret redaction.
#include "core/DeveloperLogStore.h"
#include "support/SplitKeyRows.h"
#include "support/TestUtil.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::test::SplitKeyRow;
using qrv::test::splitKeyRows;

namespace {

// A clock the test sets by hand.
struct ManualClock {
    QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(9, 41, 7, 125));
    DeveloperLogStore::Now function()
    {
        return [this] { return now; };
    }
};

TEST(DeveloperLogStore, KeepsTheLast400EntriesInOrder)
{
    DeveloperLogStore store;
    for (int i = 1; i <= 400; ++i)
        store.log(QString::number(i));
    ASSERT_EQ(store.entries().size(), 400);
    store.log(QStringLiteral("401"));
    ASSERT_EQ(store.entries().size(), 400);
    EXPECT_EQ(store.entries().first().message, QStringLiteral("2"));

    for (int i = 402; i <= 1000; ++i)
        store.log(QString::number(i));
    ASSERT_EQ(store.entries().size(), 400);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(store.entries().at(i).message, QString::number(601 + i));
}

TEST(DeveloperLogStore, MessageIsTheTitleThenTheDetailLines)
{
    struct Row {
        const char* what;
        QString title;
        QStringList details;
        QString message;
    };
    const Row rows[] = {
        {"title alone", QStringLiteral("T"), {}, QStringLiteral("T")},
        {"two details", QStringLiteral("T"), {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("T\na\nb")},
        {"empty title keeps its line", QString(), {QStringLiteral("a")}, QStringLiteral("\na")},
        {"a detail with a line break passes unchanged",
         QStringLiteral("T"),
         {QStringLiteral("x\ny")},
         QStringLiteral("T\nx\ny")},
    };
    for (const Row& row : rows) {
        DeveloperLogStore store;
        store.log(row.title, row.details);
        ASSERT_EQ(store.entries().size(), 1) << row.what;
        EXPECT_EQ(store.entries().first().message, row.message) << row.what;
    }
}

TEST(DeveloperLogStore, EntriesGetFreshIdsAndTheClocksTime)
{
    ManualClock clock;
    DeveloperLogStore store(clock.function());
    store.log(QStringLiteral("a"));
    store.log(QStringLiteral("a"));
    ASSERT_EQ(store.entries().size(), 2);
    EXPECT_NE(store.entries().at(0).id, store.entries().at(1).id);
    EXPECT_FALSE(store.entries().at(0).id.isNull());
    EXPECT_EQ(store.entries().at(0).timestamp, clock.now);
    EXPECT_NE(store.entries().at(0), store.entries().at(1));
}

TEST(DeveloperLogStore, ExportsTimeHeadedBlocksSeparatedByABlankLine)
{
    ManualClock clock;
    DeveloperLogStore store(clock.function());
    EXPECT_EQ(store.exportText(), QString());

    store.log(QStringLiteral("First"), {QStringLiteral("x")});
    EXPECT_EQ(store.exportText(), QStringLiteral("09:41:07.125\nFirst\nx"));

    clock.now = QDateTime(QDate(2026, 3, 14), QTime(9, 41, 8, 940));
    store.log(QStringLiteral("Second"));
    EXPECT_EQ(store.exportText(), QStringLiteral("09:41:07.125\nFirst\nx\n\n09:41:08.940\nSecond"));

    // Same millisecond: same time, order kept. Hours are on a 24-hour clock.
    clock.now = QDateTime(QDate(2026, 3, 14), QTime(21, 5, 0, 7));
    store.log(QStringLiteral("Third"));
    store.log(QStringLiteral("Fourth"));
    EXPECT_TRUE(store.exportText().endsWith(QStringLiteral("21:05:00.007\nThird\n\n21:05:00.007\nFourth")));
}

TEST(DeveloperLogStore, EveryChangeIsSignalledAndSettingTheEmptyListClears)
{
    DeveloperLogStore store;
    QSignalSpy spy(&store, &DeveloperLogStore::entriesChanged);
    store.log(QStringLiteral("a"));
    store.log(QStringLiteral("b"), {QStringLiteral("c")});
    EXPECT_EQ(spy.count(), 2);
    store.setEntries({});
    EXPECT_EQ(spy.count(), 3);
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_EQ(store.exportText(), QString());
}

TEST(DeveloperLogStore, WritesFromAnotherThreadArriveOnTheStoresThread)
{
    DeveloperLogStore store;
    QThread* worker = QThread::create([&store] {
        for (int i = 0; i < 50; ++i)
            store.log(QStringLiteral("worker %1").arg(i));
    });
    worker->start();
    ASSERT_TRUE(worker->wait(20000));
    delete worker;
    EXPECT_TRUE(store.entries().isEmpty()) << "appended by queued calls, not from the worker";
    ASSERT_TRUE(test::waitUntil([&] { return store.entries().size() == 50; }));
    EXPECT_EQ(store.entries().first().message, QStringLiteral("worker 0"));
    EXPECT_EQ(store.entries().last().message, QStringLiteral("worker 49"));
}

TEST(DeveloperLogStore, ApiKeysAndBearerTokensNeverReachTheLog)
{
    struct Row {
        const char* what;
        QString detail;
        QString stored;
    };
    const Row rows[] = {
        {"a project key", QStringLiteral("key sk-proj-AbCdEf0123456789_xyz-QRS"), QStringLiteral("key <redacted>")},
        {"a classic key", QStringLiteral("sk-0123456789abcdefABCDEF0123"), QStringLiteral("<redacted>")},
        {"an authorization header", QStringLiteral("Authorization: Bearer abc.DEF-123_x/y+z=="),
         QStringLiteral("Authorization: Bearer <redacted>")},
        {"the usual placeholder stays", QStringLiteral("API key: <redacted>"), QStringLiteral("API key: <redacted>")},
        {"a short sk- word stays", QStringLiteral("task-list sk-1"), QStringLiteral("task-list sk-1")},
        {"a path with sk- inside a word stays", QStringLiteral("/tmp/desk-0123456789abcdefgh"),
         QStringLiteral("/tmp/desk-0123456789abcdefgh")},
    };
    for (const Row& row : rows) {
        DeveloperLogStore store;
        store.log(QStringLiteral("Request"), {row.detail});
        EXPECT_EQ(store.entries().first().message, QStringLiteral("Request\n") + row.stored) << row.what;
    }
}

// A key a detail line broke over lines, as a terminal or a log breaks it,
// goes whole, and the ordinary lines beside it stay: the same redaction as
// the text attached to a problem report.
TEST(DeveloperLogStore, AKeyBrokenOverLinesLeavesNoPieceInTheLog)
{
    for (const SplitKeyRow& row : splitKeyRows()) {
        DeveloperLogStore store;
        store.log(QStringLiteral("Request"), {row.text});
        const QString stored = store.entries().first().message;
        EXPECT_EQ(stored, QStringLiteral("Request\n") + row.redacted) << row.name;
        for (qsizetype i = 0; i + 4 <= row.secret.size(); ++i)
            EXPECT_FALSE(store.exportText().contains(row.secret.mid(i, 4))) << row.name;
    }
}

} // namespace
