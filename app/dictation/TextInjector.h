// SPDX-License-Identifier: MIT
#pragma once

#include "core/MarkdownFormattingMode.h"
#include "platform/Clipboard.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace qrv {

class Clock;
class PasteInjector;

// What happened to a text handed to the injector.
enum class PasteOutcome {
    Pasted,        // the paste shortcut was sent; the user's clipboard is back afterwards
    CopiedInstead, // no synthetic input here: the text was left on the clipboard
    Failed,        // the clipboard would not take the text; nothing was pasted or copied
    NothingToDo,   // empty text
    // The keyboard focus was not in the window the text was meant for:
    // nothing was sent, the user's content is back on the clipboard and its
    // copy is kept for the next paste.
    FocusElsewhere,
    // The shortcut was sent, but the clipboard changed hands before the
    // target asked for our text, to a content that is not the dictation
    // (another application's, or the user's new copy): the target pasted
    // that, or nothing. The newcomer's content is left alone; nothing is
    // written over it.
    TakenOver,
    // The shortcut was sent, but before the target was seen asking for our
    // text the app itself put another text on the clipboard for the user (a
    // Copy in one of its windows, a result copied): the target pasted that,
    // or nothing. The app's copy is left alone.
    CopiedInTheApp,
};

// Pastes a text into the focused window through the clipboard: it keeps a
// copy of what the clipboard holds (one encoding of each kind its owner
// offers, read without holding up the app, see Clipboard::readContent),
// puts the text there as the rich-paste writer says, sends the paste
// shortcut, and once the target has taken the text reports the paste done
// and puts the user's content back, but only while the clipboard still holds
// our text: something the user copied in the meantime is left alone.
//
// The copy can be started ahead of the paste (keepUsersClipboard(), when a
// dictation stops: an owner that is slow to give a large image then gives it
// while the speech is recognised), and is taken again whenever the
// clipboard's content is replaced before the paste, by another application
// or by a copy in one of this application's windows (only the injector's own
// writes are not the user's). A paste waits for the copy at most
// `kCopyLimit` from the moment the copy was started, the reads taken again
// included: an owner that keeps taking the clipboard over and answers late
// holds the paste no longer than that, and the paste then keeps the latest
// copy that was read whole (or none) and names what it could not read: the
// read under way is ended then, and what it received let go. A
// copy that lacks something the owner offered names it, with why
// (notKeptInLastPaste()); when it kept nothing at all of what there was, the
// text stays on the clipboard rather than an empty clipboard taking the
// place of the user's.
//
// Every write of the app to the clipboard passes the injector first (it
// watches the clipboard's writes, Clipboard::watchWrites): a copy the app
// makes for the user while a restore waits ends that paste at once, and the
// user's earlier content never comes back over the copy. The paste is told
// pasted when the target had fetched our text or the copy is the dictation's
// own text, as the app's copy (CopiedInTheApp) when the clipboard held the
// dictation until then, and taken over when another application had taken
// it before.
//
// From the claim to the restore the injector alone decides what the
// clipboard holds and how the paste ends (the outcome its caller tells):
// - the target fetched our text (X11 serves the clipboard lazily: the
//   application the shortcut went to asks us when it handles it, which a
//   busy one may do later than `kRestoreDelay`): pasted; the user's content
//   comes back if the clipboard still holds the dictation;
// - the clipboard changed hands before that fetch: the newcomer's content is
//   read; when it is the dictation's own text (a clipboard manager that took
//   the clipboard over with a copy of it), the target pastes the dictation
//   from it, and the paste goes on as if it were still ours; otherwise the
//   target pasted the newcomer's content or nothing: taken over
//   (PasteOutcome::TakenOver), and the newcomer's content is never written
//   over;
// - no fetch by `kFetchDeadline` after the shortcut (the focus was not on a
//   text field, or the target reads in a way the display does not show)
//   while the clipboard held the dictation throughout: whatever the target
//   fetched was the dictation: pasted, and the user's content comes back.
// A clipboard manager's fetches from us do not count as the target's: it
// reads every new content at once. Where the clipboard does not count
// fetches, the paste is reported done at `kRestoreDelay`.
//
// A restore still waiting is made at once when the next text is inserted,
// a new copy is started or the injector is destroyed, so the user's content
// is never lost; the paste waiting with it is told then as it stands (taken
// over when another application took the clipboard before any fetch, done
// otherwise), except when the injector goes: then it is told to no one.
class TextInjector final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextInjector)
public:
    static constexpr std::chrono::milliseconds kRestoreDelay{500};
    // How long a paste waits for the copy of the user's clipboard, counted
    // from the start of the copy (the stop of a dictation).
    static constexpr std::chrono::milliseconds kCopyLimit{15000};
    // How long after the shortcut a paste waits for the target to fetch the
    // text.
    static constexpr std::chrono::milliseconds kFetchDeadline{5000};
    // How often a restore waiting for the fetch looks again.
    static constexpr std::chrono::milliseconds kFetchCheckInterval{50};

    TextInjector(Clipboard& clipboard, PasteInjector& injector, Clock& clock, QObject* parent = nullptr);
    ~TextInjector() override;

    // Starts a copy of the user's clipboard for the next paste (a copy
    // under way or kept is taken again), with `kCopyLimit` from now: a timer
    // of its own, which nothing restarts until the next copy is started,
    // ends the wait then.
    void keepUsersClipboard();
    // No paste will follow: the copy is let go (a read of one is ended), and
    // owner changes no longer start new reads. A paste waiting for the copy
    // keeps it.
    void forgetUsersClipboard();
    // Whether a copy of the user's clipboard is kept and up to date.
    bool usersClipboardKept() const { return m_kept.has_value(); }
    // Runs `ready` on the main thread, unless `context` is gone by then,
    // once the copy of the user's clipboard is kept (at once when it is;
    // one is started when none is under way), or once `kCopyLimit` has
    // passed since the copy was started.
    void whenUsersClipboardKept(QObject* context, std::function<void()> ready);
    // Whether `kCopyLimit` has passed since the copy was started: a copy
    // taken again now is no longer waited for.
    bool copyLimitPassed() const;

    // Pastes `text` with the kept copy of the user's clipboard (waiting for
    // it, or making one, when there is none yet).
    void insert(const QString& text, MarkdownFormattingMode mode, std::function<void(PasteOutcome)> done);
    // The same, with the shortcut sent only while the keyboard focus is in
    // the top-level window `onlyInto` (FocusElsewhere otherwise).
    void insert(const QString& text, MarkdownFormattingMode mode, std::optional<quint64> onlyInto,
                std::function<void(PasteOutcome)> done);

    // The kinds of the user's clipboard the last paste could not keep, and
    // why; read in the `done` of insert().
    const QList<ClipboardLoss>& notKeptInLastPaste() const { return m_notKeptInLastPaste; }

    // Whether synthetic input can be sent on this display.
    bool canPaste() const;

    // Whether the user's content is still waiting to be put back (and the
    // paste to be told).
    bool restorePending() const { return m_pending.has_value(); }

private:
    struct PendingRestore {
        ClipboardCopy saved;
        QString text;                      // the dictation as plain text
        QPointer<const QMimeData> ours;    // null once the clipboard let it go
        std::optional<quint64> pastedInto; // the window that had the focus at the shortcut
        std::optional<int> fetchesBeforePaste;
        QDateTime deadline; // kFetchDeadline after the shortcut
        // The clipboard changed hands before the target asked: the read of
        // the newcomer's content under way, and, once it was found to be
        // the dictation's own text, the owner change it came with.
        std::shared_ptr<ClipboardRead> newcomerRead;
        std::optional<quint64> dictationCopyAt;
        // The paste's `done`, told once the outcome is known (empty when
        // no one waits for it any more).
        std::function<void(PasteOutcome)> report;
    };

    void paste(const QString& text, MarkdownFormattingMode mode, std::optional<quint64> onlyInto, ClipboardCopy saved,
               const std::function<void(PasteOutcome)>& done);
    void readAgain();
    void startRead();
    void copyTaken(quint64 read, ClipboardCopy copy);
    void keep(ClipboardCopy copy);
    void giveUpWaitingAtTheLimit();
    // Ends the read under way, if any, and says what its owner was doing.
    ClipboardReadState stopRead();
    bool writeToClipboard(const std::function<bool()>& write);
    bool ourTextFetched(const PendingRestore& pending) const;
    // Whether the clipboard holds the dictation: our own content, or a
    // copy of its text another application took it over with.
    bool holdsDictation(const PendingRestore& pending) const;
    // The app is about to write `copy` to the clipboard for the user.
    void appCopies(const QMimeData& copy);
    // What a paste whose restore waits comes to when the app copies `copied`
    // for the user: `heldDictation` says whether the clipboard held the
    // dictation up to that copy. Nothing is put back over the copy.
    PasteOutcome outcomeOfAppCopy(const PendingRestore& pending, const QString& copied, bool heldDictation) const;
    void readNewcomer();
    void settleOrWait();
    void checkAgainLater();
    // Ends the paste waiting for its restore (its newcomer's read too) and
    // hands it over to be told.
    PendingRestore takePending();
    void restoreNow();

    Clipboard& m_clipboard;
    PasteInjector& m_injector;
    Clock& m_clock;
    std::optional<PendingRestore> m_pending;
    // The copy of the user's clipboard for the next paste: being read (the
    // read's number), or kept.
    std::optional<quint64> m_reading;
    std::shared_ptr<ClipboardRead> m_read; // the read of it under way
    std::optional<ClipboardCopy> m_kept;
    // While a copy is taken again: the last one read whole, kept should the
    // new read not end within the limit.
    std::optional<ClipboardCopy> m_latestWhole;
    QDateTime m_copyDeadline; // kCopyLimit after the copy was started
    // Set by the copy's own timer when kCopyLimit has run out (a system timer
    // may run a little before the deadline as the wall clock tells it).
    bool m_copyLimitReached = false;
    quint64 m_copies = 0; // tells the timer of the current copy from older ones
    // Set while the injector writes the clipboard itself: that change is no
    // content of the user's.
    bool m_writing = false;
    // Counts the changes of the clipboard's owner not made by the injector.
    quint64 m_ownerChanges = 0;
    quint64 m_reads = 0;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
    QList<ClipboardLoss> m_notKeptInLastPaste;
    // Tells the timers of a finished paste from those of the current one.
    quint64 m_generation = 0;
};

} // namespace qrv
