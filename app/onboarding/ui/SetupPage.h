// SPDX-License-Identifier: MIT
#pragma once

#include "onboarding/ui/SetupPageState.h"

#include <QString>

namespace qrv {

class FirstRunSetup;

// What every page of the setup window is built from: the state it shows,
// the setup it tells what the user did, and its texts, looked up in the
// interface language of that state. Main thread.
class SetupPage {
protected:
    SetupPage(const SetupPageState& state, FirstRunSetup& actions) : m_state(state), m_actions(actions) {}

    // The text of `key` in the page's interface language.
    QString text(const char* key) const;

    const SetupPageState& m_state;
    FirstRunSetup& m_actions;
};

} // namespace qrv
