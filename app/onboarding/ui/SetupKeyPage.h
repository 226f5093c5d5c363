// SPDX-License-Identifier: MIT
#pragma once

#include "onboarding/ui/SetupPage.h"

#include <QString>

class QLineEdit;
class QWidget;

namespace qrv {

class FirstRunSetup;

// The key page: the links to where OpenAI keys are made (with the address to
// copy when no browser opened one), the key field, the check's spinner, the
// delete button and the check's verdict. Built from the page state alone; the
// setup is only told what the user did. The key field is the window's own:
// the page places it and styles it, the window keeps its text. Main thread.
class SetupKeyPage final : private SetupPage {
public:
    SetupKeyPage(const SetupPageState& state, FirstRunSetup& actions, QLineEdit& keyField);

    QWidget* build();

private:
    QLineEdit& m_keyField;
};

} // namespace qrv
