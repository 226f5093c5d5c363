// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/LastInjection.h"
#include "dictation/ResultDelivery.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace qrv {

class PendingPress;

// Hands a dictation's result to its paste or copy (ResultDelivery) and
// follows it to its end: a press taken meanwhile is kept by PendingPress
// until the paste is done, the record of the last paste is kept for the
// views, and the user may call the result off while it is under way.
//
// Main thread only. The pending press outlives the hand-off.
class DictationResultHandOff final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DictationResultHandOff)
public:
    // How a delivery ended: whether the user ended the dictation while it
    // was under way, and whether a paste happened (a record was kept).
    struct Ending {
        bool endedByUser = false;
        bool pasted = false;
    };

    DictationResultHandOff(const AppSettings& settings, Clipboard& clipboard, PasteInjector& injector,
                           ActiveWindowTracker& windows, Clock& clock, const PostProcessingChain& chain,
                           PendingPress& pending, ResultDelivery::Hooks hooks, QObject* parent = nullptr);
    ~DictationResultHandOff() override;

    // Delivers the request. `ended` is told how it ended (with the record of
    // the paste kept already), then `done` runs, then a press kept during
    // the paste is let go. Returns true while a paste is under way.
    bool deliver(const ResultDelivery::Request& request, std::function<void(Ending)> ended, std::function<void()> done);
    // A result is being delivered.
    bool isInFlight() const { return m_inFlight; }
    // The user ends the dictation while its result is delivered: a paste
    // whose shortcut is not sent yet sends none and ends now; one whose
    // shortcut was sent runs to its end. Either way its ending says
    // endedByUser. False when the paste runs on.
    bool callOff();

    const std::optional<LastInjection>& lastInjection() const { return m_lastInjection; }

    bool copy(const QString& text) { return m_delivery->copy(text); }
    void keepClipboardForPaste() { m_delivery->keepClipboardForPaste(); }
    void forgetClipboardCopy() { m_delivery->forgetClipboardCopy(); }

private:
    PendingPress& m_pending;
    std::unique_ptr<ResultDelivery> m_delivery;
    std::optional<LastInjection> m_lastInjection;
    // A result is being delivered; the user ended the dictation meanwhile
    // (the state turns idle when the delivery ends, at once when it was
    // called off before its shortcut).
    bool m_inFlight = false;
    bool m_resetAfterDelivery = false;
};

} // namespace qrv
