// SPDX-License-Identifier: MIT
#pragma once

#include "onboarding/ui/SetupPage.h"

#include <QString>

class QWidget;

namespace qrv {

class FirstRunSetup;

// The translation page: the switch for translating on this computer and,
// while it is on, a row per translation model with its download, its failure
// and what to do about it. Built from the page state alone; the setup is only
// told what the user did. The progress bars are moved by the caller (object
// names "translationProgress.<model>"). Main thread.
class SetupTranslationPage final : private SetupPage {
public:
    SetupTranslationPage(const SetupPageState& state, FirstRunSetup& actions);

    QWidget* build();
};

} // namespace qrv
