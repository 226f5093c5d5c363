// SPDX-License-Identifier: MIT
#pragma once

#include "core/HotkeyAppRule.h"

#include <QList>
#include <QString>

#include <optional>

namespace qrv {

class AppSettings;
struct RunningApplication;

// The per-application hotkey rules as the settings list them: the stored rules
// (the `hotkeyAppRules` preference) merged with the applications running now,
// and the one checkbox of each application, whose meaning follows the
// activation mode. Every change goes through the preference, which stores it.
// Main thread only.
class HotkeyAppRuleCatalogue final {
public:
    explicit HotkeyAppRuleCatalogue(AppSettings& settings);

    // Marks an application of the rule list as selected (mode selectedOnly:
    // the hotkeys work there; mode allExceptSelected: they are blocked there).
    // An application not in the list changes nothing.
    void setSelected(const QString& appId, bool selected);
    // The rule for a running application, or nothing for a background one.
    std::optional<HotkeyAppRule> ruleFor(const RunningApplication& application) const;
    // Rebuilds the rule list with the running applications (in their order);
    // applications that quit stay in the list, marked not running.
    void refreshRunning(const QList<RunningApplication>& running);

    // The name the row of `rules[index]` is read by: the application's name,
    // followed by its id in parentheses when another rule of the list shows
    // the same name (one application known under several ids), so no two
    // rows read alike.
    static QString rowName(const QList<HotkeyAppRule>& rules, qsizetype index);

private:
    AppSettings& m_settings;
};

} // namespace qrv
