// SPDX-License-Identifier: MIT
#pragma once

#include "history/TranscriptionHistoryItem.h"

#include <QString>

#include <functional>

namespace qrv {

// The app's registry of utility windows and its feedback form, as the main
// window opens and closes them; windows are known by their UtilityWindowId.
// Main thread only.
class UtilityWindowHost {
public:
    virtual ~UtilityWindowHost() = default;

    // Shows the window under `id` (or brings an open one forward); `onClose`
    // runs when it closes by any means, possibly after the caller is gone.
    virtual void present(const QString& id, std::function<void()> onClose) = 0;
    // The permissions window, whose Done button runs `onDone` (the window
    // stays until it is closed by id); `onClose` as above.
    virtual void presentPermissions(std::function<void()> onDone, std::function<void()> onClose) = 0;
    // Closes the window under `id` if it is open (its onClose runs).
    virtual void close(const QString& id) = 0;
    // The feedback form, preset to a report about this recognition.
    virtual void openRecognitionFeedback(const TranscriptionHistoryItem& item) = 0;
    virtual void closeFeedback() = 0;

protected:
    UtilityWindowHost() = default;
    UtilityWindowHost(const UtilityWindowHost&) = default;
    UtilityWindowHost& operator=(const UtilityWindowHost&) = default;
};

} // namespace qrv
