// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "core/TranscriptionState.h"
#include "dictation/DictationServices.h"
#include "dictation/LastInjection.h"
#include "platform/ApplicationWindow.h"
#include "projects/ProjectFileMarker.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QObject;

namespace qrv {

// The dictation coordinator as its parts see it: the recognition task, the
// marker-only ending and the history actions read which dictation is
// current and where its result goes, run recognition, hand results over for
// delivery, and publish what they did through the coordinator's state.
// Everything else they need (settings, the history store, the
// post-processing chain, the platform) is handed to them directly.
//
// Main thread only. Work that ends late compares the number it started with
// against dictationNumber() and leaves a newer dictation alone.
class DictationContext {
public:
    // How long a status message stays.
    enum class StatusLifetime {
        brief,        // the coordinator's usual two seconds
        untilReplaced // until the next status message (a long step under way)
    };

    virtual ~DictationContext() = default;

    // --- The dictation in progress ---------------------------------------
    // The number of the latest dictation started.
    virtual quint64 dictationNumber() const = 0;
    // A dictation records, is being recognised or is starting.
    virtual bool isDictating() const = 0;
    // The window that was in front when the hotkey was pressed, and whether
    // the result is to be pasted into it (hotkey dictations) or only copied.
    virtual std::optional<ApplicationWindow> target() const = 0;
    virtual bool injectsResult() const = 0;
    // The dictation is delivered or abandoned: no paste target any more.
    virtual void forgetTarget() = 0;
    // The dictation's events have been sent: its duration stops counting.
    virtual void endDictationTiming() = 0;
    // The recognition task recognising the current dictation hands its
    // place over (before the result is delivered): releaseTask clears the
    // slot when `task` still holds it.
    virtual void releaseTask(const QObject* task) = 0;

    // --- Recognition and the steps after it ------------------------------
    // The recognition call with its developer-log records; returns the way
    // to stop it (empty when there is nothing to stop).
    virtual CancelRequest recognize(const QString& audioPath, RecognitionLanguage language,
                                    const std::optional<QString>& prompt, const QString& label,
                                    TextCompletion done) = 0;
    // The same for a recording with markers: recognised slice by slice, the
    // rules and dictionaries applied to each slice.
    virtual CancelRequest recognizeWithMarkers(const QString& audioPath, const ProjectFileMarkers& markers,
                                               RecognitionLanguage language, const std::optional<QString>& prompt,
                                               const QString& label, TextCompletion done) = 0;

    // --- Delivery ----------------------------------------------------------
    // Pastes (hotkey dictations with automatic paste) or copies the current
    // dictation's result, the one way every result goes: the state shows
    // `result` once it is delivered, and stays idle when the user called the
    // dictation off before the paste's shortcut was sent (nothing is sent
    // then; the text stays in the history). `done` follows in either case.
    virtual void deliverResult(const QString& output, const QString& originalText, RecognitionLanguage language,
                               const ProjectFileMarkers& markers, const TranscriptionState& result,
                               std::function<void()> done) = 0;
    // Copies a text as the formatting mode says; false when the clipboard
    // did not take it.
    virtual bool copyResult(const QString& text) = 0;

    // --- Published state ---------------------------------------------------
    virtual void setState(const TranscriptionState& state) = 0;
    virtual void setErrorMessage(const std::optional<QString>& message) = 0;
    // A failure shown as the error message, with the service's words and
    // what the user can do about it.
    virtual void setFailureMessage(const ServiceFailure& failure) = 0;
    virtual void setStatusMessage(const QString& text, StatusLifetime lifetime = StatusLifetime::brief) = 0;
    // A toast of the first 60 characters.
    virtual void showToast(const QString& message) = 0;
    virtual void setAIFixing(bool value) = 0;
    virtual void setCurrentHistoryItemID(const std::optional<QUuid>& id) = 0;
};

} // namespace qrv
