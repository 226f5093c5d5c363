// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

namespace qrv {

class AppSettings;

// The one answer to "is setup done?" and the one gate in front of the
// windows that need it: a window asked for before setup is done opens the
// setup window instead. Setup counts as done when the stored
// "setupCompletedVersion" is 1 or more (absent reads 0); it is read from the
// settings file at every call, nothing caches it. Main thread only.
class SetupGate final {
public:
    static inline const QString kSetupCompletedVersionKey = QStringLiteral("setupCompletedVersion");

    // `showSetup` opens the setup window.
    explicit SetupGate(std::function<void()> showSetup);

    bool isSetupDone() const;
    // Runs `show` when setup is done; otherwise opens the setup window
    // instead. True when `show` ran.
    bool showUnlessSetupPending(const std::function<void()>& show) const;
    void showSetup() const;

    // Records setup as finished, and the permissions onboarding as seen (the
    // setup's last step).
    static void markSetupDone(AppSettings& settings);

private:
    std::function<void()> m_showSetup;
};

} // namespace qrv
