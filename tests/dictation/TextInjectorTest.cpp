// SPDX-License-Identifier: MIT
// Pasting through the clipboard on a real X server: the text reaches another
// application's field, and the user's clipboard, served by another client,
// is back afterwards unless the user copied something meanwhile.
#include "dictation/TextInjector.h"

#include "core/Localizer.h"
#include "dictation/NotKeptNotice.h"
#include "platform/SystemClipboard.h"
#include "platform/x11/X11PasteInjector.h"
#include "support/ClipboardOwners.h"
#include "support/DictationFakes.h"
#include "support/HungClipboardOwner.h"
#include "support/ManualClock.h"
#include "support/PasteTarget.h"
#include "support/TestUtil.h"
#include "threads/BackgroundWork.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTimer>

#include <iostream>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::runProgram;
using qrv::test::waitUntil;

namespace {

// Reads the clipboard with xclip while our event loop runs: we may be the
// owner it asks.
QByteArray readInjectedClipboard(const QStringList& extra = {})
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), QStringList{"-selection", "clipboard", "-o"} + extra);
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    return xclip.readAllStandardOutput();
}

QByteArray clipboardTargets()
{
    return readInjectedClipboard({"-t", "TARGETS"});
}

QByteArray clipboardText()
{
    return readInjectedClipboard();
}

// Puts data on the clipboard from a separate xclip process, which serves it
// until someone else takes the clipboard. xclip claims the clipboard from a
// child it forks, after the command itself has ended: wait until the claim
// is visible, or it may land after ours.
void ownClipboardWithXclip(const QString& type, const QByteArray& data)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", type, "-i"});
    xclip.write(data);
    xclip.closeWriteChannel();
    xclip.waitForFinished();
    ASSERT_TRUE(waitUntil([&] { return readInjectedClipboard({"-t", type}) == data; }));
}

QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A clipboard manager as every desktop runs one: a second X client that
// reads each new clipboard content as soon as it sees it (here by asking
// over and over, as a polling manager does).
class ClipboardManager final {
public:
    ClipboardManager()
    {
        m_process.start(QStringLiteral("sh"),
                        {"-c", "while :; do xclip -selection clipboard -o >/dev/null 2>&1; sleep 0.1; done"});
        m_process.waitForStarted();
    }
    ~ClipboardManager()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    ClipboardManager(const ClipboardManager&) = delete;
    ClipboardManager& operator=(const ClipboardManager&) = delete;

private:
    QProcess m_process;
};

// The real keystroke, counted.
class CountedX11PasteInjector final : public PasteInjector {
public:
    bool canInject() const override { return m_real.canInject(); }
    bool postPaste() override
    {
        ++posts;
        return m_real.postPaste();
    }
    std::optional<quint64> lastPasteWindow() const override { return m_real.lastPasteWindow(); }
    int posts = 0;

private:
    X11PasteInjector m_real;
};

struct Injection {
    std::optional<PasteOutcome> outcome;
    std::function<void(PasteOutcome)> callback()
    {
        return [this](PasteOutcome value) { outcome = value; };
    }
};

} // namespace

TEST(TextInjector, PastesIntoTheTargetAndPutsTheUsersImageBack)
{
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    ownClipboardWithXclip(QStringLiteral("image/png"), pngBytes());

    SystemClipboard clipboard;
    X11PasteInjector injector;
    test::ManualClock clock;
    TextInjector textInjector(clipboard, injector, clock);
    Injection injection;
    textInjector.insert(QStringLiteral("dictated text"), MarkdownFormattingMode::plain, injection.callback());

    // We serve the text until the target has fetched it.
    ASSERT_TRUE(waitUntil([&] { return target.text() == QStringLiteral("dictated text"); }))
        << target.text().toStdString();
    EXPECT_FALSE(injection.outcome.has_value());
    clock.advance(499ms);
    EXPECT_FALSE(injection.outcome.has_value());
    clock.advance(1ms);
    ASSERT_EQ(injection.outcome, PasteOutcome::Pasted);

    const QByteArray targets = clipboardTargets();
    EXPECT_TRUE(targets.contains("image/png")) << targets.toStdString();
    const QByteArray image = readInjectedClipboard({"-t", "image/png"});
    EXPECT_EQ(QImage::fromData(image).pixel(0, 0), QColor(Qt::blue).rgb());
}

TEST(TextInjector, SomethingTheUserCopiedMeanwhileIsLeftAlone)
{
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    ownClipboardWithXclip(QStringLiteral("UTF8_STRING"), "before");

    SystemClipboard clipboard;
    X11PasteInjector injector;
    test::ManualClock clock;
    TextInjector textInjector(clipboard, injector, clock);
    Injection injection;
    textInjector.insert(QStringLiteral("dictated"), MarkdownFormattingMode::plain, injection.callback());
    ASSERT_TRUE(waitUntil([&] { return target.text() == QStringLiteral("dictated"); })) << target.text().toStdString();

    ownClipboardWithXclip(QStringLiteral("UTF8_STRING"), "copied meanwhile");
    ASSERT_TRUE(waitUntil([] { return clipboardText() == "copied meanwhile"; }));
    clock.advance(500ms);
    EXPECT_EQ(injection.outcome, PasteOutcome::Pasted);
    EXPECT_EQ(clipboardText(), QByteArray("copied meanwhile"));
}

TEST(TextInjector, AClipboardManagerReadingTheTextDoesNotBringTheUsersContentBackBeforeASlowTargetPasted)
{
    test::PasteTarget target(false, 1500); // handles Ctrl+V 1.5 s late
    ASSERT_TRUE(target.waitUntilActive());
    ownClipboardWithXclip(QStringLiteral("UTF8_STRING"), "the user's text");
    ClipboardManager manager;

    SystemClipboard clipboard;
    X11PasteInjector injector;
    test::ManualClock clock;
    TextInjector textInjector(clipboard, injector, clock);
    Injection injection;
    textInjector.insert(QStringLiteral("dictated into a busy editor"), MarkdownFormattingMode::plain,
                        injection.callback());
    // The manager has read our text: that is no paste.
    ASSERT_TRUE(waitUntil([&] { return clipboard.fetchesOfWrittenContent().value_or(0) > 0; }));
    clock.advance(TextInjector::kRestoreDelay);
    EXPECT_FALSE(injection.outcome.has_value()) << "a paste told before the target took the text";
    EXPECT_TRUE(textInjector.restorePending());

    ASSERT_TRUE(waitUntil([&] { return !target.text().isEmpty(); }));
    EXPECT_EQ(target.text(), QStringLiteral("dictated into a busy editor"));
    // The paste is told, and the user's content comes back, once the target
    // has taken the text.
    clock.advance(TextInjector::kFetchCheckInterval);
    EXPECT_EQ(injection.outcome, PasteOutcome::Pasted);
    EXPECT_FALSE(textInjector.restorePending());
    EXPECT_EQ(clipboardText(), QByteArray("the user's text"));
}

TEST(TextInjector, AClipboardOwnerThatNeverAnswersHoldsUpNeitherThePasteNorTheApp)
{
    struct Case {
        const char* name;
        QString textTheOwnerGives;
        QByteArray clipboardAfterThePaste; // what the restore could put back
        bool textKept;
    };
    const Case cases[] = {
        // Nothing of the user's to put back: the dictated text stays rather
        // than an empty clipboard, and the paste names what was lost.
        {"an owner that gives no data at all", QString(), QByteArray("dictated past a hung owner"), false},
        {"an owner that gives its text and hangs on the other formats", QStringLiteral("text the hung editor gives"),
         QByteArray("text the hung editor gives"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PasteTarget target;
        ASSERT_TRUE(target.waitUntilActive());
        test::HungClipboardOwner owner(c.textTheOwnerGives);
        ASSERT_TRUE(owner.ownsTheClipboard());

        SystemClipboard clipboard;
        CountedX11PasteInjector injector;
        test::ManualClock clock;
        TextInjector textInjector(clipboard, injector, clock);
        Injection injection;
        test::LoopStallMeter stalls;
        QElapsedTimer sinceInsert;
        sinceInsert.start();
        textInjector.insert(QStringLiteral("dictated past a hung owner"), MarkdownFormattingMode::plain,
                            injection.callback());
        // The app goes on handling events while the owner is asked.
        bool loopTurnedBeforeThePaste = false;
        QTimer::singleShot(0, [&] { loopTurnedBeforeThePaste = injector.posts == 0; });

        ASSERT_TRUE(waitUntil([&] { return target.text() == QStringLiteral("dictated past a hung owner"); }))
            << target.text().toStdString();
        std::cout << "[ figures  ] " << c.name << ": pasted " << sinceInsert.elapsed()
                  << " ms after the paste began; longest stall of the main loop " << stalls.longestMs() << " ms"
                  << std::endl;
        // One wait for the hung owner in all: not one per format, nor
        // Qt's clipboard timeout.
        EXPECT_LT(sinceInsert.elapsed(), 2000);
        EXPECT_TRUE(loopTurnedBeforeThePaste);
        EXPECT_EQ(injector.posts, 1);
        const QList<ClipboardLoss>& notKept = textInjector.notKeptInLastPaste();
        const auto named = [&](ClipboardKind kind) {
            return notKept.contains(ClipboardLoss{kind, ClipboardLossReason::notAnswered});
        };
        EXPECT_EQ(named(ClipboardKind::text), !c.textKept);
        EXPECT_TRUE(named(ClipboardKind::formattedText));
        EXPECT_TRUE(named(ClipboardKind::image));

        clock.advance(TextInjector::kRestoreDelay);
        EXPECT_EQ(injection.outcome, PasteOutcome::Pasted);
        EXPECT_FALSE(textInjector.restorePending());
        EXPECT_EQ(clipboardText(), c.clipboardAfterThePaste);
    }
}

TEST(TextInjector, AnApplicationsOwnFormatWithoutASlashInItsNameComesBack)
{
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    ownClipboardWithXclip(QStringLiteral("_EDITOR_SHAPES"), "three shapes");

    SystemClipboard clipboard;
    X11PasteInjector injector;
    test::ManualClock clock;
    TextInjector textInjector(clipboard, injector, clock);
    Injection injection;
    textInjector.insert(QStringLiteral("dictated text"), MarkdownFormattingMode::plain, injection.callback());
    ASSERT_TRUE(waitUntil([&] { return target.text() == QStringLiteral("dictated text"); }))
        << target.text().toStdString();
    clock.advance(TextInjector::kRestoreDelay);
    ASSERT_EQ(injection.outcome, PasteOutcome::Pasted);
    EXPECT_EQ(readInjectedClipboard({"-t", "_EDITOR_SHAPES"}), QByteArray("three shapes"));
    EXPECT_TRUE(textInjector.notKeptInLastPaste().isEmpty());
}

TEST(TextInjector, AContentCopiedAfterTheCopyWasTakenIsTheOneThatComesBack)
{
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    ownClipboardWithXclip(QStringLiteral("UTF8_STRING"), "copied before the stop");

    SystemClipboard clipboard;
    CountedX11PasteInjector injector;
    test::ManualClock clock;
    TextInjector textInjector(clipboard, injector, clock);
    // The copy is taken as the dictation stops...
    textInjector.keepUsersClipboard();
    ASSERT_TRUE(waitUntil([&] { return textInjector.usersClipboardKept(); }));

    // ...and the user copies something else while the speech is recognised.
    bool changed = false;
    QObject watch;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &watch,
                     [&](QClipboard::Mode mode) { changed = changed || mode == QClipboard::Clipboard; });
    ownClipboardWithXclip(QStringLiteral("UTF8_STRING"), "copied while recognising");
    ASSERT_TRUE(waitUntil([&] { return changed; }));

    Injection injection;
    textInjector.insert(QStringLiteral("dictated text"), MarkdownFormattingMode::plain, injection.callback());
    ASSERT_TRUE(waitUntil([&] { return target.text() == QStringLiteral("dictated text"); }))
        << target.text().toStdString();
    clock.advance(TextInjector::kRestoreDelay);
    EXPECT_EQ(injection.outcome, PasteOutcome::Pasted);
    EXPECT_EQ(clipboardText(), QByteArray("copied while recognising"));
    EXPECT_TRUE(textInjector.notKeptInLastPaste().isEmpty());
}

TEST(TextInjector, WithoutSyntheticInputTheTextIsCopiedInsteadAndStaysOnTheClipboard)
{
    SystemClipboard clipboard;
    X11PasteInjector noInput(QStringLiteral(":9999"));
    test::ManualClock clock;
    TextInjector textInjector(clipboard, noInput, clock);
    EXPECT_FALSE(textInjector.canPaste());
    Injection injection;
    textInjector.insert(QStringLiteral("copy me"), MarkdownFormattingMode::plain, injection.callback());
    ASSERT_TRUE(waitUntil([&] { return injection.outcome.has_value(); }));
    EXPECT_EQ(injection.outcome, PasteOutcome::CopiedInstead);
    clock.advance(1s);
    EXPECT_EQ(clipboardText(), QByteArray("copy me"));
}

TEST(TextInjector, AnEmptyTextLeavesTheClipboardUntouched)
{
    ownClipboardWithXclip(QStringLiteral("UTF8_STRING"), "untouched");
    SystemClipboard clipboard;
    X11PasteInjector injector;
    test::ManualClock clock;
    TextInjector textInjector(clipboard, injector, clock);
    Injection injection;
    textInjector.insert(QString(), MarkdownFormattingMode::plain, injection.callback());
    EXPECT_EQ(injection.outcome, PasteOutcome::NothingToDo);
    EXPECT_EQ(clipboardText(), QByteArray("untouched"));
}

// A target that handles the shortcut late: the keystroke is sent (the
// injector here reaches nothing) and the text is fetched with xclip, as a
// busy application would, after the paste was reported done.
struct LatePaste : ::testing::Test {
    SystemClipboard clipboard;
    test::CountingPasteInjector noTarget;
    test::ManualClock clock;
    std::unique_ptr<TextInjector> textInjector = std::make_unique<TextInjector>(clipboard, noTarget, clock);
    Injection injection;

    void SetUp() override { ownClipboardWithXclip(QStringLiteral("UTF8_STRING"), "the user's text"); }

    void paste(const QString& text)
    {
        const int posted = noTarget.posts;
        injection = {};
        textInjector->insert(text, MarkdownFormattingMode::plain, injection.callback());
        // The copy of another application's content is read off the main
        // thread; the keystroke follows it.
        ASSERT_TRUE(waitUntil([&] { return noTarget.posts == posted + 1; }));
    }
};

TEST_F(LatePaste, TheUsersContentWaitsUntilTheTargetHasFetchedTheText)
{
    paste(QStringLiteral("dictated late"));
    clock.advance(TextInjector::kRestoreDelay);
    EXPECT_TRUE(textInjector->restorePending());

    // Well past the fixed delay, the target still gets our text, and the
    // paste is told only once it has.
    clock.advance(2s);
    EXPECT_FALSE(injection.outcome.has_value());
    EXPECT_EQ(clipboardText(), QByteArray("dictated late"));
    clock.advance(TextInjector::kFetchCheckInterval);
    EXPECT_EQ(injection.outcome, PasteOutcome::Pasted);
    EXPECT_FALSE(textInjector->restorePending());
    EXPECT_EQ(clipboardText(), QByteArray("the user's text"));
}

TEST_F(LatePaste, WithoutAnyFetchTheUsersContentIsBackAtTheDeadline)
{
    paste(QStringLiteral("nobody asks"));
    clock.advance(TextInjector::kFetchDeadline - TextInjector::kFetchCheckInterval);
    EXPECT_TRUE(textInjector->restorePending());
    EXPECT_FALSE(injection.outcome.has_value());
    // A target that reads in a way the display does not show: the paste is
    // told done at the deadline.
    clock.advance(TextInjector::kFetchCheckInterval);
    EXPECT_EQ(injection.outcome, PasteOutcome::Pasted);
    EXPECT_FALSE(textInjector->restorePending());
    EXPECT_EQ(clipboardText(), QByteArray("the user's text"));
}

TEST_F(LatePaste, AWaitingRestoreIsMadeBeforeTheNextPasteAndWhenTheInjectorGoes)
{
    paste(QStringLiteral("first"));
    clock.advance(TextInjector::kRestoreDelay);
    ASSERT_TRUE(textInjector->restorePending());

    // The next paste keeps the user's content, not our first text.
    paste(QStringLiteral("second"));
    EXPECT_EQ(clipboardText(), QByteArray("second"));
    clock.advance(TextInjector::kRestoreDelay);
    EXPECT_FALSE(textInjector->restorePending()); // xclip fetched it
    EXPECT_EQ(clipboardText(), QByteArray("the user's text"));

    paste(QStringLiteral("third"));
    clock.advance(TextInjector::kRestoreDelay);
    ASSERT_TRUE(textInjector->restorePending());
    textInjector.reset();
    EXPECT_EQ(clipboardText(), QByteArray("the user's text"));
}

TEST_F(LatePaste, TextCopiedByTheUserWhileTheRestoreWaitsIsLeftAlone)
{
    paste(QStringLiteral("dictated"));
    clock.advance(TextInjector::kRestoreDelay);
    ASSERT_TRUE(textInjector->restorePending());
    // Copied in another application before anyone fetched our text (the
    // claim is waited for without reading the clipboard, which would fetch).
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-i"});
    xclip.write("copied meanwhile");
    xclip.closeWriteChannel();
    xclip.waitForFinished();
    ASSERT_TRUE(waitUntil([] { return !QGuiApplication::clipboard()->ownsClipboard(); }));
    // The new copy is read: it is not the dictation.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(TextInjector::kFetchCheckInterval);
        return !textInjector->restorePending();
    }));
    // The target had not asked: what it pastes now is the new copy.
    EXPECT_EQ(injection.outcome, PasteOutcome::TakenOver);
    EXPECT_EQ(clipboardText(), QByteArray("copied meanwhile"));
}

// A copy the app makes for the user while the restore waits (a Copy in one
// of its windows, a result copied, all through the app's one clipboard)
// ends the paste at once, told by what the target could have pasted, and is
// never written over, not even at the fetch's deadline.
TEST_F(LatePaste, ACopyTheAppMakesWhileTheRestoreWaitsEndsThePasteAndStays)
{
    struct Row {
        const char* name;
        const char* copy;
        bool fetchedFirst; // the target fetched our text before the copy
        PasteOutcome told;
    };
    const Row rows[] = {
        {"the dictation's own text, not fetched yet", "dictated", false, PasteOutcome::Pasted},
        {"another text, not fetched yet", "copied in the app", false, PasteOutcome::CopiedInTheApp},
        {"another text, after the target fetched the dictation", "copied in the app", true, PasteOutcome::Pasted},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(paste(QStringLiteral("dictated")));
        if (row.fetchedFirst) {
            ASSERT_EQ(clipboardText(), QByteArray("dictated"));
        }
        ASSERT_TRUE(textInjector->restorePending());
        auto data = std::make_unique<QMimeData>();
        data->setText(QString::fromLatin1(row.copy));
        ASSERT_TRUE(clipboard.setMimeData(std::move(data)));
        EXPECT_EQ(injection.outcome, row.told);
        EXPECT_FALSE(textInjector->restorePending());
        clock.advance(TextInjector::kFetchDeadline + TextInjector::kRestoreDelay);
        EXPECT_EQ(clipboardText(), QByteArray(row.copy));
        ASSERT_NO_FATAL_FAILURE(ownClipboardWithXclip(QStringLiteral("UTF8_STRING"), "the user's text"));
    }
}

TEST_F(LatePaste, AClipboardManagersCopyOfTheDictationStillHoldsItAndTheUsersContentComesBackOverIt)
{
    paste(QStringLiteral("dictated and kept by a manager"));
    clock.advance(TextInjector::kRestoreDelay);
    ASSERT_TRUE(textInjector->restorePending());
    // A clipboard manager takes the clipboard over with a copy of our text,
    // before the target asked: the target, asking it, gets the dictation.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-i"});
    xclip.write("dictated and kept by a manager");
    xclip.closeWriteChannel();
    xclip.waitForFinished();
    ASSERT_TRUE(waitUntil([] { return !QGuiApplication::clipboard()->ownsClipboard(); }));
    // Two milliseconds of the paste's clock a turn, to the fetch deadline: the
    // manager's content is read meanwhile.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(2ms);
        return !textInjector->restorePending();
    }));
    EXPECT_EQ(injection.outcome, PasteOutcome::Pasted);
    EXPECT_EQ(clipboardText(), QByteArray("the user's text"));
}

// A paste past an owner that sends its text in pieces and, with
// `privateBytes`, offers a format of its own whose transfer announces that
// size: what was not kept, and whether the owner's own format was read.
struct PastePast {
    QList<ClipboardLoss> notKept;
    bool privateFormatAskedFor = false; // the owner was asked for a piece of its own format
};

void pastePast(const QStringList& ownerArgs, PastePast* result)
{
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    test::ClipboardOwnerProcess owner(QStringLiteral("qrv-slow-clipboard-owner"), ownerArgs);
    ASSERT_TRUE(owner.ownsTheClipboard());
    SystemClipboard clipboard;
    X11PasteInjector injector;
    test::ManualClock clock;
    TextInjector textInjector(clipboard, injector, clock);
    Injection injection;
    textInjector.insert(QStringLiteral("dictated past an office program"), MarkdownFormattingMode::plain,
                        injection.callback());
    ASSERT_TRUE(waitUntil([&] { return target.text() == QStringLiteral("dictated past an office program"); }))
        << target.text().toStdString();
    result->notKept = textInjector.notKeptInLastPaste();
    result->privateFormatAskedFor = owner.hasSaid("private piece");
    clock.advance(TextInjector::kRestoreDelay);
    ASSERT_EQ(injection.outcome, PasteOutcome::Pasted);
    EXPECT_EQ(clipboardText(), test::slowOwnerText(2000)); // the text came back
}

TEST(TextInjector, AFormatOfTheOwnersOwnTooLargeToKeepDoesNotHoldUpThePasteAndIsNamedTooLarge)
{
    // A text of 2,000 bytes, and a 30 MB drawing an office program offers
    // beside it, whose transfer announces its 30 MB; the owner sends both in
    // 4 KB pieces, each as soon as it is asked for. The drawing, too large to
    // keep, is never asked for.
    PastePast plain;
    ASSERT_NO_FATAL_FAILURE(pastePast(test::slowOwnerArgs(2000, 4096, 0), &plain));
    PastePast withDrawing;
    ASSERT_NO_FATAL_FAILURE(
        pastePast(test::slowOwnerArgs(2000, 4096, 0, 30 * 1024 * 1024, 30L * 1024 * 1024), &withDrawing));

    EXPECT_TRUE(plain.notKept.isEmpty());
    EXPECT_EQ(withDrawing.notKept, (QList<ClipboardLoss>{{ClipboardKind::otherData, ClipboardLossReason::tooLarge}}));
    EXPECT_FALSE(withDrawing.privateFormatAskedFor) << "the drawing's transfer was begun";
    EXPECT_EQ(notKeptNotice(withDrawing.notKept,
                            [](const QString& key) { return localizedString(key, InterfaceLanguage::english); }),
              QStringLiteral("Inserted, but not restored to your clipboard: other data, too large to keep."));
}

TEST(TextInjector, ACopyMadeInTheAppsOwnWindowWhileTheSpeechIsRecognisedIsWhatComesBack)
{
    struct Case {
        const char* name;
        std::function<void(SystemClipboard&)> copy;
    };
    const Case cases[] = {
        {"the result card's Copy, through the app's clipboard",
         [](SystemClipboard& clipboard) {
             auto data = std::make_unique<QMimeData>();
             data->setText(QStringLiteral("copied in the app"));
             ASSERT_TRUE(clipboard.setMimeData(std::move(data)));
         }},
        {"a copy through Qt's clipboard, as a text field's",
         [](SystemClipboard&) { QGuiApplication::clipboard()->setText(QStringLiteral("copied in the app")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PasteTarget target;
        ASSERT_TRUE(target.waitUntilActive());
        ASSERT_NO_FATAL_FAILURE(ownClipboardWithXclip(QStringLiteral("UTF8_STRING"), "copied before the stop"));

        SystemClipboard clipboard;
        X11PasteInjector injector;
        test::ManualClock clock;
        TextInjector textInjector(clipboard, injector, clock);
        textInjector.keepUsersClipboard();
        ASSERT_TRUE(waitUntil([&] { return textInjector.usersClipboardKept(); }));
        ASSERT_NO_FATAL_FAILURE(c.copy(clipboard));

        Injection injection;
        textInjector.insert(QStringLiteral("dictated text"), MarkdownFormattingMode::plain, injection.callback());
        ASSERT_TRUE(waitUntil([&] { return target.text() == QStringLiteral("dictated text"); }))
            << target.text().toStdString();
        clock.advance(TextInjector::kRestoreDelay);
        EXPECT_EQ(injection.outcome, PasteOutcome::Pasted);
        EXPECT_EQ(clipboardText(), QByteArray("copied in the app"));
        EXPECT_TRUE(textInjector.notKeptInLastPaste().isEmpty());
    }
}

// At the copy's limit the paste gives up on the read under way: the read
// ends there and lets go of what it received, and the notice names what
// was really not put back, and why.
struct GivenUpCopy : ::testing::Test {
    SystemClipboard clipboard;
    test::CountingPasteInjector injector; // the keystroke reaches nothing: the text stays ours
    test::ManualClock clock;
    TextInjector textInjector{clipboard, injector, clock};
    Injection injection;

    static QString english(const QList<ClipboardLoss>& losses)
    {
        return notKeptNotice(losses,
                             [](const QString& key) { return localizedString(key, InterfaceLanguage::english); });
    }

    // The paste, started once the slow owner is sending the text, held up
    // to the limit and no further.
    void pasteAtTheLimit(test::ClipboardOwnerProcess& owner)
    {
        ASSERT_TRUE(waitUntil([&] { return owner.hasSaid("text piece"); }));
        textInjector.insert(QStringLiteral("dictated past a slow editor"), MarkdownFormattingMode::plain,
                            injection.callback());
        EXPECT_EQ(injector.posts, 0);
        clock.advance(TextInjector::kCopyLimit);
        ASSERT_EQ(injector.posts, 1) << "the paste waited past the limit";
        // The read has ended: its thread, and all it held, are gone long
        // before the owner could have sent the rest.
        EXPECT_TRUE(background::waitForThreads(5s)) << "the read went on after the paste gave up on it";
        EXPECT_FALSE(owner.hasSaid("sent"));
        // No target fetches the text: the paste is told, and the restore
        // made, at the deadline.
        clock.advance(TextInjector::kFetchDeadline - TextInjector::kFetchCheckInterval);
        EXPECT_FALSE(injection.outcome.has_value());
        clock.advance(TextInjector::kFetchCheckInterval);
        EXPECT_EQ(injection.outcome, PasteOutcome::Pasted);
        EXPECT_FALSE(textInjector.restorePending());
    }
};

TEST_F(GivenUpCopy, AnOwnerStillSendingAtTheLimitIsNamedAsTakingTooLongAndItsReadEnds)
{
    // An editor that sends its 2 MB text in 4 KB pieces 50 ms apart: 25 s,
    // answering throughout.
    test::ClipboardOwnerProcess owner(QStringLiteral("qrv-slow-clipboard-owner"),
                                      test::slowOwnerArgs(2 * 1024 * 1024, 4096, 50));
    ASSERT_TRUE(owner.ownsTheClipboard());
    textInjector.keepUsersClipboard(); // the stop
    ASSERT_NO_FATAL_FAILURE(pasteAtTheLimit(owner));

    const QList<ClipboardLoss> notKept = textInjector.notKeptInLastPaste();
    EXPECT_EQ(notKept, (QList<ClipboardLoss>{{ClipboardKind::everything, ClipboardLossReason::tookTooLong}}));
    EXPECT_EQ(english(notKept),
              QStringLiteral("Inserted, but not restored to your clipboard: everything it held. It took too long to "
                             "copy."));
    // Nothing of the user's came back: the dictated text stays.
    EXPECT_EQ(clipboardText(), QByteArray("dictated past a slow editor"));
}

TEST_F(GivenUpCopy, AnEarlierCopyPutBackInPlaceOfTheLatestIsToldAsSuch)
{
    // The user's text is copied at the stop; then they copy in a slow
    // editor, whose text is still coming at the limit.
    ASSERT_NO_FATAL_FAILURE(ownClipboardWithXclip(QStringLiteral("UTF8_STRING"), "copied before"));
    textInjector.keepUsersClipboard();
    ASSERT_TRUE(waitUntil([&] { return textInjector.usersClipboardKept(); }));
    test::ClipboardOwnerProcess owner(QStringLiteral("qrv-slow-clipboard-owner"),
                                      test::slowOwnerArgs(2 * 1024 * 1024, 4096, 50));
    ASSERT_TRUE(owner.ownsTheClipboard());
    ASSERT_NO_FATAL_FAILURE(pasteAtTheLimit(owner));

    const QList<ClipboardLoss> notKept = textInjector.notKeptInLastPaste();
    EXPECT_EQ(notKept, (QList<ClipboardLoss>{{ClipboardKind::latestCopy, ClipboardLossReason::tookTooLong}}));
    EXPECT_EQ(english(notKept), QStringLiteral("Inserted, but your latest copy was not restored to your clipboard: it "
                                               "took too long to copy. What you copied before it is back."));
    EXPECT_EQ(clipboardText(), QByteArray("copied before"));
}

TEST(TextInjector, AtTheLimitAndWhenNoPasteFollowsTheReadUnderWayIsStoppedAndNamedByWhatItsOwnerDid)
{
    struct Case {
        const char* name;
        ClipboardReadState ownerWas;
        ClipboardLossReason named;
        bool gaveItsText = false;
    };
    const Case cases[] = {
        {"an owner that has not answered", ClipboardReadState::waiting, ClipboardLossReason::notAnswered},
        {"an owner still sending", ClipboardReadState::receiving, ClipboardLossReason::tookTooLong},
        {"an owner that gave its text and has not answered for its picture", ClipboardReadState::waiting,
         ClipboardLossReason::notAnswered, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MemoryClipboard clipboard;
        clipboard.external(QStringLiteral("the user's text"));
        clipboard.holdReads = true; // the copy never arrives by itself
        clipboard.readState = c.ownerWas;
        if (c.gaveItsText) {
            clipboard.receivedText = QStringLiteral("the user's text");
            clipboard.notYetRead = {ClipboardKind::image};
        }
        test::CountingPasteInjector injector;
        test::ManualClock clock;
        TextInjector textInjector(clipboard, injector, clock);
        textInjector.keepUsersClipboard();
        Injection injection;
        textInjector.insert(QStringLiteral("dictated"), MarkdownFormattingMode::plain, injection.callback());
        clock.advance(TextInjector::kCopyLimit - 1ms);
        EXPECT_EQ(clipboard.stoppedReads, 0);
        EXPECT_EQ(injector.posts, 0);
        clock.advance(1ms);
        EXPECT_EQ(clipboard.stoppedReads, 1) << "the read went on after the paste gave up on it";
        EXPECT_EQ(injector.posts, 1);
        // What was read whole comes back; only the rest is named.
        EXPECT_EQ(textInjector.notKeptInLastPaste(),
                  (QList<ClipboardLoss>{{c.gaveItsText ? ClipboardKind::image : ClipboardKind::everything, c.named}}));
        // The stopped read's answer, should it come, changes nothing.
        clipboard.heldReads.takeFirst()();
        clock.advance(TextInjector::kRestoreDelay);
        EXPECT_EQ(injection.outcome, PasteOutcome::Pasted);
        EXPECT_EQ(clipboard.text(), c.gaveItsText ? QStringLiteral("the user's text") : QStringLiteral("dictated"));
    }

    // A dictation that ends without a paste stops the copy's read too.
    test::MemoryClipboard clipboard;
    clipboard.holdReads = true;
    test::CountingPasteInjector injector;
    test::ManualClock clock;
    TextInjector textInjector(clipboard, injector, clock);
    textInjector.keepUsersClipboard();
    textInjector.forgetUsersClipboard();
    EXPECT_EQ(clipboard.stoppedReads, 1);
    textInjector.forgetUsersClipboard(); // nothing more under way
    EXPECT_EQ(clipboard.stoppedReads, 1);
}

namespace {

// A paste over a clipboard in memory, whose target never asks for the text
// unless the test says so.
struct InMemoryPaste : ::testing::Test {
    InMemoryPaste()
    {
        clipboard.external(QStringLiteral("the user's text"));
        clipboard.fetches = 0;
    }
    test::MemoryClipboard clipboard;
    test::CountingPasteInjector injector;
    test::ManualClock clock;
    TextInjector textInjector{clipboard, injector, clock};
    Injection injection;
};

} // namespace

// Another application takes the clipboard over as soon as the dictation is
// written, before the injector looks at it again (a clipboard sync beside a
// busy app): its content is never taken for the dictation. The paste is told
// as taken over, and the newcomer stays on the clipboard.
TEST_F(InMemoryPaste, AnOwnerTakingTheClipboardAtTheWriteIsNeverTakenForTheDictation)
{
    clipboard.takenOverAtWrite = QStringLiteral("synced at once");
    textInjector.insert(QStringLiteral("dictated"), MarkdownFormattingMode::plain, injection.callback());
    ASSERT_EQ(injector.posts, 1);
    clock.advance(TextInjector::kFetchDeadline + TextInjector::kFetchCheckInterval);
    EXPECT_EQ(injection.outcome, PasteOutcome::TakenOver);
    EXPECT_EQ(clipboard.text(), QStringLiteral("synced at once"));
}

// Another application's content that lies where our freed text lay is not
// our text: the restore leaves it alone, and the paste is told taken over.
TEST_F(InMemoryPaste, ANewContentAtTheAddressOfOursIsNeverTakenForIt)
{
    textInjector.insert(QStringLiteral("dictated"), MarkdownFormattingMode::plain, injection.callback());
    ASSERT_EQ(injector.posts, 1);
    clipboard.externalInPlace(QStringLiteral("another application's text"));
    clock.advance(TextInjector::kFetchDeadline);
    EXPECT_EQ(injection.outcome, PasteOutcome::TakenOver);
    EXPECT_EQ(clipboard.text(), QStringLiteral("another application's text"));
}
