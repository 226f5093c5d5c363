// SPDX-License-Identifier: MIT
// The delivery of a result on a real X server, past clipboard owners that
// keep taking the clipboard over: the paste comes within its bound from the
// stop and says what it could not keep, and the owner's text is never taken
// for the dictation.
#include "dictation/ResultDelivery.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/Localizer.h"
#include "dictation/DictationAnalytics.h"
#include "dictation/PostProcessingChain.h"
#include "platform/PlatformFactory.h"
#include "platform/SystemClipboard.h"
#include "platform/x11/X11PasteInjector.h"
#include "support/ClipboardOwners.h"
#include "support/FakeDictationServices.h"
#include "support/ManualClock.h"
#include "support/PasteTarget.h"
#include "support/TestUtil.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

// What a user waits at most from the stop to the paste: 15 s of copying
// the clipboard, and the target's return after it (the window manager is
// given 2 s to bring it to the front, once more should the clipboard change
// meanwhile).
constexpr auto kCopying = 15s;
constexpr auto kTargetsReturns = 2 * (2s + 180ms);

// The real keystroke, counted, with the moment it was sent.
class CountedPasteInjector final : public PasteInjector {
public:
    explicit CountedPasteInjector(const Clock& clock) : m_clock(clock) {}
    bool canInject() const override { return m_real.canInject(); }
    bool postPaste() override
    {
        ++posts;
        sentAt = m_clock.now();
        return m_real.postPaste();
    }
    PasteKeystroke postPasteInto(quint64 window) override
    {
        const PasteKeystroke sent = m_real.postPasteInto(window);
        if (sent == PasteKeystroke::sent) {
            ++posts;
            sentAt = m_clock.now();
        }
        return sent;
    }
    std::optional<quint64> lastPasteWindow() const override { return m_real.lastPasteWindow(); }

    int posts = 0;
    std::optional<QDateTime> sentAt;

private:
    const Clock& m_clock;
    X11PasteInjector m_real;
};

class RestlessOwnerOnX11 : public ::testing::Test {
protected:
    RestlessOwnerOnX11()
    {
        QFile::remove(AppPaths::settingsFilePath());
        settings = std::make_unique<AppSettings>(AppSettingsEnvironment{});
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        settings->setMarkdownFormattingMode(MarkdownFormattingMode::plain);
        settings->setAutoPasteEnabled(true);
        analytics = std::make_unique<DictationAnalytics>(*settings, counters, manualClock,
                                                         [](const QString&, const QMap<QString, QString>&) {});
        chain = std::make_unique<PostProcessingChain>(*settings, services, *analytics, PostProcessingChain::Hooks{});
    }

    ResultDelivery::Hooks hooks()
    {
        ResultDelivery::Hooks result;
        result.setStatusMessage = [this](const QString& message) { status = message; };
        result.localize = [](const QString& key) { return localizedString(key, InterfaceLanguage::english); };
        result.showToast = [this](const QString& message) { toasts.append(message); };
        return result;
    }

    ResultDelivery::Request request(const test::PasteTarget& target, const QString& text) const
    {
        return ResultDelivery::Request{text,
                                       text,
                                       RecognitionLanguage::english,
                                       {},
                                       ApplicationWindow{target.windowId(), target.pid(), QString(), QString()},
                                       true};
    }

    test::ManualClock manualClock;
    std::unique_ptr<AppSettings> settings;
    DictationCounters counters;
    test::FakeDictationServices services;
    std::unique_ptr<DictationAnalytics> analytics;
    std::unique_ptr<PostProcessingChain> chain;
    QString status;
    QStringList toasts;
};

// The app's loop, turning for 5 ms of real time.
void turnTheLoop()
{
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// Owners that take the clipboard over every 50, 100, 200 and 300 ms and
// answer each request only after their next take-over: no copy of theirs is
// ever read whole. The test's clock moves with the real one, 5 ms a turn,
// and runs its timers a little early, as the system's may.
TEST_F(RestlessOwnerOnX11, ThePasteComesWithinItsBoundFromTheStopAndSaysWhatWasNotKept)
{
    manualClock.runTimersEarlyBy(5);
    for (const int retakeMs : {50, 100, 200, 300}) {
        SCOPED_TRACE(retakeMs);
        status.clear();
        toasts.clear();
        test::PasteTarget target;
        ASSERT_TRUE(target.waitUntilActive());
        test::ClipboardOwnerProcess owner(
            QStringLiteral("qrv-restless-clipboard-owner"),
            test::restlessOwnerAnsweringAfterItsNextClaimArgs(QStringLiteral("the owner's text"), retakeMs, 20));
        ASSERT_TRUE(owner.ownsTheClipboard());

        SystemClipboard clipboard;
        CountedPasteInjector injector(manualClock);
        auto windows = PlatformFactory::createActiveWindowTracker();
        QObject context;
        ResultDelivery delivery(*settings, clipboard, injector, *windows, manualClock, *chain, &context, hooks());

        const QDateTime stop = manualClock.now();
        delivery.keepClipboardForPaste();
        // The speech is recognised meanwhile.
        for (auto waited = 0ms; waited < 2s; waited += 5ms) {
            turnTheLoop();
            manualClock.advance(5ms);
        }
        bool done = false;
        delivery.deliver(request(target, QStringLiteral("dictated past a restless owner")),
                         [&](std::optional<LastInjection>) { done = true; });
        // A minute, far past the bound, as long as a user would wait.
        for (auto waited = 0ms; waited < 60s && !done; waited += 5ms) {
            turnTheLoop();
            manualClock.advance(5ms);
        }
        ASSERT_TRUE(done);
        ASSERT_TRUE(injector.sentAt.has_value()) << status.toStdString();
        const qint64 after = stop.msecsTo(*injector.sentAt);
        std::cout << "[ figures  ] every " << retakeMs << " ms: Ctrl+V " << after << " ms after the stop; "
                  << status.toStdString() << std::endl;
        EXPECT_EQ(injector.posts, 1);
        EXPECT_LE(after, std::chrono::milliseconds(kCopying + kTargetsReturns).count());
        // The user is told that their clipboard could not be kept, or, when
        // the owner took our text over too before the target asked for it,
        // that the text was copied instead.
        EXPECT_TRUE(status.contains(QStringLiteral("not restored to your clipboard"))
                    || status == localizedString(QStringLiteral("paste_taken_over_copied"), InterfaceLanguage::english))
            << status.toStdString();
        EXPECT_EQ(toasts.size(), 1);
    }
}

// Once on the real clock, as the app runs.
TEST_F(RestlessOwnerOnX11, OnTheRealClockThePasteComesWithinItsBoundToo)
{
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    test::ClipboardOwnerProcess owner(
        QStringLiteral("qrv-restless-clipboard-owner"),
        test::restlessOwnerAnsweringAfterItsNextClaimArgs(QStringLiteral("the owner's text"), 250, 20));
    ASSERT_TRUE(owner.ownsTheClipboard());

    SystemClock clock;
    SystemClipboard clipboard;
    CountedPasteInjector injector(clock);
    auto windows = PlatformFactory::createActiveWindowTracker();
    QObject context;
    ResultDelivery delivery(*settings, clipboard, injector, *windows, clock, *chain, &context, hooks());

    const QDateTime stop = clock.now();
    delivery.keepClipboardForPaste();
    bool done = false;
    delivery.deliver(request(target, QStringLiteral("dictated past a restless owner")),
                     [&](std::optional<LastInjection>) { done = true; });
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 60000)
        turnTheLoop();
    ASSERT_TRUE(done);
    ASSERT_TRUE(injector.sentAt.has_value()) << status.toStdString();
    const qint64 after = stop.msecsTo(*injector.sentAt);
    std::cout << "[ figures  ] real clock, every 250 ms: Ctrl+V " << after << " ms after the stop" << std::endl;
    // A busy machine runs the timers a little late: a second of slack, far
    // below the half minute such an owner held the paste for.
    EXPECT_LE(after, std::chrono::milliseconds(kCopying + kTargetsReturns + 1s).count());
    EXPECT_TRUE(status.contains(QStringLiteral("not restored to your clipboard"))
                || status == localizedString(QStringLiteral("paste_taken_over_copied"), InterfaceLanguage::english))
        << status.toStdString();
}

// Owners that take the clipboard over again and again, our text too, and
// answer at once, beside a target that asks for the text a while after the
// keystroke, in real time while the test's clock runs 5 ms a turn:
// whatever the target pasted, the owner's text is never reported as the
// dictation inserted.
TEST_F(RestlessOwnerOnX11, AnOwnerTakingTheClipboardBackBeforeTheTargetAskedIsNeverReportedAsTheDictation)
{
    struct Case {
        int retakeMs;
        int pasteDelayMs; // how long after the keystroke the target asks
    };
    const Case cases[] = {
        // A clipboard sync re-taking fast, beside a target answering soon (on
        // a busy machine many turns pass before it asks).
        {50, 100},
        {200, 100},
        // A busy target asking long after the keystroke, and an owner
        // re-taking once in between: mostly after the moment a paste is
        // usually told, always before the target asks.
        {2000, 2500},
    };
    struct Tally {
        int inserted = 0;
        int takenOver = 0;
        int refused = 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.retakeMs);
        Tally tally;
        for (int run = 0; run < 5; ++run) {
            status.clear();
            test::PasteTarget target(/*ownClipboard=*/false, c.pasteDelayMs);
            ASSERT_TRUE(target.waitUntilActive());
            test::ClipboardOwnerProcess owner(QStringLiteral("qrv-restless-clipboard-owner"),
                                              test::restlessOwnerArgs(QStringLiteral("the owner's text"), c.retakeMs,
                                                                      0));
            ASSERT_TRUE(owner.ownsTheClipboard());
            SystemClipboard clipboard;
            CountedPasteInjector injector(manualClock);
            auto windows = PlatformFactory::createActiveWindowTracker();
            QObject context;
            ResultDelivery delivery(*settings, clipboard, injector, *windows, manualClock, *chain, &context, hooks());
            delivery.keepClipboardForPaste();
            bool done = false;
            std::optional<LastInjection> record;
            delivery.deliver(request(target, QStringLiteral("dictated beside a clipboard sync")),
                             [&](std::optional<LastInjection> paste) {
                                 done = true;
                                 record = paste;
                             });
            for (auto waited = 0ms; waited < 60s && !done; waited += 5ms) {
                turnTheLoop();
                manualClock.advance(5ms);
            }
            ASSERT_TRUE(done);
            if (record) {
                ++tally.inserted;
                // Reported inserted: the field gets the dictation, nothing else.
                EXPECT_TRUE(
                    waitUntil([&] { return target.text() == QStringLiteral("dictated beside a clipboard sync"); }, 5s))
                    << "reported inserted, but the target pasted: " << target.text().toStdString();
                EXPECT_EQ(status, QStringLiteral("Inserted"));
            } else if (status
                       == localizedString(QStringLiteral("paste_taken_over_copied"), InterfaceLanguage::english)) {
                ++tally.takenOver;
                EXPECT_EQ(injector.posts, 1);
            } else {
                // The owner took the clipboard back as our text (or its copy
                // after the take-over) was being put there, and the X server
                // refused our claim: the user is told the clipboard did not
                // take the text.
                ++tally.refused;
                EXPECT_EQ(status, localizedString(QStringLiteral("copy_failed"), InterfaceLanguage::english));
                EXPECT_LE(injector.posts, 1);
            }
        }
        std::cout << "[ figures  ] every " << c.retakeMs << " ms, target asking after " << c.pasteDelayMs
                  << " ms: " << tally.inserted << " reported inserted, " << tally.takenOver
                  << " taken over and said so, " << tally.refused << " refused by the clipboard and said so"
                  << std::endl;
    }
}
