// SPDX-License-Identifier: MIT
// Reading another application's clipboard content on a real X server, from
// owners that send their data slowly or in large pieces: what is kept, what
// is named as not kept and why, and the bounds on the read's time and on the
// size of a format of the owner's own.
#include "platform/x11/X11ClipboardReader.h"

#include "support/ClipboardOwners.h"
#include "support/HungClipboardOwner.h"
#include "support/TestUtil.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <thread>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

QByteArray formatData(const ClipboardContent& content, const QString& format)
{
    for (const auto& [name, data] : content.formats)
        if (name == format)
            return data;
    return {};
}

bool hasFormat(const ClipboardContent& content, const QString& format)
{
    for (const auto& entry : content.formats)
        if (entry.first == format)
            return true;
    return false;
}

} // namespace

TEST(X11ClipboardReader, AFormatOfTheOwnersOwnOverTheBoundIsNotReadToItsEndAndIsNamedTooLarge)
{
    // The bound is small here, and the owner sends its format in 16 KB
    // pieces 50 ms apart: reading 2 MB to its end would take more than six
    // seconds, twice the read's time limit.
    X11ClipboardReader::Limits limits;
    limits.total = 3000ms;
    limits.otherDataBytes = 64 * 1024;
    const QByteArray text = test::slowOwnerText(1000);
    struct Case {
        const char* name;
        int privateBytes;
        long announcedBytes;
        bool kept;
        bool transferBegins;
    };
    const Case cases[] = {
        {"a transfer that announces more than the bound is not asked for", 2 * 1024 * 1024, 2 * 1024 * 1024, false,
         false},
        {"a transfer that sends more than it announced is left once past the bound", 2 * 1024 * 1024, 1000, false,
         true},
        {"a format within the bound is kept whole", 40 * 1024, 40 * 1024, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClipboardOwnerProcess owner(QStringLiteral("qrv-slow-clipboard-owner"),
                                          test::slowOwnerArgs(int(text.size()), 16 * 1024, 50, c.privateBytes,
                                                              c.announcedBytes));
        ASSERT_TRUE(owner.ownsTheClipboard());
        const std::atomic_bool cancelled{false};
        const ClipboardContent content = X11ClipboardReader::read(QByteArray(), cancelled, limits);

        EXPECT_EQ(formatData(content, QStringLiteral("text/plain")), text);
        const QString privateFormat = QString::fromLatin1(test::slowOwnerPrivateFormat());
        if (c.kept) {
            EXPECT_EQ(formatData(content, privateFormat), QByteArray(c.privateBytes, 'd'));
            EXPECT_TRUE(content.notKept.isEmpty());
        } else {
            EXPECT_FALSE(hasFormat(content, privateFormat));
            EXPECT_EQ(content.notKept,
                      (QList<ClipboardLoss>{{ClipboardKind::otherData, ClipboardLossReason::tooLarge}}));
        }
        // The owner handles its events in order: once it has answered one
        // more request, it has sent every piece the read asked for.
        EXPECT_FALSE(test::clipboardAsAnotherAppSees(QStringLiteral("TARGETS")).isEmpty());
        EXPECT_EQ(owner.hasSaid("private piece"), c.transferBegins)
            << "the owner was asked for a piece of its own format";
    }
}

TEST(X11ClipboardReader, AReadEndsAtItsTimeLimitAndNamesWhatAnOwnerStillSendingGaveTooSlowly)
{
    // 256 KB of text in 4 KB pieces 50 ms apart: 3.2 s, each piece in time,
    // the whole far past a one-second limit. The owner answered throughout:
    // the text took too long, the owner is not blamed for not answering.
    test::ClipboardOwnerProcess owner(QStringLiteral("qrv-slow-clipboard-owner"),
                                      test::slowOwnerArgs(256 * 1024, 4096, 50));
    ASSERT_TRUE(owner.ownsTheClipboard());
    X11ClipboardReader::Limits limits;
    limits.total = 1000ms;
    const std::atomic_bool cancelled{false};
    QElapsedTimer reading;
    reading.start();
    const ClipboardContent content = X11ClipboardReader::read(QByteArray(), cancelled, limits);
    const qint64 readMs = reading.elapsed();
    std::cout << "[ figures  ] read given up after " << readMs << " ms (limit 1000 ms)" << std::endl;

    EXPECT_TRUE(content.formats.isEmpty());
    EXPECT_EQ(content.notKept, (QList<ClipboardLoss>{{ClipboardKind::text, ClipboardLossReason::tookTooLong}}));
    // The limit holds, with room for a loaded machine.
    EXPECT_LT(readMs, 2500);
}

TEST(X11ClipboardReader, AnOwnerThatHangsIsNamedAsNotAnswering)
{
    test::HungClipboardOwner owner(QStringLiteral("the text it still gives"));
    ASSERT_TRUE(owner.ownsTheClipboard());
    const std::atomic_bool cancelled{false};
    const ClipboardContent content = X11ClipboardReader::read(QByteArray(), cancelled);
    EXPECT_EQ(formatData(content, QStringLiteral("text/plain")), QByteArray("the text it still gives"));
    ASSERT_FALSE(content.notKept.isEmpty());
    for (const ClipboardLoss& loss : content.notKept)
        EXPECT_EQ(loss.reason, ClipboardLossReason::notAnswered) << int(loss.kind);
}

TEST(X11ClipboardReader, AReadSaysWhileTheOwnerSendsAndEndsSoonOnceCancelled)
{
    // 2 MB in 4 KB pieces 50 ms apart: 25 s to send.
    test::ClipboardOwnerProcess owner(QStringLiteral("qrv-slow-clipboard-owner"),
                                      test::slowOwnerArgs(2 * 1024 * 1024, 4096, 50));
    ASSERT_TRUE(owner.ownsTheClipboard());
    std::atomic_bool cancelled{false};
    std::atomic_bool receiving{false};
    std::atomic_bool ended{false};
    std::thread reader([&] {
        const ClipboardContent content = X11ClipboardReader::read(QByteArray(), cancelled, {}, &receiving);
        EXPECT_TRUE(content.formats.isEmpty());
        ended.store(true);
    });
    EXPECT_TRUE(test::waitUntil([&] { return receiving.load(); }));
    cancelled.store(true);
    // Far within the 25 s of the transfer and the read's own 15 s limit.
    EXPECT_TRUE(test::waitUntil([&] { return ended.load(); }, 5s));
    reader.join();
    EXPECT_FALSE(receiving.load());
    EXPECT_FALSE(owner.hasSaid("sent"));
}

// An owner that serves one request at a time and is encoding its picture
// for another reader (a clipboard manager) when the read begins: its list
// of formats comes once that is done, and everything it holds is read.
TEST(X11ClipboardReader, AnOwnerBusyServingAnotherReaderFirstIsWaitedForAndReadWhole)
{
    test::ClipboardOwnerProcess owner(QStringLiteral("qrv-clipboard-owner"),
                                      test::slowImageOwnerArgs(320, 200, 3, 2000));
    ASSERT_TRUE(owner.ownsTheClipboard());
    QProcess manager;
    manager.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                            QStringLiteral("-o"), QStringLiteral("-t"), QStringLiteral("image/png")});
    ASSERT_TRUE(test::waitUntil([&] { return owner.hasSaid("image asked"); }));
    const std::atomic_bool cancelled{false};
    const ClipboardContent content = X11ClipboardReader::read(QByteArray(), cancelled);
    EXPECT_TRUE(content.notKept.isEmpty());
    EXPECT_EQ(formatData(content, QStringLiteral("text/plain")), QByteArray("caption of the picture"));
    EXPECT_EQ(QImage::fromData(formatData(content, QStringLiteral("image/png")), "PNG").size(), QSize(320, 200));
    manager.waitForFinished();
}

// An owner that kept the read waiting 1.2 s for its list of formats (it
// was serving another reader first) and then answers every request as late:
// it is alive, and each of its answers is waited for, not taken for a hang
// a second after it was asked. The whole of its content is read.
TEST(X11ClipboardReader, AnOwnerThatKeptTheReadWaitingIsGivenAsLongForEachNextAnswer)
{
    test::ClipboardOwnerProcess owner(QStringLiteral("qrv-late-clipboard-owner"),
                                      {QStringLiteral("the text of a busy editor"), QStringLiteral("1200")});
    ASSERT_TRUE(owner.ownsTheClipboard());
    const std::atomic_bool cancelled{false};
    const ClipboardContent content = X11ClipboardReader::read(QByteArray(), cancelled);
    EXPECT_TRUE(content.notKept.isEmpty());
    EXPECT_EQ(formatData(content, QStringLiteral("text/plain")), QByteArray("the text of a busy editor"));
    EXPECT_EQ(formatData(content, QStringLiteral("text/html")), QByteArray("<p>the text of a busy editor</p>"));
    EXPECT_TRUE(hasFormat(content, QStringLiteral("text/rtf")));
    EXPECT_TRUE(hasFormat(content, QStringLiteral("image/png")));
}

// A caller that gives up on a read has every kind read whole so far, and
// the kinds still to read.
TEST(X11ClipboardReader, AReadGivenUpOnHasWhatItReadWholeSoFar)
{
    test::ClipboardOwnerProcess owner(QStringLiteral("qrv-hung-clipboard-owner"),
                                      {QStringLiteral("the caption it gave"), QStringLiteral("image")});
    ASSERT_TRUE(owner.ownsTheClipboard());
    std::atomic_bool cancelled{false};
    X11ClipboardReader::Progress progress;
    std::thread reader([&] { X11ClipboardReader::read(QByteArray(), cancelled, {}, nullptr, &progress); });
    ASSERT_TRUE(test::waitUntil([&] { return owner.hasSaid("hung on image/png"); }));
    cancelled.store(true);
    reader.join();
    const std::lock_guard<std::mutex> lock(progress.lock);
    EXPECT_EQ(formatData(progress.kept, QStringLiteral("text/plain")), QByteArray("the caption it gave"));
    EXPECT_EQ(progress.notYetRead, QList<ClipboardKind>{ClipboardKind::image});
}
