// SPDX-License-Identifier: MIT
#include "dictation/TextInjector.h"

#include "core/Clock.h"
#include "platform/Clipboard.h"
#include "platform/PasteInjector.h"
#include "processing/MarkdownClipboardWriter.h"

#include <QMimeData>
#include <QPointer>

#include <memory>

namespace qrv {

TextInjector::TextInjector(Clipboard& clipboard, PasteInjector& injector, Clock& clock, QObject* parent)
    : QObject(parent), m_clipboard(clipboard), m_injector(injector), m_clock(clock)
{}

bool TextInjector::canPaste() const
{
    return m_injector.canInject();
}

QMimeData* TextInjector::snapshot(const QMimeData* data)
{
    auto* copy = new QMimeData;
    if (!data)
        return copy;
    for (const QString& format : data->formats()) {
        const QByteArray bytes = data->data(format);
        if (!bytes.isNull())
            copy->setData(format, bytes);
    }
    return copy;
}

TextInjector::~TextInjector()
{
    restoreNow();
}

void TextInjector::insert(const QString& text, MarkdownFormattingMode mode, std::function<void(PasteOutcome)> done)
{
    if (text.isEmpty()) {
        done(PasteOutcome::NothingToDo);
        return;
    }
    // The previous paste's restore first, so what is kept now is the user's
    // content and not our last text.
    restoreNow();
    // The copy of the user's content never holds up the app: an owner that
    // answers slowly or never (a hung application) gets one bound in all,
    // and the paste goes on with what it gave.
    QPointer<TextInjector> self(this);
    m_clipboard.readContent(kSnapshotBudget, this,
                            [self, text, mode, done = std::move(done)](std::unique_ptr<QMimeData> saved) {
                                if (self)
                                    self->paste(text, mode, std::shared_ptr<QMimeData>(std::move(saved)), done);
                            });
}

void TextInjector::paste(const QString& text, MarkdownFormattingMode mode, std::shared_ptr<QMimeData> saved,
                         const std::function<void(PasteOutcome)>& done)
{
    // A restore left waiting by an earlier paste (made while the copy was
    // being read) goes first.
    restoreNow();
    if (MarkdownClipboardWriter::write(text, mode, m_clipboard) != MarkdownClipboardWriter::WriteResult::Written) {
        done(PasteOutcome::Failed);
        return;
    }
    const QMimeData* ours = m_clipboard.mimeData();

    if (!m_injector.postPaste()) {
        // Nothing can be typed here: the text stays on the clipboard for the
        // user to paste by hand.
        done(PasteOutcome::CopiedInstead);
        return;
    }
    // Only the window the keys went to pastes; a clipboard manager may have
    // read the text already, and reads it again whenever it likes. Its
    // fetches until now are the count the paste's fetch must raise.
    const std::optional<quint64> pastedInto = m_injector.lastPasteWindow();
    const std::optional<int> fetchesBeforePaste = m_clipboard.fetchesOfWrittenContent(pastedInto);

    m_pending = PendingRestore{std::move(saved), ours, pastedInto, fetchesBeforePaste,
                               m_clock.now().addMSecs(kFetchDeadline.count())};
    const quint64 generation = ++m_generation;
    QPointer<TextInjector> self(this);
    m_clock.runAfter(kRestoreDelay, this, [self, generation, done] {
        if (!self)
            return;
        if (generation == self->m_generation && self->m_pending) {
            if (self->ourTextFetched())
                self->restoreNow();
            else
                self->checkAgainLater();
        }
        done(PasteOutcome::Pasted);
    });
}

bool TextInjector::ourTextFetched() const
{
    const std::optional<int> fetches = m_clipboard.fetchesOfWrittenContent(m_pending->pastedInto);
    if (!fetches || !m_pending->fetchesBeforePaste)
        return true;
    return *fetches > *m_pending->fetchesBeforePaste;
}

void TextInjector::checkAgainLater()
{
    const quint64 generation = m_generation;
    QPointer<TextInjector> self(this);
    m_clock.runAfter(kFetchCheckInterval, this, [self, generation] {
        if (!self || generation != self->m_generation || !self->m_pending)
            return;
        // Our text gone from the clipboard ends the wait as well: restoreNow
        // then leaves the new content alone.
        if (self->ourTextFetched() || self->m_clipboard.mimeData() != self->m_pending->ours
            || self->m_clock.now() >= self->m_pending->deadline)
            self->restoreNow();
        else
            self->checkAgainLater();
    });
}

void TextInjector::restoreNow()
{
    if (!m_pending)
        return;
    const PendingRestore pending = std::move(*m_pending);
    m_pending.reset();
    if (m_clipboard.mimeData() == pending.ours) {
        std::unique_ptr<QMimeData> restored(snapshot(pending.saved.get()));
        m_clipboard.setMimeData(std::move(restored));
    } else {
        emit restoreSkipped();
    }
}

} // namespace qrv

#include "moc_TextInjector.cpp"
