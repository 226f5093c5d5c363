// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "dictation/LastInjection.h"
#include "platform/ApplicationWindow.h"
#include "platform/Clipboard.h"
#include "projects/ProjectFileMarker.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qrv {

class ActiveWindowTracker;
class AppSettings;
class Clock;
class PasteInjector;
class PostProcessingChain;
class TextInjector;

// The end of a dictation: the text is pasted into the application that was
// in front when the hotkey was pressed, or copied. Every result goes this
// way, a recognised dictation's and a marker-only one's alike, and whether it
// is pasted is decided here (pastes()). The copy of the user's clipboard
// that the paste puts back is taken first, from the moment the recording
// stops (keepClipboardForPaste()), so that a slow clipboard owner holds up
// nothing after the target is back. Once the copy is there the target is
// looked at again: one that has quit meanwhile gets no keystroke. Otherwise
// it is brought back (180 ms to settle, and until the window manager has
// made it active, see TargetActivation) and the paste shortcut follows at
// once, once the target is seen active right before it, and only while the
// keyboard focus is really in it as the keys are sent.
//
// The paste keeps one bound from the stop: the copy's limit
// (TextInjector::kCopyLimit) plus the target's return, which happens at
// most kMostActivations times. When the user's clipboard changed while the
// target came back, the copy is taken again and the target brought back once
// more, but only once and only within the copy's limit; after that the
// paste goes ahead with what is kept. A target that lost the focus again is
// brought back once more, too, within the same count.
//
// A target that has quit or will not come to the front, or a display that
// takes no synthetic input, gets the text copied instead of a keystroke into
// whatever has the focus, and the user is told so in a notice, wherever
// they are; so is a paste after which something of the user's clipboard
// could not be put back, and a paste whose text another content took the
// place of on the clipboard before the target asked for it (never reported
// inserted, and nothing is written over that content: the notice says the
// dictation may not have been pasted and that it is in the result and the
// history; TextInjector alone decides what the clipboard holds from its
// claim to the restore). The user can call a paste off
// until its shortcut is sent (callOff()): nothing is sent then.
class ResultDelivery final {
public:
    static constexpr std::chrono::milliseconds kActivationDelay{180};
    // How many times one paste brings the target back at most.
    static constexpr int kMostActivations = 2;

    struct Request {
        QString output;
        QString originalText; // before the AI steps, for the record of the paste
        RecognitionLanguage language = RecognitionLanguage::automatic;
        ProjectFileMarkers markers;
        std::optional<ApplicationWindow> target;
        bool paste = false; // a hotkey dictation (pasted when automatic paste is on)
    };
    struct Hooks {
        std::function<void(const QString& message)> setStatusMessage;
        std::function<QString(const QString& key)> localize;
        std::function<void(const QString& message)> showToast;
    };

    ResultDelivery(const AppSettings& settings, Clipboard& clipboard, PasteInjector& injector,
                   ActiveWindowTracker& windows, Clock& clock, const PostProcessingChain& chain, QObject* context,
                   Hooks hooks);
    ~ResultDelivery();

    // A hotkey dictation has stopped and its text will be pasted: the copy
    // of the user's clipboard is started now, while the speech is
    // recognised.
    void keepClipboardForPaste();
    // The dictation ends without a paste (cancelled, nothing recognised):
    // the copy is let go.
    void forgetClipboardCopy();
    // Whether `request` is pasted; otherwise it is copied when automatic
    // copy is on.
    bool pastes(const Request& request) const;
    // Pastes or copies the result as pastes() says, and tells the user how
    // it went. `done` gets the record of the paste, when a paste happened; it
    // is called on every way out. Returns true while a paste is under way
    // (`done` comes later), false when `done` has run already.
    bool deliver(const Request& request, std::function<void(std::optional<LastInjection>)> done);
    // The user called the result off (a cancel or a reset): a paste whose
    // shortcut is not sent yet sends none, lets go of what it waited for and
    // calls its `done` now, with no record. False when no paste is under way
    // or its shortcut was sent already; that paste ends as usual.
    bool callOff();
    // Writes the text to the clipboard as the formatting mode says; false
    // when the clipboard did not take it.
    bool copy(const QString& text);

private:
    using Done = std::function<void(std::optional<LastInjection>)>;
    // Each step checks that its paste is still the one under way.
    bool current(quint64 flight) const { return flight == m_flight && m_done; }
    void pasteOnceKept(const Request& request, int activations);
    void targetBack(const Request& request, int activations);
    void pasteIfTargetActive(const Request& request, int activations);
    void notInFront(const Request& request, int activations);
    void copyInstead(const Request& request, const QString& reason);
    void inject(const Request& request, int activations);
    void finish(std::optional<LastInjection> record);
    // A result that did not reach the target as the user expected: said in
    // the status and in a notice, which shows wherever the user is.
    void tell(const QString& message);

    const AppSettings& m_settings;
    Clipboard& m_clipboard;
    ActiveWindowTracker& m_windows;
    Clock& m_clock;
    const PostProcessingChain& m_chain;
    QObject* m_context;
    Hooks m_hooks;
    std::unique_ptr<TextInjector> m_textInjector;
    // The paste under way: its number, its `done` (empty when none is under
    // way), whether its shortcut was sent, and the context of its timers and
    // waits, which goes with it.
    quint64 m_flight = 0;
    Done m_done;
    bool m_sent = false;
    QPointer<QObject> m_flightContext;
};

} // namespace qrv
