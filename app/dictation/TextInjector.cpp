// SPDX-License-Identifier: MIT
#include "dictation/TextInjector.h"

#include "platform/Clipboard.h"
#include "platform/PasteInjector.h"
#include "processing/MarkdownClipboardWriter.h"
#include "threads/Clock.h"

#include <QMimeData>
#include <QPointer>
#include <QScopedValueRollback>

#include <algorithm>
#include <memory>
#include <utility>

namespace qrv {

TextInjector::TextInjector(Clipboard& clipboard, PasteInjector& injector, Clock& clock, QObject* parent)
    : QObject(parent), m_clipboard(clipboard), m_injector(injector), m_clock(clock)
{
    // Something copied after the copy was started (in another application
    // or in one of ours) is what the user will want back: take it again. Our
    // own text on the clipboard (a paste whose restore waits) is no one's
    // content to keep.
    m_clipboard.watchOwnerChanges(this, [this] {
        if (m_writing)
            return;
        ++m_ownerChanges;
        if ((m_reading || m_kept) && !m_pending)
            readAgain();
    });
    // The app's own copies for the user, seen before they are written.
    m_clipboard.watchWrites(this, [this](const QMimeData& copy) {
        if (!m_writing)
            appCopies(copy);
    });
}

bool TextInjector::canPaste() const
{
    return m_injector.canInject();
}

TextInjector::~TextInjector()
{
    // The user's content comes back; the paste is told to no one.
    if (m_pending)
        m_pending->report = nullptr;
    restoreNow();
    stopRead();
}

void TextInjector::keepUsersClipboard()
{
    // A restore left waiting by the previous paste goes first, so what is
    // kept is the user's content and not our last text.
    restoreNow();
    m_kept.reset();
    m_latestWhole.reset();
    m_copyDeadline = m_clock.now().addMSecs(kCopyLimit.count());
    m_copyLimitReached = false;
    const quint64 copy = ++m_copies;
    QPointer<TextInjector> self(this);
    m_clock.runAfter(kCopyLimit, this, [self, copy] {
        if (!self || copy != self->m_copies)
            return;
        self->m_copyLimitReached = true;
        self->giveUpWaitingAtTheLimit();
    });
    startRead();
}

void TextInjector::readAgain()
{
    // The limit stays the one of the copy's start.
    if (m_kept)
        m_latestWhole = std::move(m_kept);
    m_kept.reset();
    startRead();
}

void TextInjector::startRead()
{
    // The copy asked for now replaces one still being read: that one's owner
    // has gone or changed, and its read ends at once.
    stopRead();
    const quint64 read = ++m_reads;
    m_reading = read;
    QPointer<TextInjector> self(this);
    std::shared_ptr<ClipboardRead> handle = m_clipboard.readContent(this, [self, read](ClipboardCopy copy) {
        if (self)
            self->copyTaken(read, std::move(copy));
    });
    if (m_reading == read)
        m_read = std::move(handle);
}

void TextInjector::forgetUsersClipboard()
{
    // A paste called off leaves its wait behind with its context gone.
    m_waiting.removeIf([](const auto& waiting) { return !waiting.first; });
    if (!m_waiting.isEmpty())
        return;
    stopRead();
    m_kept.reset();
    m_latestWhole.reset();
}

void TextInjector::copyTaken(quint64 read, ClipboardCopy copy)
{
    if (m_reading != read)
        return; // a newer read replaced this one
    keep(std::move(copy));
}

void TextInjector::keep(ClipboardCopy copy)
{
    m_reading.reset();
    m_read.reset();
    m_latestWhole.reset();
    m_kept = std::move(copy);
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto& [context, ready] : waiting)
        if (context)
            ready();
}

ClipboardReadState TextInjector::stopRead()
{
    if (!m_reading)
        return ClipboardReadState::none;
    m_reading.reset();
    const std::shared_ptr<ClipboardRead> read = std::exchange(m_read, nullptr);
    return read ? read->stop() : ClipboardReadState::none;
}

void TextInjector::giveUpWaitingAtTheLimit()
{
    if (!m_reading || m_waiting.isEmpty() || !copyLimitPassed())
        return;
    // The read under way ends here. An owner still sending took too long;
    // one that did not answer is named so.
    const std::shared_ptr<ClipboardRead> read = m_read;
    const ClipboardLossReason reason = stopRead() == ClipboardReadState::receiving ? ClipboardLossReason::tookTooLong
                                                                                   : ClipboardLossReason::notAnswered;
    // Every kind it had read whole comes back; only the rest is named.
    if (std::optional<ClipboardCopy> received = read ? read->receivedSoFar(reason) : std::nullopt) {
        keep(std::move(*received));
        return;
    }
    // Nothing of it was read: what the user has on the clipboard now is not
    // what comes back.
    // An earlier copy read whole comes back in its place, with what it
    // lacked itself; without one (or with nothing in it) nothing does.
    const bool earlierCopyHeldSomething = m_latestWhole && !m_latestWhole->data->formats().isEmpty()
                                          && std::none_of(m_latestWhole->notKept.cbegin(),
                                                          m_latestWhole->notKept.cend(), [](const ClipboardLoss& loss) {
                                                              return loss.kind == ClipboardKind::everything;
                                                          });
    ClipboardCopy copy = earlierCopyHeldSomething ? std::move(*m_latestWhole)
                                                  : ClipboardCopy{copyOfMimeData(nullptr), {}};
    copy.notKept.append(
        ClipboardLoss{earlierCopyHeldSomething ? ClipboardKind::latestCopy : ClipboardKind::everything, reason});
    keep(std::move(copy));
}

void TextInjector::whenUsersClipboardKept(QObject* context, std::function<void()> ready)
{
    if (m_kept) {
        ready();
        return;
    }
    m_waiting.append({QPointer<QObject>(context), std::move(ready)});
    if (!m_reading)
        keepUsersClipboard();
    // The copy's own timer ends the wait at the limit; past it, at once.
    giveUpWaitingAtTheLimit();
}

bool TextInjector::copyLimitPassed() const
{
    return m_copyLimitReached || m_clock.now() >= m_copyDeadline;
}

bool TextInjector::writeToClipboard(const std::function<bool()>& write)
{
    // The clipboard tells of the change while the write is made.
    const QScopedValueRollback<bool> writing(m_writing, true);
    return write();
}

void TextInjector::insert(const QString& text, MarkdownFormattingMode mode, std::function<void(PasteOutcome)> done)
{
    insert(text, mode, std::nullopt, std::move(done));
}

void TextInjector::insert(const QString& text, MarkdownFormattingMode mode, std::optional<quint64> onlyInto,
                          std::function<void(PasteOutcome)> done)
{
    if (text.isEmpty()) {
        done(PasteOutcome::NothingToDo);
        return;
    }
    if (!m_kept) {
        whenUsersClipboardKept(this, [this, text, mode, onlyInto, done = std::move(done)] {
            insert(text, mode, onlyInto, done);
        });
        return;
    }
    ClipboardCopy saved = std::move(*m_kept);
    m_kept.reset();
    paste(text, mode, onlyInto, std::move(saved), done);
}

void TextInjector::paste(const QString& text, MarkdownFormattingMode mode, std::optional<quint64> onlyInto,
                         ClipboardCopy saved, const std::function<void(PasteOutcome)>& done)
{
    // A restore still waiting from an earlier paste goes first.
    restoreNow();
    m_notKeptInLastPaste = saved.notKept;
    const bool written = writeToClipboard([&] {
        return MarkdownClipboardWriter::write(text, mode, m_clipboard) == MarkdownClipboardWriter::WriteResult::Written;
    });
    if (!written) {
        done(PasteOutcome::Failed);
        return;
    }
    // What was written, not what the clipboard holds now: an application
    // that takes the clipboard over at once must not pass for our text.
    const QPointer<const QMimeData> ours = m_clipboard.writtenContent();

    const PasteKeystroke keystroke = onlyInto ? m_injector.postPasteInto(*onlyInto)
                                              : (m_injector.postPaste() ? PasteKeystroke::sent
                                                                        : PasteKeystroke::unavailable);
    if (keystroke == PasteKeystroke::unavailable) {
        // Nothing can be typed here: the text stays on the clipboard for the
        // user to paste by hand.
        done(PasteOutcome::CopiedInstead);
        return;
    }
    if (keystroke == PasteKeystroke::focusElsewhere) {
        // Nothing was typed: the user's content goes back, and its copy is
        // kept for the next try.
        if (!saved.data->formats().isEmpty())
            writeToClipboard([&] { return m_clipboard.setMimeData(copyOfMimeData(saved.data.get())); });
        m_kept = std::move(saved);
        done(PasteOutcome::FocusElsewhere);
        return;
    }
    // Only the window the keys went to pastes; a clipboard manager may have
    // read the text already, and reads it again whenever it likes. Its
    // fetches until now are the count the paste's fetch must raise.
    const std::optional<quint64> pastedInto = m_injector.lastPasteWindow();
    const std::optional<int> fetchesBeforePaste = m_clipboard.fetchesOfWrittenContent(pastedInto);

    m_pending = PendingRestore{std::move(saved),
                               text,
                               ours,
                               pastedInto,
                               fetchesBeforePaste,
                               m_clock.now().addMSecs(kFetchDeadline.count()),
                               nullptr,
                               std::nullopt,
                               done};
    const quint64 generation = ++m_generation;
    QPointer<TextInjector> self(this);
    m_clock.runAfter(kRestoreDelay, this, [self, generation] {
        if (self && generation == self->m_generation && self->m_pending)
            self->settleOrWait();
    });
}

bool TextInjector::ourTextFetched(const PendingRestore& pending) const
{
    const std::optional<int> fetches = m_clipboard.fetchesOfWrittenContent(pending.pastedInto);
    if (!fetches || !pending.fetchesBeforePaste)
        return true;
    return *fetches > *pending.fetchesBeforePaste;
}

void TextInjector::appCopies(const QMimeData& copy)
{
    if (!m_pending)
        return;
    // Decided on the dictation's own content, before the copy takes its
    // place: the fetches counted are still those of our text. Nothing is put
    // back over the copy.
    const PendingRestore pending = takePending();
    const PasteOutcome outcome = outcomeOfAppCopy(pending, copy.text(), holdsDictation(pending));
    if (pending.report)
        pending.report(outcome);
}

PasteOutcome TextInjector::outcomeOfAppCopy(const PendingRestore& pending, const QString& copied,
                                            bool heldDictation) const
{
    if (ourTextFetched(pending))
        return PasteOutcome::Pasted; // the target has taken the dictation
    if (!heldDictation)
        return PasteOutcome::TakenOver; // another application's content came first
    const QString dictation = pending.text.trimmed();
    if (dictation.isEmpty() || copied.trimmed() != dictation)
        return PasteOutcome::CopiedInTheApp;
    // The copy is the dictation: whatever the target fetches is our text.
    return PasteOutcome::Pasted;
}

bool TextInjector::holdsDictation(const PendingRestore& pending) const
{
    return (pending.ours && m_clipboard.mimeData() == pending.ours.data())
           || (pending.dictationCopyAt && *pending.dictationCopyAt == m_ownerChanges);
}

void TextInjector::settleOrWait()
{
    // The paste is told, and the user's content put back, once the target
    // has taken our text, once the clipboard changed hands before it asked
    // to a content that is not the dictation (what it pasted then was not
    // ours), or at the deadline when it never asks (the focus was not on a
    // text field, or it reads in a way the display does not show).
    PendingRestore& pending = *m_pending;
    const bool pastDeadline = m_clock.now() >= pending.deadline;
    if (ourTextFetched(pending) || (holdsDictation(pending) && pastDeadline)) {
        restoreNow();
        return;
    }
    if (!holdsDictation(pending) && !pending.newcomerRead) {
        if (pastDeadline) {
            restoreNow();
            return;
        }
        // A new owner: what it holds decides whether the target, asking it,
        // gets the dictation.
        readNewcomer();
        if (!m_pending)
            return;
    } else if (pending.newcomerRead && pastDeadline) {
        restoreNow();
        return;
    }
    checkAgainLater();
}

void TextInjector::readNewcomer()
{
    const quint64 change = m_ownerChanges;
    const quint64 generation = m_generation;
    auto answered = std::make_shared<bool>(false);
    QPointer<TextInjector> self(this);
    std::shared_ptr<ClipboardRead> read = m_clipboard.readContent(this, [self, generation, change,
                                                                         answered](ClipboardCopy copy) {
        *answered = true;
        if (!self || generation != self->m_generation || !self->m_pending)
            return;
        PendingRestore& pending = *self->m_pending;
        pending.newcomerRead.reset();
        if (change != self->m_ownerChanges)
            return; // changed hands again: the next look reads the newest owner
        if (self->m_clipboard.heldByThisApplication()) {
            // Copied in one of the app's own windows past its clipboard
            // writer (a text field's Copy): the user's new copy, told as the
            // app's own and never written over, whatever its text.
            const PendingRestore taken = self->takePending();
            const PasteOutcome outcome = self->outcomeOfAppCopy(taken, copy.data->text(), true);
            if (taken.report)
                taken.report(outcome);
            return;
        }
        const QString dictation = pending.text.trimmed();
        if (!dictation.isEmpty() && copy.data->text().trimmed() == dictation)
            pending.dictationCopyAt = change;
        else
            self->restoreNow(); // taken over: the newcomer's content is left alone
    });
    if (!*answered && m_pending)
        m_pending->newcomerRead = std::move(read);
}

void TextInjector::checkAgainLater()
{
    const quint64 generation = m_generation;
    QPointer<TextInjector> self(this);
    m_clock.runAfter(kFetchCheckInterval, this, [self, generation] {
        if (self && generation == self->m_generation && self->m_pending)
            self->settleOrWait();
    });
}

TextInjector::PendingRestore TextInjector::takePending()
{
    PendingRestore pending = std::move(*m_pending);
    m_pending.reset();
    if (pending.newcomerRead)
        pending.newcomerRead->stop();
    return pending;
}

void TextInjector::restoreNow()
{
    if (!m_pending)
        return;
    const PendingRestore pending = takePending();
    // Decided before the restore writes: our text taken by the target, or a
    // clipboard that held the dictation throughout (whatever the target
    // fetched was the dictation), is a paste; gone to another content before
    // the target asked, it is not.
    const bool holds = holdsDictation(pending);
    const PasteOutcome outcome = ourTextFetched(pending) || holds ? PasteOutcome::Pasted : PasteOutcome::TakenOver;
    if (!holds) {
        // Another application's content, or the user's new copy: left alone.
    } else if (pending.saved.data->formats().isEmpty() && !pending.saved.notKept.isEmpty()) {
        // Nothing of what the user had could be kept: the dictated text
        // stays rather than an empty clipboard in place of theirs (the user
        // is told what was lost).
    } else {
        writeToClipboard([&] { return m_clipboard.setMimeData(copyOfMimeData(pending.saved.data.get())); });
    }
    if (pending.report)
        pending.report(outcome);
}

} // namespace qrv

#include "moc_TextInjector.cpp"
