// SPDX-License-Identifier: MIT
#pragma once

#include "onboarding/ui/SetupPage.h"

#include <QString>

class QWidget;

namespace qrv {

class FirstRunSetup;

// The pages of the on-device model: the list to choose a Whisper model from,
// and the card of the chosen model with its download, its failure and what
// to do about it (for a model the server does not have, the model offered
// instead). Each is built from the page state alone; the setup is only told
// what the user did. The download's progress bar is moved by the caller
// (object name "downloadProgress"). Main thread.
class SetupModelPages final : private SetupPage {
public:
    SetupModelPages(const SetupPageState& state, FirstRunSetup& actions);

    QWidget* localModelPage();
    QWidget* localDownloadPage();
};

} // namespace qrv
