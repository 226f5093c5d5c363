// SPDX-License-Identifier: MIT
#pragma once

#include "utility_windows/LegalDocument.h"

#include <QUrl>

#include <functional>

namespace qrv {

class AppSettings;
class PermissionsService;
class UtilityWindowRegistry;

// Opening each auxiliary window through the registry, with the title, the
// sizes and the view that belong to its id. `onClose` runs once when the
// window closes by any means (close button, its own Close button, or
// UtilityWindowRegistry::close); a second call while it is open only brings
// it forward. Main thread only; everything passed in outlives the window.

// "help". `openFeedback` opens the feedback form; `website` is the product's
// web site (its link is shown only when set).
void presentHelpWindow(UtilityWindowRegistry& registry, PermissionsService& permissions, AppSettings& settings,
                       std::function<void()> openFeedback, std::function<void()> onClose, QUrl website = QUrl());

// "legal-<document>", in the interface language of this moment. The help
// window passes no onClose.
void presentLegalDocumentWindow(UtilityWindowRegistry& registry, AppSettings& settings, LegalDocument document,
                                std::function<void()> onClose = {});

// "permissions-onboarding". `onDone` is the Done button; the host closes
// the window there (UtilityWindowRegistry::close) when it wants to.
void presentPermissionsWindow(UtilityWindowRegistry& registry, PermissionsService& permissions,
                              AppSettings& settings, std::function<void()> onDone, std::function<void()> onClose);

// "openai-key-help"; its Close button closes it.
void presentOpenAIKeyHelpWindow(UtilityWindowRegistry& registry, AppSettings& settings,
                                std::function<void()> onClose);

} // namespace qrv
