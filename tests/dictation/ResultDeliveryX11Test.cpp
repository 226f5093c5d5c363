// SPDX-License-Identifier: MIT
// The delivery of a result on a real X server, past clipboard owners that
// keep taking the clipboard over: the paste comes within its bound from the
// stop and says what it could not keep, and the owner's text is never taken
// for the dictation.
#include "dictation/ResultDelivery.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/Localizer.h"
#include "dictation/DictationAnalytics.h"
#include "dictation/NotKeptNotice.h"
#include "dictation/PostProcessingChain.h"
#include "dictation/TextInjector.h"
#include "history/ui/TranscriptionTextView.h"
#include "platform/PlatformFactory.h"
#include "platform/SystemClipboard.h"
#include "platform/x11/X11PasteInjector.h"
#include "shell/mainview/DeveloperLogView.h"
#include "support/ClipboardOwners.h"
#include "support/FakeDictationServices.h"
#include "support/ManualClock.h"
#include "support/PasteTarget.h"
#include "support/TestUtil.h"
#include "threads/Clock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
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

// How a paste past an owner that keeps taking the clipboard over ended.
struct PasteEnd {
    std::optional<LastInjection> record;
    QString status;
    QStringList toasts;
    int posts = 0; // keystrokes sent
};

enum class RightEnd { inserted, takenOver, refused };

// Every way such a paste may rightly end, each checked against what the
// field got and what the clipboard holds afterwards; a failure for any
// other.
RightEnd expectARightEnd(const test::PasteTarget& target, const QString& dictation, const QString& ownersText,
                         const PasteEnd& end)
{
    const auto english = [](const char* key) {
        return localizedString(QString::fromLatin1(key), InterfaceLanguage::english);
    };
    RightEnd kind = RightEnd::refused;
    if (end.record) {
        // Told inserted, saying what of the user's clipboard could not be
        // kept, if anything: the field got the dictation.
        kind = RightEnd::inserted;
        EXPECT_EQ(end.posts, 1);
        EXPECT_TRUE(waitUntil([&] { return target.text() == dictation; }, 5s))
            << "told inserted, but the field has: " << target.text().toStdString();
        const bool allKept = end.status == english("inserted");
        EXPECT_TRUE(allKept || end.status.contains(QStringLiteral("not restored to your clipboard")))
            << end.status.toStdString();
        EXPECT_EQ(end.toasts, allKept ? QStringList() : QStringList{end.status});
    } else if (end.status == english("paste_taken_over")) {
        // The owner took the clipboard back before the target asked: the
        // field has the owner's text, or nothing, once it has handled the
        // keystroke; never the dictation.
        kind = RightEnd::takenOver;
        EXPECT_EQ(end.posts, 1);
        waitUntil([&] { return !target.text().isEmpty(); }, 2s);
        EXPECT_TRUE(target.text().isEmpty() || target.text() == ownersText) << target.text().toStdString();
        EXPECT_EQ(end.toasts, QStringList{end.status});
    } else {
        // The owner took the clipboard back as our text was being put there,
        // and the X server refused our claim: no keystroke, and the user is
        // told the clipboard did not take the text.
        EXPECT_EQ(end.status, english("copy_failed"));
        EXPECT_EQ(end.posts, 0);
        EXPECT_EQ(target.text(), QString());
        EXPECT_EQ(end.toasts, QStringList{end.status});
    }
    // Whatever the end, the clipboard is the owner's: it is never left with
    // the dictation.
    EXPECT_TRUE(
        waitUntil([&] { return test::clipboardAsAnotherAppSees(QStringLiteral("UTF8_STRING")) == ownersText.toUtf8(); },
                  5s))
        << "the clipboard holds: " << test::clipboardAsAnotherAppSees(QStringLiteral("UTF8_STRING")).toStdString();
    return kind;
}

} // namespace

// Owners that take the clipboard over every 50, 100, 200 and 300 ms and
// answer each request only after their next take-over: no copy of theirs is
// ever read whole. The test's clock moves with the real one, 5 ms a turn,
// and runs its timers a little early, as the system's may.
TEST_F(RestlessOwnerOnX11, ThePasteComesWithinItsBoundFromTheStopAndSaysWhatWasNotKept)
{
    manualClock.runTimersEarlyBy(5);
    const QString dictation = QStringLiteral("dictated past a restless owner");
    const QString ownersText = QStringLiteral("the owner's text");
    for (const int retakeMs : {50, 100, 200, 300}) {
        SCOPED_TRACE(retakeMs);
        status.clear();
        toasts.clear();
        test::PasteTarget target;
        ASSERT_TRUE(target.waitUntilActive());
        test::ClipboardOwnerProcess owner(QStringLiteral("qrv-restless-clipboard-owner"),
                                          test::restlessOwnerAnsweringAfterItsNextClaimArgs(ownersText, retakeMs, 20));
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
        PasteEnd end;
        QDateTime endedAt;
        delivery.deliver(request(target, dictation), [&](std::optional<LastInjection> record) {
            done = true;
            end.record = record;
            endedAt = manualClock.now();
        });
        // A minute, far past the bound, as long as a user would wait.
        for (auto waited = 0ms; waited < 60s && !done; waited += 5ms) {
            turnTheLoop();
            manualClock.advance(5ms);
        }
        ASSERT_TRUE(done);
        end.status = status;
        end.toasts = toasts;
        end.posts = injector.posts;
        // The keystroke, or the write the clipboard refused in its place,
        // comes within the bound.
        const qint64 after = stop.msecsTo(injector.sentAt.value_or(endedAt));
        std::cout << "[ figures  ] every " << retakeMs << " ms: Ctrl+V " << after << " ms after the stop; "
                  << status.toStdString() << std::endl;
        EXPECT_LE(after, std::chrono::milliseconds(kCopying + kTargetsReturns).count());
        const RightEnd kind = expectARightEnd(target, dictation, ownersText, end);
        // Told inserted, the user hears that their clipboard could not be
        // kept: no copy of the owner's was ever read whole.
        if (kind == RightEnd::inserted) {
            EXPECT_TRUE(status.contains(QStringLiteral("not restored to your clipboard"))) << status.toStdString();
        }
    }
}

// Once on the real clock, as the app runs.
TEST_F(RestlessOwnerOnX11, OnTheRealClockThePasteComesWithinItsBoundToo)
{
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    const QString dictation = QStringLiteral("dictated past a restless owner");
    const QString ownersText = QStringLiteral("the owner's text");
    test::ClipboardOwnerProcess owner(QStringLiteral("qrv-restless-clipboard-owner"),
                                      test::restlessOwnerAnsweringAfterItsNextClaimArgs(ownersText, 250, 20));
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
    PasteEnd end;
    QDateTime endedAt;
    delivery.deliver(request(target, dictation), [&](std::optional<LastInjection> record) {
        done = true;
        end.record = record;
        endedAt = clock.now();
    });
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 60000)
        turnTheLoop();
    ASSERT_TRUE(done);
    end.status = status;
    end.toasts = toasts;
    end.posts = injector.posts;
    const qint64 after = stop.msecsTo(injector.sentAt.value_or(endedAt));
    std::cout << "[ figures  ] real clock, every 250 ms: Ctrl+V " << after << " ms after the stop; "
              << status.toStdString() << std::endl;
    // A busy machine runs the timers a little late: a second of slack, far
    // below the half minute such an owner held the paste for.
    EXPECT_LE(after, std::chrono::milliseconds(kCopying + kTargetsReturns + 1s).count());
    if (expectARightEnd(target, dictation, ownersText, end) == RightEnd::inserted) {
        EXPECT_TRUE(status.contains(QStringLiteral("not restored to your clipboard"))) << status.toStdString();
    }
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
            toasts.clear();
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
            // What the target pasted: its field, once it has handled the
            // keystroke (it asks after its delay).
            if (injector.posts == 1)
                waitUntil([&] { return !target.text().isEmpty(); }, 5s);
            switch (expectARightEnd(target, QStringLiteral("dictated beside a clipboard sync"),
                                    QStringLiteral("the owner's text"),
                                    PasteEnd{record, status, toasts, injector.posts})) {
            case RightEnd::inserted:
                ++tally.inserted;
                break;
            case RightEnd::takenOver:
                ++tally.takenOver;
                break;
            case RightEnd::refused:
                ++tally.refused;
                break;
            }
        }
        std::cout << "[ figures  ] every " << c.retakeMs << " ms, target asking after " << c.pasteDelayMs
                  << " ms: " << tally.inserted << " reported inserted, " << tally.takenOver
                  << " taken over and said so, " << tally.refused << " refused by the clipboard and said so"
                  << std::endl;
    }
}

namespace {

// The composed delivery on a real display, past real neighbours: the test's
// clock moves 5 ms a turn of the app's loop (or more, where a test jumps to
// a limit), and the delivery runs to its end.
class PasteOnX11 : public RestlessOwnerOnX11 {
protected:
    struct Ended {
        bool done = false;
        std::optional<LastInjection> record;
    };

    // Delivers `text` into `target` right after the stop and turns the loop
    // until the delivery has ended; `eachTurn` runs on every turn.
    void deliverPast(const test::PasteTarget& target, const QString& text, Ended* ended,
                     const std::function<void()>& eachTurn = {}, std::chrono::milliseconds step = 5ms)
    {
        delivery.reset();
        injector.posts = 0;
        injector.sentAt.reset();
        windows = PlatformFactory::createActiveWindowTracker();
        delivery = std::make_unique<ResultDelivery>(*settings, clipboard, injector, *windows, manualClock, *chain,
                                                    &context, hooks());
        stop = manualClock.now();
        delivery->keepClipboardForPaste();
        if (beforeTheDelivery)
            beforeTheDelivery();
        delivery->deliver(request(target, text), [ended](std::optional<LastInjection> paste) {
            ended->done = true;
            ended->record = paste;
        });
        QElapsedTimer waited;
        waited.start();
        while (!ended->done && waited.elapsed() < 60000) {
            turnTheLoop();
            manualClock.advance(step);
            if (eachTurn)
                eachTurn();
        }
    }

    SystemClipboard clipboard;
    CountedPasteInjector injector{manualClock};
    std::unique_ptr<ActiveWindowTracker> windows;
    QObject context;
    std::unique_ptr<ResultDelivery> delivery;
    QDateTime stop;
    std::function<void()> beforeTheDelivery;
};

QString english(const QString& key)
{
    return localizedString(key, InterfaceLanguage::english);
}

// Puts `text` on the clipboard from an xclip process, as a user's copy in
// another application, and waits until it is there.
void xclipCopies(const QByteArray& text, bool wait = true)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "UTF8_STRING", "-i"});
    xclip.write(text);
    xclip.closeWriteChannel();
    xclip.waitForFinished();
    if (wait) {
        ASSERT_TRUE(waitUntil([&] { return test::clipboardAsAnotherAppSees(QStringLiteral("UTF8_STRING")) == text; }));
    }
}

} // namespace

// The user copies something a moment after the app's Ctrl+V, into a field
// that fetches the clipboard 1.5 s later (a busy editor, a remote desktop)
// or never: their copy is what the clipboard holds afterwards, and the app
// says the dictation may not have been pasted unless the field got it.
TEST_F(PasteOnX11, AUsersCopyMadeAfterTheKeystrokeIsNeverOverwritten)
{
    struct Row {
        const char* name;
        int copyAfterMs;  // after Ctrl+V, on the delivery's clock
        int pasteDelayMs; // the target's (real) delay; 0: it never fetches
    };
    const Row rows[] = {
        {"a copy 0.2 s after the keystroke, a target fetching 1.5 s late", 200, 1500},
        {"a copy 0.8 s after the keystroke, a target fetching 1.5 s late", 800, 1500},
        {"a copy 0.2 s after the keystroke, a target that never fetches", 200, 0},
        {"a copy 0.8 s after the keystroke, a target that never fetches", 800, 0},
    };
    const QString dictation = QStringLiteral("dictated into a busy editor");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        status.clear();
        toasts.clear();
        ASSERT_NO_FATAL_FAILURE(xclipCopies("the user's earlier text"));
        // A field that never fetches: one that handles Ctrl+V long after
        // the test has ended.
        test::PasteTarget target(false, row.pasteDelayMs > 0 ? row.pasteDelayMs : 600000);
        ASSERT_TRUE(target.waitUntilActive());
        bool copied = false;
        Ended ended;
        deliverPast(target, dictation, &ended, [&] {
            if (!copied && injector.sentAt && injector.sentAt->msecsTo(manualClock.now()) >= row.copyAfterMs) {
                copied = true;
                xclipCopies("the user's new copy", false);
            }
        });
        ASSERT_TRUE(ended.done);
        ASSERT_EQ(injector.posts, 1);
        // Waited for as the user would: the late field fetches, then the
        // clipboard is looked at as another application sees it.
        while (!copied) {
            turnTheLoop();
            manualClock.advance(5ms);
            if (injector.sentAt->msecsTo(manualClock.now()) >= row.copyAfterMs) {
                copied = true;
                xclipCopies("the user's new copy", false);
            }
        }
        if (row.pasteDelayMs > 0) {
            EXPECT_TRUE(waitUntil([&] { return !target.text().isEmpty(); }, 10s));
        }
        EXPECT_TRUE(waitUntil(
            [] { return test::clipboardAsAnotherAppSees(QStringLiteral("UTF8_STRING")) == "the user's new copy"; }, 6s))
            << "the clipboard holds: " << test::clipboardAsAnotherAppSees(QStringLiteral("UTF8_STRING")).toStdString();
        if (target.text() == dictation) {
            // The field took the dictation before the copy: told inserted.
            EXPECT_TRUE(ended.record.has_value());
            EXPECT_EQ(status, english(QStringLiteral("inserted")));
        } else {
            EXPECT_FALSE(ended.record.has_value());
            EXPECT_EQ(status, english(QStringLiteral("paste_taken_over")));
            EXPECT_EQ(toasts, QStringList{status});
        }
        std::cout << "[ figures  ] " << row.name << ": the field has \"" << target.text().toStdString() << "\"; "
                  << status.toStdString() << std::endl;
    }
}

// A copy the app makes while a paste waits for its restore (the result
// card's click on the dictation, the developer log's Copy, the automatic copy
// of a retried history item), beside a target that asks for the text at once
// or 1.5 s late: the copy stays on the clipboard, the user's earlier content
// never comes back over it, and the paste is told for what happened: inserted
// when the field got the dictation, otherwise the app's own copy named, never
// another application's.
TEST_F(PasteOnX11, ACopyMadeInTheAppWhileTheRestoreWaitsStaysAndIsToldAsTheAppsOwn)
{
    const QString dictation = QStringLiteral("dictated while the app copies");
    DeveloperLogStore log;
    log.log(QStringLiteral("Hotkey"), {QStringLiteral("pressed")});
    // A text field's Copy writes through the toolkit, past the app's
    // clipboard: the paste learns of it only once it has landed.
    enum class Copy { resultCard, developerLog, automatic, textFieldDictation, textFieldOther };
    struct Row {
        const char* name;
        Copy copy;
        int pasteDelayMs; // the target's (real) delay
    };
    const Row rows[] = {
        {"the result card's click on the dictation, a target asking 1.5 s late", Copy::resultCard, 1500},
        {"the result card's click on the dictation, a target asking at once", Copy::resultCard, 0},
        {"the developer log's Copy, a target asking 1.5 s late", Copy::developerLog, 1500},
        {"the automatic copy of a retried history item, a target asking 1.5 s late", Copy::automatic, 1500},
        {"the automatic copy of a retried history item, a target asking at once", Copy::automatic, 0},
        {"a text field's Copy of the dictation, a target asking 1.5 s late", Copy::textFieldDictation, 1500},
        {"a text field's Copy of another text, a target asking 1.5 s late", Copy::textFieldOther, 1500},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        status.clear();
        toasts.clear();
        ASSERT_NO_FATAL_FAILURE(xclipCopies("the user's earlier text"));
        test::PasteTarget target(false, row.pasteDelayMs);
        ASSERT_TRUE(target.waitUntilActive());
        // The app's windows write to the app's one clipboard, the delivery's.
        TranscriptionTextView resultText(dictation, QStringLiteral("copied"), QStringLiteral("click to copy"),
                                         MarkdownFormattingMode::plain, clipboard);
        DeveloperLogView logView(log, InterfaceLanguage::english, clipboard);
        const QString copy = row.copy == Copy::resultCard || row.copy == Copy::textFieldDictation ? dictation
                             : row.copy == Copy::developerLog                                     ? log.exportText()
                             : row.copy == Copy::textFieldOther ? QStringLiteral("a note typed in the app")
                                                                : QStringLiteral("a retried history item");
        QLineEdit field(copy);
        field.selectAll();
        bool copied = false;
        Ended ended;
        // The copy lands 0.2 s after Ctrl+V, while the restore waits.
        deliverPast(target, dictation, &ended, [&] {
            if (copied || !injector.sentAt || injector.sentAt->msecsTo(manualClock.now()) < 200)
                return;
            copied = true;
            switch (row.copy) {
            case Copy::resultCard:
                resultText.copyToClipboard();
                break;
            case Copy::developerLog:
                logView.copyButton()->click();
                break;
            case Copy::automatic:
                ASSERT_TRUE(delivery->copy(copy));
                break;
            case Copy::textFieldDictation:
            case Copy::textFieldOther:
                field.copy();
                break;
            }
        });
        ASSERT_TRUE(ended.done);
        ASSERT_TRUE(copied) << status.toStdString();
        ASSERT_EQ(injector.posts, 1);
        // The field has what the clipboard held when it asked; long past
        // the fetch's deadline nothing has been put back over the copy.
        ASSERT_TRUE(waitUntil([&] { return !target.text().isEmpty(); }, 10s));
        for (auto waited = 0ms; waited < TextInjector::kFetchDeadline + 1s; waited += 50ms) {
            turnTheLoop();
            manualClock.advance(50ms);
        }
        EXPECT_EQ(test::clipboardAsAnotherAppSees(QStringLiteral("UTF8_STRING")), copy.toUtf8());
        if (target.text() == dictation) {
            EXPECT_TRUE(ended.record.has_value());
            EXPECT_EQ(status, english(QStringLiteral("inserted")));
        } else {
            // Only a copy other than the dictation can have been pasted in
            // its place.
            EXPECT_NE(row.copy, Copy::resultCard) << target.text().toStdString();
            EXPECT_NE(row.copy, Copy::textFieldDictation) << target.text().toStdString();
            EXPECT_FALSE(ended.record.has_value());
            EXPECT_EQ(status, english(QStringLiteral("paste_replaced_by_app_copy")));
            EXPECT_EQ(toasts, QStringList{status});
        }
        std::cout << "[ figures  ] " << row.name << ": the field has \"" << target.text().toStdString() << "\"; "
                  << status.toStdString() << std::endl;
    }
}

// An owner that gives its text at once and never answers for its picture:
// at the copy's limit the text it gave comes back, and only the picture is
// named as not restored.
TEST_F(PasteOnX11, AnOwnerThatGaveItsTextAndHangsOnItsImageGetsItsTextBackAtTheLimit)
{
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    test::ClipboardOwnerProcess owner(QStringLiteral("qrv-hung-clipboard-owner"),
                                      {QStringLiteral("the caption the editor gave"), QStringLiteral("image")});
    ASSERT_TRUE(owner.ownsTheClipboard());
    // The text is read by the time the owner is asked for its picture.
    bool askedForThePicture = false;
    beforeTheDelivery = [&] { askedForThePicture = waitUntil([&] { return owner.hasSaid("hung on image/png"); }); };
    Ended ended;
    // The limit is the delivery's clock's: it is reached in a few turns.
    deliverPast(target, QStringLiteral("dictated past a hung drawing program"), &ended, {}, 100ms);
    ASSERT_TRUE(askedForThePicture) << "the owner said: " << owner.said().join(' ').toStdString()
                                    << (owner.isRunning() ? "" : "; it has ended");
    ASSERT_TRUE(ended.done);
    ASSERT_TRUE(injector.sentAt.has_value()) << status.toStdString();
    EXPECT_LE(stop.msecsTo(*injector.sentAt), std::chrono::milliseconds(kCopying + kTargetsReturns).count());
    ASSERT_TRUE(waitUntil([&] { return target.text() == QStringLiteral("dictated past a hung drawing program"); }))
        << target.text().toStdString();
    EXPECT_EQ(test::clipboardAsAnotherAppSees(QStringLiteral("UTF8_STRING")), "the caption the editor gave");
    EXPECT_EQ(status, notKeptNotice({{ClipboardKind::image, ClipboardLossReason::notAnswered}}, english))
        << status.toStdString();
}

// The app's paste beside the clipboard managers users run, with a text and
// an image owner, and a target that pastes at once or 1.5 s late: the field
// gets the dictation, the user's content is back, and the paste is told
// inserted. The picture's owner is busy encoding it for the manager when
// the dictation stops: its list of formats waits behind that.
TEST_F(PasteOnX11, BesideAClipboardManagerTheUsersTextOrImageComesBackAfterThePaste)
{
    struct Row {
        const char* name;
        const char* manager;
        bool image;
        int pasteDelayMs;
    };
    const Row rows[] = {
        {"CopyQ, a picture it is fetching at the stop, a target pasting at once", "copyq", true, 0},
        {"CopyQ, a picture it is fetching at the stop, a late target", "copyq", true, 1500},
        {"CopyQ, a text, a late target", "copyq", false, 1500},
        {"Parcellite, a picture, a target pasting at once", "parcellite", true, 0},
        {"Parcellite, a text, a late target", "parcellite", false, 1500},
    };
    constexpr int kWidth = 1280, kHeight = 720;
    constexpr quint32 kSeed = 7;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        status.clear();
        test::ClipboardManagerProcess manager(QString::fromLatin1(row.manager));
        if (!manager.installed())
            GTEST_SKIP() << row.manager << " is not installed; scripts/install-deps installs it";
        ASSERT_TRUE(manager.watching()) << row.manager << " did not start watching the clipboard";
        test::PasteTarget target(false, row.pasteDelayMs);
        ASSERT_TRUE(target.waitUntilActive());
        std::unique_ptr<test::ClipboardOwnerProcess> owner;
        if (row.image) {
            // 1.5 s of encoding for each request of the picture.
            owner = std::make_unique<test::ClipboardOwnerProcess>(QStringLiteral("qrv-clipboard-owner"),
                                                                  test::slowImageOwnerArgs(kWidth, kHeight, kSeed,
                                                                                           1500));
            ASSERT_TRUE(owner->ownsTheClipboard());
            if (QLatin1String(row.manager) == QLatin1String("copyq")) {
                // The dictation stops while the manager has the owner encode.
                ASSERT_TRUE(waitUntil([&] { return owner->hasSaid("image asked"); }, 20s))
                    << "the manager never read the picture";
            }
        } else {
            ASSERT_NO_FATAL_FAILURE(xclipCopies("the user's text"));
        }
        const QString dictation = QStringLiteral("dictated beside a clipboard manager");
        Ended ended;
        deliverPast(target, dictation, &ended);
        ASSERT_TRUE(ended.done);
        ASSERT_TRUE(waitUntil([&] { return target.text() == dictation; }, 10s)) << target.text().toStdString();
        EXPECT_TRUE(ended.record.has_value());
        EXPECT_EQ(status, english(QStringLiteral("inserted")));
        if (row.image) {
            const QImage back = QImage::fromData(test::clipboardAsAnotherAppSees(QStringLiteral("image/png")), "PNG");
            EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32),
                      test::photoLikeImage(kWidth, kHeight, kSeed).convertToFormat(QImage::Format_RGB32))
                << "the picture did not come back";
        } else {
            EXPECT_EQ(test::clipboardAsAnotherAppSees(QStringLiteral("UTF8_STRING")), "the user's text");
        }
        std::cout << "[ figures  ] " << row.name << ": Ctrl+V " << stop.msecsTo(injector.sentAt.value_or(stop))
                  << " ms after the stop; " << status.toStdString() << std::endl;
    }
}

// A picture whose owner encodes it anew for each request (1.5 s) and
// answers one request at a time. CopyQ fetched it as the user copied it, and
// reads it again at the stop just as the app's copy has asked for it: the
// owner sends the app the first piece, then encodes the picture for CopyQ
// before it sends the next. It was sending all along, never hung: the
// picture comes back.
TEST_F(PasteOnX11, AnImageOwnerEncodingForCopyQInTheMiddleOfTheCopyGetsItsImageBack)
{
    test::ClipboardManagerProcess manager(QStringLiteral("copyq"));
    if (!manager.installed())
        GTEST_SKIP() << "copyq is not installed; scripts/install-deps installs it";
    ASSERT_TRUE(manager.watching()) << "copyq did not start watching the clipboard";
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    constexpr int kWidth = 1280, kHeight = 720;
    constexpr quint32 kSeed = 11;
    test::ClipboardOwnerProcess owner(QStringLiteral("qrv-clipboard-owner"),
                                      test::slowImageOwnerArgs(kWidth, kHeight, kSeed, 1500));
    ASSERT_TRUE(owner.ownsTheClipboard());
    const auto imageRequests = [&] { return owner.said().count("image asked"); };
    // CopyQ has fetched the picture and kept the new content.
    ASSERT_TRUE(waitUntil(
        [&] {
            QByteArray count;
            test::runProgram(QStringLiteral("copyq"), {QStringLiteral("count")}, &count);
            return imageRequests() > 0 && count.trimmed().toInt() > 0;
        },
        30s))
        << "copyq never read the picture";
    const qsizetype beforeTheStop = imageRequests();
    // CopyQ's second read, made ready now (it has the list of formats and
    // the caption already, so it asks for the picture at once) and let go
    // the moment the app has asked for the picture (a file appears), while
    // the owner encodes it for the app.
    QTemporaryDir triggers;
    const QString go = triggers.filePath(QStringLiteral("go"));
    QProcess copyqReadsAgain;
    copyqReadsAgain.start(QStringLiteral("copyq"),
                          {QStringLiteral("eval"),
                           QStringLiteral("clipboard('text/plain'); while (!File('%1').exists()) sleep(10); "
                                          "print(clipboard('image/png').length)")
                               .arg(go)});
    ASSERT_TRUE(copyqReadsAgain.waitForStarted());
    bool readAgain = false;
    Ended ended;
    deliverPast(target, QStringLiteral("dictated beside a picture being read twice"), &ended, [&] {
        if (!readAgain && imageRequests() > beforeTheStop) {
            readAgain = true;
            EXPECT_TRUE(QFile(go).open(QIODevice::WriteOnly));
        }
    });
    EXPECT_TRUE(readAgain);
    ASSERT_TRUE(ended.done);
    ASSERT_TRUE(
        waitUntil([&] { return target.text() == QStringLiteral("dictated beside a picture being read twice"); }, 10s))
        << target.text().toStdString();
    EXPECT_EQ(status, english(QStringLiteral("inserted")));
    EXPECT_TRUE(ended.record.has_value());
    const QImage back = QImage::fromData(test::clipboardAsAnotherAppSees(QStringLiteral("image/png")), "PNG");
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32),
              test::photoLikeImage(kWidth, kHeight, kSeed).convertToFormat(QImage::Format_RGB32))
        << "the picture did not come back";
    EXPECT_TRUE(copyqReadsAgain.waitForFinished(20000));
    std::cout << "[ figures  ] copyq read again " << copyqReadsAgain.readAllStandardOutput().toStdString()
              << " bytes; the picture was asked for " << imageRequests() << " times; Ctrl+V "
              << stop.msecsTo(injector.sentAt.value_or(stop)) << " ms after the stop; " << status.toStdString()
              << std::endl;
}

// An owner that sends its text in pieces and pauses 1.5 s before each (as
// one does that encodes its picture again for a clipboard manager between
// two pieces of the app's): it is sending all along, and the user's text
// comes back whole.
TEST_F(PasteOnX11, AnOwnerPausingBetweenThePiecesItSendsIsNotTakenForHungAndItsTextComesBack)
{
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    const QByteArray text = test::slowOwnerText(3 * 1024);
    test::ClipboardOwnerProcess owner(QStringLiteral("qrv-slow-clipboard-owner"),
                                      test::slowOwnerArgs(int(text.size()), 1024, 1500));
    ASSERT_TRUE(owner.ownsTheClipboard());
    Ended ended;
    deliverPast(target, QStringLiteral("dictated past an owner pausing between pieces"), &ended);
    ASSERT_TRUE(ended.done);
    ASSERT_TRUE(waitUntil([&] {
        return target.text() == QStringLiteral("dictated past an owner pausing between pieces");
    })) << target.text().toStdString();
    EXPECT_EQ(status, english(QStringLiteral("inserted")));
    EXPECT_TRUE(ended.record.has_value());
    EXPECT_EQ(test::clipboardAsAnotherAppSees(QStringLiteral("UTF8_STRING")), text);
}
