// SPDX-License-Identifier: MIT
#pragma once

#include "onboarding/SetupStep.h"
#include "onboarding/ui/SetupPageState.h"

#include <functional>

class QLineEdit;
class QWidget;

namespace qrv {

class FirstRunSetup;

// Builds the page of a step, the content of the window's right-hand side,
// from the state that page shows (SetupPageState::read): the window builds a
// page afresh only when that state changes, and moves its progress bars in
// place otherwise. The key field is the window's own and is only placed on
// the key page, so typing in it is never interrupted. Main thread.
class SetupPages final {
public:
    SetupPages(FirstRunSetup& setup, QLineEdit& keyField, std::function<void()> openNotices);

    // The state the page of `step` shows now.
    SetupPageState state(SetupStep step) const;
    // The page for `state`, its progress bars at the downloads' progress now.
    QWidget* build(const SetupPageState& state);
    // Moves the progress bars of a page built by `build` to the downloads'
    // progress now.
    void updateProgress(QWidget* page) const;

private:
    FirstRunSetup& m_setup;
    QLineEdit& m_keyField;
    std::function<void()> m_openNotices;
};

} // namespace qrv
