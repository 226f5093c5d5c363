// SPDX-License-Identifier: MIT
#pragma once

#include "core/HotkeyAppActivationMode.h"
#include "core/HotkeyAppRule.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qrv {

class AppSettings;
struct RunningApplication;

// One application of the rule list as the settings show it. An application
// is often known under several ids (its desktop-file id, its WM_CLASS, an
// older package's name), each with a rule of its own so that every way the
// desktop names it is matched; the settings show it once, with one checkbox
// for all its ids.
struct HotkeyAppRow {
    enum class Selection { none, some, all };

    // The name of the application's first rule.
    QString displayName;
    // The ids of its rules: the running ones first, then the others, each in
    // the order of the rule list.
    QStringList appIds;
    // Whether any of its ids belongs to an application running now.
    bool isRunning = false;
    // How many of its rules carry the flag the checkbox shows in the mode.
    Selection selection = Selection::none;

    friend bool operator==(const HotkeyAppRow&, const HotkeyAppRow&) = default;
};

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
    // The same for every one of `appIds`, stored at once.
    void setSelected(const QStringList& appIds, bool selected);
    // The rule for a running application, or nothing for a background one.
    std::optional<HotkeyAppRule> ruleFor(const RunningApplication& application) const;
    // Rebuilds the rule list with the running applications (in their order);
    // applications that quit stay in the list, marked not running.
    void refreshRunning(const QList<RunningApplication>& running);

    // The rows of a rule list, in its order: one per application. Rules are
    // one application's when their names differ at most in case, or when
    // their ids are the built-in rules' ids of one application.
    static QList<HotkeyAppRow> rows(const QList<HotkeyAppRule>& rules, HotkeyAppActivationMode mode);

private:
    AppSettings& m_settings;
};

} // namespace qrv
