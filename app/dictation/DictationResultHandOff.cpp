// SPDX-License-Identifier: MIT
#include "dictation/DictationResultHandOff.h"

#include "dictation/PendingPress.h"

#include <QPointer>

#include <utility>

namespace qrv {

DictationResultHandOff::DictationResultHandOff(const AppSettings& settings, Clipboard& clipboard,
                                               PasteInjector& injector, ActiveWindowTracker& windows, Clock& clock,
                                               const PostProcessingChain& chain, PendingPress& pending,
                                               ResultDelivery::Hooks hooks, QObject* parent)
    : QObject(parent), m_pending(pending),
      m_delivery(std::make_unique<ResultDelivery>(settings, clipboard, injector, windows, clock, chain, this,
                                                  std::move(hooks)))
{}

DictationResultHandOff::~DictationResultHandOff() = default;

bool DictationResultHandOff::deliver(const ResultDelivery::Request& request, std::function<void(Ending)> ended,
                                     std::function<void()> done)
{
    QPointer<DictationResultHandOff> self(this);
    m_inFlight = true;
    m_resetAfterDelivery = false;
    // A hotkey press from now until the paste is done is kept for its end.
    m_pending.setPasteUnderWay(true);
    return m_delivery->deliver(request, [self, ended = std::move(ended),
                                         done = std::move(done)](std::optional<LastInjection> record) {
        if (!self)
            return;
        self->m_inFlight = false;
        const bool endedByUser = std::exchange(self->m_resetAfterDelivery, false);
        const bool pasted = record.has_value();
        if (record)
            self->m_lastInjection = std::move(record);
        ended(Ending{endedByUser, pasted});
        done();
        if (self)
            self->m_pending.setPasteUnderWay(false);
    });
}

bool DictationResultHandOff::callOff()
{
    // A paste whose shortcut is not sent yet sends none and ends now, idle;
    // one whose shortcut was sent runs to its end (the user's clipboard
    // comes back) and the state turns idle then. Either way the text stays
    // in the history.
    m_resetAfterDelivery = true;
    return m_delivery->callOff();
}

} // namespace qrv

#include "moc_DictationResultHandOff.cpp"
