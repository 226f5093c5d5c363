// SPDX-License-Identifier: MIT
#include "core/HotkeyAppRuleCatalogue.h"

#include "core/AppSettings.h"
#include "platform/RunningApplications.h"

#include <QHash>
#include <QSet>

namespace qrv {

HotkeyAppRuleCatalogue::HotkeyAppRuleCatalogue(AppSettings& settings) : m_settings(settings) {}

void HotkeyAppRuleCatalogue::setSelected(const QString& appId, bool selected)
{
    setSelected(QStringList{appId}, selected);
}

void HotkeyAppRuleCatalogue::setSelected(const QStringList& appIds, bool selected)
{
    QList<HotkeyAppRule> rules = m_settings.hotkeyAppRules();
    bool listed = false;
    for (HotkeyAppRule& rule : rules) {
        if (!appIds.contains(rule.appId))
            continue;
        listed = true;
        if (m_settings.hotkeyAppActivationMode() == HotkeyAppActivationMode::selectedOnly)
            rule.isEnabled = selected;
        else
            rule.isBlocked = selected;
    }
    if (listed)
        m_settings.setHotkeyAppRules(rules);
}

std::optional<HotkeyAppRule> HotkeyAppRuleCatalogue::ruleFor(const RunningApplication& application) const
{
    if (application.appId.isEmpty() || !application.isRegular)
        return std::nullopt;
    HotkeyAppRule rule;
    rule.appId = application.appId;
    rule.displayName = application.displayName.isEmpty() ? application.appId : application.displayName;
    rule.isEnabled = false;
    rule.isBlocked = false;
    for (const HotkeyAppRule& current : m_settings.hotkeyAppRules()) {
        if (current.appId == application.appId) {
            rule.isEnabled = current.isEnabled;
            rule.isBlocked = current.isBlocked;
            break;
        }
    }
    rule.isRunning = true;
    return rule;
}

void HotkeyAppRuleCatalogue::refreshRunning(const QList<RunningApplication>& running)
{
    QList<HotkeyAppRule> runningRules;
    QSet<QString> seen;
    for (const RunningApplication& application : running) {
        const std::optional<HotkeyAppRule> rule = ruleFor(application);
        if (!rule || seen.contains(rule->appId))
            continue;
        seen.insert(rule->appId);
        runningRules << *rule;
    }
    QList<HotkeyAppRule> current = m_settings.hotkeyAppRules();
    for (HotkeyAppRule& rule : current)
        rule.isRunning = false;
    m_settings.setHotkeyAppRules(HotkeyAppRule::merge(runningRules, current));
}

QList<HotkeyAppRow> HotkeyAppRuleCatalogue::rows(const QList<HotkeyAppRule>& rules, HotkeyAppActivationMode mode)
{
    QList<HotkeyAppRow> rows;
    QHash<QString, qsizetype> rowOfName;
    QList<int> selectedCounts;
    QList<int> runningCounts;
    // The built-in rules name each of an application's ids with the
    // application's name; a rule made from a running window may carry a
    // longer name from its desktop entry ("Telegram Desktop") for one of
    // those ids, and still belongs to that application.
    QHash<QString, QString> builtInNames;
    for (const HotkeyAppRule& builtIn : HotkeyAppRule::defaultRules())
        builtInNames.insert(builtIn.appId, builtIn.displayName);
    for (const HotkeyAppRule& rule : rules) {
        const QString name = builtInNames.value(rule.appId, rule.displayName).toCaseFolded();
        auto found = rowOfName.constFind(name);
        if (found == rowOfName.constEnd()) {
            found = rowOfName.insert(name, rows.size());
            rows.append(HotkeyAppRow{rule.displayName, {}, false, HotkeyAppRow::Selection::none});
            selectedCounts.append(0);
            runningCounts.append(0);
        }
        const qsizetype at = *found;
        HotkeyAppRow& row = rows[at];
        if (rule.isRunning) {
            row.appIds.insert(runningCounts[at]++, rule.appId);
            row.isRunning = true;
        } else {
            row.appIds.append(rule.appId);
        }
        if (mode == HotkeyAppActivationMode::selectedOnly ? rule.isEnabled : rule.isBlocked)
            ++selectedCounts[at];
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        rows[i].selection = selectedCounts[i] == 0                       ? HotkeyAppRow::Selection::none
                            : selectedCounts[i] == rows[i].appIds.size() ? HotkeyAppRow::Selection::all
                                                                         : HotkeyAppRow::Selection::some;
    }
    return rows;
}

} // namespace qrv
