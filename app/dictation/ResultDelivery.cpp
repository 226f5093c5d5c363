// SPDX-License-Identifier: MIT
#include "dictation/ResultDelivery.h"

#include "core/AppSettings.h"
#include "core/Clock.h"
#include "dictation/InsertionText.h"
#include "dictation/PostProcessingChain.h"
#include "dictation/TargetActivation.h"
#include "dictation/TextInjector.h"
#include "platform/ActiveWindowTracker.h"
#include "processing/MarkdownClipboardWriter.h"

#include <QPointer>

namespace qrv {

ResultDelivery::ResultDelivery(const AppSettings& settings, Clipboard& clipboard, PasteInjector& injector,
                               ActiveWindowTracker& windows, Clock& clock, const PostProcessingChain& chain,
                               QObject* context, Hooks hooks)
    : m_settings(settings), m_clipboard(clipboard), m_windows(windows), m_clock(clock), m_chain(chain),
      m_context(context), m_hooks(std::move(hooks)),
      m_textInjector(std::make_unique<TextInjector>(clipboard, injector, clock))
{}

ResultDelivery::~ResultDelivery() = default;

bool ResultDelivery::copy(const QString& text)
{
    m_chain.logFinalMarkdownOutput(text, QStringLiteral("copy"));
    return MarkdownClipboardWriter::write(text, m_settings.markdownFormattingMode(), m_clipboard)
           == MarkdownClipboardWriter::WriteResult::Written;
}

void ResultDelivery::deliver(const Request& request, std::function<void(std::optional<LastInjection>)> done)
{
    if (request.paste && m_settings.autoPasteEnabled()) {
        paste(request, std::move(done));
        return;
    }
    if (m_settings.autoCopyResult()) {
        const bool copied = copy(request.output);
        m_hooks.setStatusMessage(m_hooks.localize(copied ? QStringLiteral("copied") : QStringLiteral("copy_failed")));
    }
    done(std::nullopt);
}

void ResultDelivery::paste(const Request& request, std::function<void(std::optional<LastInjection>)> done)
{
    if (request.target && !m_windows.isRunning(*request.target)) {
        // The application the dictation was meant for has gone: typing into
        // whatever has the focus now could land anywhere. Copy instead.
        const bool copied = copy(request.output);
        m_hooks.setStatusMessage(
            m_hooks.localize(copied ? QStringLiteral("target_gone_copied") : QStringLiteral("copy_failed")));
        done(std::nullopt);
        return;
    }
    QPointer<QObject> context(m_context);
    auto inject = [this, context, request, done]() {
        if (!context)
            return;
        m_textInjector->insert(request.output, m_settings.markdownFormattingMode(),
                               [this, context, request, done](PasteOutcome outcome) {
                                   if (!context)
                                       return;
                                   std::optional<LastInjection> record;
                                   switch (outcome) {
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
                                       m_hooks.setStatusMessage(m_hooks.localize(QStringLiteral("inserted")));
                                       break;
                                   }
                                   case PasteOutcome::CopiedInstead:
                                       m_hooks.setStatusMessage(
                                           m_hooks.localize(QStringLiteral("paste_unavailable_copied")));
                                       break;
                                   case PasteOutcome::Failed:
                                       m_hooks.setStatusMessage(m_hooks.localize(QStringLiteral("copy_failed")));
                                       break;
                                   case PasteOutcome::NothingToDo:
                                       break;
                                   }
                                   done(record);
                               });
    };
    if (request.target) {
        TargetActivation::activateThen(m_windows, m_clock, m_context, *request.target, kActivationDelay, inject);
    } else {
        inject();
    }
}

} // namespace qrv
