// SPDX-License-Identifier: MIT
#pragma once

#include "onboarding/ui/SetupPage.h"

#include <QString>

#include <functional>

class QWidget;

namespace qrv {

class FirstRunSetup;

// The pages that tell and ask, without downloads or the key: the welcome
// with the language choice, the agreement, the permissions, the mode, the
// offer of the other engine and the finish. Each is built from the page
// state alone; the setup is only told what the user did. Main thread.
class SetupIntroPages final : private SetupPage {
public:
    SetupIntroPages(const SetupPageState& state, FirstRunSetup& actions, std::function<void()> openNotices);

    QWidget* welcomePage();
    QWidget* licensePage();
    QWidget* permissionsPage();
    QWidget* modePage();
    // The offer of the other mode: offerCloud or offerLocal.
    QWidget* offerPage();
    QWidget* finishPage();

private:
    std::function<void()> m_openNotices;
};

} // namespace qrv
