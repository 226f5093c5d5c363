// SPDX-License-Identifier: MIT
#include "core/HotkeyAppRuleCatalogue.h"

#include "core/AppSettings.h"
#include "platform/RunningApplications.h"

#include <QSet>

namespace qrv {

HotkeyAppRuleCatalogue::HotkeyAppRuleCatalogue(AppSettings& settings) : m_settings(settings) {}

void HotkeyAppRuleCatalogue::setSelected(const QString& appId, bool selected)
{
    QList<HotkeyAppRule> rules = m_settings.hotkeyAppRules();
    for (HotkeyAppRule& rule : rules) {
        if (rule.appId != appId)
            continue;
        if (m_settings.hotkeyAppActivationMode() == HotkeyAppActivationMode::selectedOnly)
            rule.isEnabled = selected;
        else
            rule.isBlocked = selected;
        m_settings.setHotkeyAppRules(rules);
        return;
    }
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

QString HotkeyAppRuleCatalogue::rowName(const QList<HotkeyAppRule>& rules, qsizetype index)
{
    const HotkeyAppRule& rule = rules.at(index);
    for (qsizetype other = 0; other < rules.size(); ++other) {
        if (other != index && rules.at(other).displayName.compare(rule.displayName, Qt::CaseInsensitive) == 0)
            return rule.displayName + QStringLiteral(" (") + rule.appId + QLatin1Char(')');
    }
    return rule.displayName;
}

} // namespace qrv
