// SPDX-License-Identifier: MIT
#include "dictation/ResultDelivery.h"

#include "core/AppSettings.h"
#include "dictation/InsertionText.h"
#include "dictation/NotKeptNotice.h"
#include "dictation/PostProcessingChain.h"
#include "dictation/TargetActivation.h"
#include "dictation/TextInjector.h"
#include "platform/ActiveWindowTracker.h"
#include "processing/MarkdownClipboardWriter.h"
#include "threads/Clock.h"

#include <QPointer>

#include <utility>

namespace qrv {

ResultDelivery::ResultDelivery(const AppSettings& settings, Clipboard& clipboard, PasteInjector& injector,
                               ActiveWindowTracker& windows, Clock& clock, const PostProcessingChain& chain,
                               QObject* context, Hooks hooks)
    : m_settings(settings), m_clipboard(clipboard), m_windows(windows), m_clock(clock), m_chain(chain),
      m_context(context), m_hooks(std::move(hooks)),
      m_textInjector(std::make_unique<TextInjector>(clipboard, injector, clock))
{}

ResultDelivery::~ResultDelivery()
{
    delete m_flightContext;
}

bool ResultDelivery::copy(const QString& text)
{
    m_chain.logFinalMarkdownOutput(text, QStringLiteral("copy"));
    // A paste waiting for its restore never puts anything back over it: the
    // injector sees the write first.
    return MarkdownClipboardWriter::write(text, m_settings.markdownFormattingMode(), m_clipboard)
           == MarkdownClipboardWriter::WriteResult::Written;
}

bool ResultDelivery::pastes(const Request& request) const
{
    return request.paste && m_settings.autoPasteEnabled();
}

bool ResultDelivery::deliver(const Request& request, std::function<void(std::optional<LastInjection>)> done)
{
    if (!pastes(request)) {
        m_textInjector->forgetUsersClipboard();
        if (m_settings.autoCopyResult()) {
            const bool copied = copy(request.output);
            m_hooks.setStatusMessage(
                m_hooks.localize(copied ? QStringLiteral("copied") : QStringLiteral("copy_failed")));
        }
        done(std::nullopt);
        return false;
    }
    // One paste at a time: steps an older one left behind go with their
    // context.
    if (m_flightContext)
        m_flightContext->deleteLater();
    ++m_flight;
    m_done = std::move(done);
    m_sent = false;
    m_flightContext = new QObject(m_context);
    if (request.target && !m_windows.isRunning(*request.target)) {
        // The application the dictation was meant for has gone: typing into
        // whatever has the focus now could land anywhere. Copy instead.
        copyInstead(request, QStringLiteral("target_gone_copied"));
        return false;
    }
    pasteOnceKept(request, 0);
    return m_done != nullptr;
}

bool ResultDelivery::callOff()
{
    if (!m_done || m_sent)
        return false;
    // Its timers and waits go with it, so the target is asked for no more.
    delete m_flightContext;
    m_textInjector->forgetUsersClipboard();
    finish(std::nullopt);
    return true;
}

void ResultDelivery::finish(std::optional<LastInjection> record)
{
    const Done done = std::exchange(m_done, nullptr);
    m_sent = false;
    // This may run inside one of its timers: the context goes afterwards.
    if (m_flightContext)
        m_flightContext->deleteLater();
    m_flightContext = nullptr;
    done(record);
}

void ResultDelivery::keepClipboardForPaste()
{
    if (m_settings.autoPasteEnabled())
        m_textInjector->keepUsersClipboard();
}

void ResultDelivery::forgetClipboardCopy()
{
    m_textInjector->forgetUsersClipboard();
}

void ResultDelivery::tell(const QString& message)
{
    m_hooks.setStatusMessage(message);
    if (m_hooks.showToast)
        m_hooks.showToast(message);
}

void ResultDelivery::copyInstead(const Request& request, const QString& reason)
{
    m_textInjector->forgetUsersClipboard();
    const bool copied = copy(request.output);
    tell(m_hooks.localize(copied ? reason : QStringLiteral("copy_failed")));
    finish(std::nullopt);
}

void ResultDelivery::pasteOnceKept(const Request& request, int activations)
{
    const quint64 flight = m_flight;
    m_textInjector->whenUsersClipboardKept(m_flightContext, [this, flight, request, activations] {
        if (!current(flight))
            return;
        // The copy may have taken seconds: the target may have quit meanwhile.
        if (request.target && !m_windows.isRunning(*request.target)) {
            copyInstead(request, QStringLiteral("target_gone_copied"));
            return;
        }
        if (!request.target) {
            inject(request, activations);
            return;
        }
        TargetActivation::activateThen(m_windows, m_clock, m_flightContext, *request.target, kActivationDelay,
                                       [this, flight, request, activations] {
                                           if (current(flight))
                                               targetBack(request, activations + 1);
                                       });
    });
}

void ResultDelivery::targetBack(const Request& request, int activations)
{
    if (!m_textInjector->usersClipboardKept()) {
        // The user copied something while the target came back: that is
        // what should come back after the paste. Once, and within the
        // copy's limit, the copy is taken again and the target brought back
        // after it; past that the paste goes ahead with what is kept (the
        // copy read whole last, or what the read under way gives within the
        // limit), with no new round.
        if (activations < kMostActivations && !m_textInjector->copyLimitPassed()) {
            pasteOnceKept(request, activations);
            return;
        }
        const quint64 flight = m_flight;
        m_textInjector->whenUsersClipboardKept(m_flightContext, [this, flight, request, activations] {
            if (current(flight))
                pasteIfTargetActive(request, activations);
        });
        return;
    }
    pasteIfTargetActive(request, activations);
}

void ResultDelivery::pasteIfTargetActive(const Request& request, int activations)
{
    if (!m_windows.isRunning(*request.target)) {
        copyInstead(request, QStringLiteral("target_gone_copied"));
        return;
    }
    // The shortcut goes to whatever has the focus: make sure it is still the
    // target (the user may have clicked elsewhere, or one of our own windows
    // opened).
    if (!m_windows.isActive(*request.target)) {
        notInFront(request, activations);
        return;
    }
    inject(request, activations);
}

void ResultDelivery::notInFront(const Request& request, int activations)
{
    if (activations < kMostActivations)
        pasteOnceKept(request, activations);
    else
        copyInstead(request, QStringLiteral("target_not_active_copied"));
}

void ResultDelivery::inject(const Request& request, int activations)
{
    const quint64 flight = m_flight;
    if (!m_textInjector->usersClipboardKept()) {
        // The shortcut follows the checks at once: the copy is there first.
        m_textInjector->whenUsersClipboardKept(m_flightContext, [this, flight, request, activations] {
            if (current(flight))
                request.target ? pasteIfTargetActive(request, activations) : inject(request, activations);
        });
        return;
    }
    // From here the shortcut is sent (or the paste ends) before the event
    // loop runs again: the paste can no longer be called off.
    m_sent = true;
    const std::optional<quint64> onlyInto = request.target ? std::optional<quint64>(request.target->windowId)
                                                           : std::nullopt;
    m_textInjector->insert(request.output, m_settings.markdownFormattingMode(), onlyInto,
                           [this, flight, request, activations](PasteOutcome outcome) {
                               if (!current(flight))
                                   return;
                               std::optional<LastInjection> record;
                               switch (outcome) {
                               case PasteOutcome::FocusElsewhere:
                                   // The keyboard was not in the target as the keys were sent
                                   // (the window manager names the active window a little after
                                   // the focus moved): nothing was typed.
                                   m_sent = false;
                                   notInFront(request, activations);
                                   return;
                               case PasteOutcome::Pasted: {
                                   const QDateTime now = m_clock.now();
                                   record = LastInjection{request.originalText,
                                                          request.output,
                                                          int(InsertionText::characterCount(request.output)),
                                                          now,
                                                          now,
                                                          request.target && !request.target->appId.isEmpty()
                                                              ? std::optional<QString>(request.target->appId)
                                                              : std::nullopt,
                                                          request.language,
                                                          request.markers};
                                   if (m_textInjector->notKeptInLastPaste().isEmpty())
                                       m_hooks.setStatusMessage(m_hooks.localize(QStringLiteral("inserted")));
                                   else
                                       tell(notKeptNotice(m_textInjector->notKeptInLastPaste(), m_hooks.localize));
                                   break;
                               }
                               case PasteOutcome::TakenOver:
                                   // What the target pasted was not the dictation: it is
                                   // never reported inserted, and what now holds the
                                   // clipboard is left alone. The text stays in the result
                                   // and the history, where the notice sends the user.
                                   tell(m_hooks.localize(QStringLiteral("paste_taken_over")));
                                   break;
                               case PasteOutcome::CopiedInTheApp:
                                   // A copy made in the app (by the user, or of a result
                                   // for them) took the dictation's place before the
                                   // target asked: it stays on the clipboard.
                                   tell(m_hooks.localize(QStringLiteral("paste_replaced_by_app_copy")));
                                   break;
                               case PasteOutcome::CopiedInstead:
                                   tell(m_hooks.localize(QStringLiteral("paste_unavailable_copied")));
                                   break;
                               case PasteOutcome::Failed:
                                   tell(m_hooks.localize(QStringLiteral("copy_failed")));
                                   break;
                               case PasteOutcome::NothingToDo:
                                   break;
                               }
                               finish(record);
                           });
}

} // namespace qrv
