// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "dictation/LastInjection.h"
#include "platform/ApplicationWindow.h"
#include "platform/Clipboard.h"
#include "projects/ProjectFileMarker.h"

#include <QObject>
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
// in front when the hotkey was pressed, or copied. The copy of the user's
// clipboard that the paste puts back is taken first, from the moment the
// recording stops (keepClipboardForPaste()), so that a slow clipboard owner
// holds up nothing after the target is back. Then the target is brought
// back (180 ms to settle, and until the window manager has made it active,
// see TargetActivation) and the paste shortcut follows at once, once the
// target is seen active; a target that lost the focus again is brought back
// once more. A target that has quit or will not come to the front, or a
// display that takes no synthetic input, gets the text copied instead of a
// keystroke into whatever has the focus, and the user is told so; so is a
// paste after which something of the user's clipboard could not be put
// back.
class ResultDelivery final {
public:
    static constexpr std::chrono::milliseconds kActivationDelay{180};

    struct Request {
        QString output;
        QString originalText; // before the AI steps, for the record of the paste
        RecognitionLanguage language = RecognitionLanguage::automatic;
        ProjectFileMarkers markers;
        std::optional<ApplicationWindow> target;
        bool paste = false; // a hotkey dictation with automatic paste on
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
    // `done` gets the record of the paste, when a paste happened.
    void deliver(const Request& request, std::function<void(std::optional<LastInjection>)> done);
    // Writes the text to the clipboard as the formatting mode says; false
    // when the clipboard did not take it.
    bool copy(const QString& text);

    // What a paste says when it could not keep `losses` of the user's
    // clipboard, each kind with its reason, in the words `localize` gives.
    static QString notKeptNotice(const QList<ClipboardLoss>& losses,
                                 const std::function<QString(const QString& key)>& localize);

    // The injector every paste of this dictation engine goes through.
    TextInjector& textInjector() { return *m_textInjector; }

private:
    using Done = std::function<void(std::optional<LastInjection>)>;
    void paste(const Request& request, Done done);
    void pasteOnceKept(const Request& request, Done done, int activations);
    void copyInstead(const Request& request, const QString& reason, const Done& done);
    void inject(const Request& request, Done done);

    const AppSettings& m_settings;
    Clipboard& m_clipboard;
    ActiveWindowTracker& m_windows;
    Clock& m_clock;
    const PostProcessingChain& m_chain;
    QObject* m_context;
    Hooks m_hooks;
    std::unique_ptr<TextInjector> m_textInjector;
};

} // namespace qrv
