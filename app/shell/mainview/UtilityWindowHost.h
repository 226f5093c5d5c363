// SPDX-License-Identifier: MIT
#pragma once

#include "history/TranscriptionHistoryItem.h"
#include "shell/AppWindow.h"

#include <functional>

namespace qrv {

// The app's auxiliary windows and its feedback form, as the main window
// opens and closes them.
// Main thread only.
class UtilityWindowHost {
public:
    virtual ~UtilityWindowHost() = default;

    // Shows the window under `id` (or brings an open one forward); `onClose`
    // runs when it closes by any means, possibly after the caller is gone.
    virtual void present(AppWindow id, std::function<void()> onClose) = 0;
    // The permissions sheet, whose Done button runs `onDone` (the window
    // stays until it is closed); `onClose` as above.
    virtual void presentPermissions(std::function<void()> onDone, std::function<void()> onClose) = 0;
    // Closes the window under `id` if it is open (its onClose runs).
    virtual void close(AppWindow id) = 0;
    // The feedback form, preset to a report about this recognition.
    virtual void openRecognitionFeedback(const TranscriptionHistoryItem& item) = 0;
    virtual void closeFeedback() = 0;

protected:
    UtilityWindowHost() = default;
    UtilityWindowHost(const UtilityWindowHost&) = default;
    UtilityWindowHost& operator=(const UtilityWindowHost&) = default;
};

} // namespace qrv
