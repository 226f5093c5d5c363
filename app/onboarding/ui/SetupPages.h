// SPDX-License-Identifier: MIT
#pragma once

#include "onboarding/SetupStep.h"

#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

namespace qrv {

class FirstRunSetup;

// Builds the page of a step over the setup's state: the content of the
// window's right-hand side. A page is built afresh whenever the state
// changes; the key field is the window's own and is only placed on the
// key page, so typing in it is never interrupted. Main thread.
class SetupPages final {
public:
    SetupPages(FirstRunSetup& setup, QLineEdit& keyField, std::function<void()> openNotices);

    QWidget* build(SetupStep step);

private:
    QString text(const char* key) const;
    QWidget* welcomePage();
    QWidget* licensePage();
    QWidget* permissionsPage();
    QWidget* modePage();
    // The offer of the other mode: offerCloud or offerLocal.
    QWidget* offerPage(SetupStep step);
    QWidget* localModelPage();
    QWidget* localDownloadPage();
    QWidget* translationPage();
    QWidget* cloudKeyPage();
    QWidget* finishPage();

    FirstRunSetup& m_setup;
    QLineEdit& m_keyField;
    std::function<void()> m_openNotices;
};

} // namespace qrv
