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

void TextInjector::insert(const QString& text, MarkdownFormattingMode mode, std::function<void(PasteOutcome)> done)
{
    if (text.isEmpty()) {
        done(PasteOutcome::NothingToDo);
        return;
    }
    std::shared_ptr<QMimeData> saved(snapshot(m_clipboard.mimeData()));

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

    QPointer<TextInjector> self(this);
    m_clock.runAfter(kRestoreDelay, this, [self, saved, ours, done = std::move(done)] {
        if (!self)
            return;
        if (self->m_clipboard.mimeData() == ours) {
            std::unique_ptr<QMimeData> restored(snapshot(saved.get()));
            self->m_clipboard.setMimeData(std::move(restored));
        } else {
            emit self->restoreSkipped();
        }
        done(PasteOutcome::Pasted);
    });
}

} // namespace qrv
