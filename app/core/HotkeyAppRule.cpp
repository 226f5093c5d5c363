// SPDX-License-Identifier: MIT
#include "core/HotkeyAppRule.h"

#include "core/JsonReading.h"
#include "core/JsonWriting.h"

#include <QCollator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace qrv {

namespace {

const QString kStoredAppIdKey = QStringLiteral("bundleIdentifier");
const QString kDisplayNameKey = QStringLiteral("displayName");
const QString kIsEnabledKey = QStringLiteral("isEnabled");
const QString kIsBlockedKey = QStringLiteral("isBlocked");
const QString kIsRunningKey = QStringLiteral("isRunning");

HotkeyAppRule builtIn(const char* id, const char* name)
{
    return {QString::fromLatin1(id), QString::fromLatin1(name), true, false, false};
}

} // namespace

const QList<HotkeyAppRule>& HotkeyAppRule::defaultRules()
{
    // The applications people dictate into most; where an application is
    // known under several ids (desktop-file id, WM_CLASS, an older package
    // name), each id has its own rule.
    static const QList<HotkeyAppRule> rules{
        builtIn("cursor", "Cursor"),
        builtIn("Cursor", "Cursor"),
        builtIn("claude-desktop", "Claude"),
        builtIn("Claude", "Claude"),
        builtIn("codex", "Codex"),
        builtIn("chatgpt", "ChatGPT"),
        builtIn("telegram-desktop", "Telegram"),
        builtIn("TelegramDesktop", "Telegram"),
        builtIn("org.telegram.desktop", "Telegram"),
        builtIn("whatsapp-for-linux", "WhatsApp"),
        builtIn("firefox", "Firefox"),
        builtIn("google-chrome", "Google Chrome"),
    };
    return rules;
}

QList<HotkeyAppRule> HotkeyAppRule::merge(const QList<HotkeyAppRule>& first, const QList<HotkeyAppRule>& second)
{
    QList<HotkeyAppRule> merged;
    merged.reserve(first.size() + second.size());
    QSet<QString> seen;
    for (const QList<HotkeyAppRule>* list : {&first, &second}) {
        for (const HotkeyAppRule& rule : *list) {
            if (seen.contains(rule.appId))
                continue;
            seen.insert(rule.appId);
            merged.append(rule);
        }
    }
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(merged.begin(), merged.end(), [&collator](const HotkeyAppRule& a, const HotkeyAppRule& b) {
        return collator.compare(a.displayName, b.displayName) < 0;
    });
    return merged;
}

QJsonObject HotkeyAppRule::toJsonObject() const
{
    return {
        {kStoredAppIdKey, appId},   {kDisplayNameKey, displayName}, {kIsEnabledKey, isEnabled},
        {kIsBlockedKey, isBlocked}, {kIsRunningKey, isRunning},
    };
}

std::optional<HotkeyAppRule> HotkeyAppRule::fromJsonObject(const QJsonObject& object, DecodingError* error)
{
    const auto id = json::readString(object, kStoredAppIdKey, error);
    if (!id)
        return std::nullopt;
    const auto name = json::readString(object, kDisplayNameKey, error);
    if (!name)
        return std::nullopt;
    const auto enabled = json::readBool(object, kIsEnabledKey, error);
    if (!enabled)
        return std::nullopt;
    const auto blocked = json::readOptionalBool(object, kIsBlockedKey, false, error);
    if (!blocked)
        return std::nullopt;
    const auto running = json::readOptionalBool(object, kIsRunningKey, false, error);
    if (!running)
        return std::nullopt;
    return HotkeyAppRule{*id, *name, *enabled, *blocked, *running};
}

QByteArray HotkeyAppRule::encodeList(const QList<HotkeyAppRule>& rules)
{
    QJsonArray array;
    for (const HotkeyAppRule& rule : rules)
        array.append(rule.toJsonObject());
    return json::compact(array);
}

std::optional<QList<HotkeyAppRule>> HotkeyAppRule::decodeList(const QByteArray& data, DecodingError* error,
                                                              QList<DecodingError>* skipped)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        if (error != nullptr) {
            *error = DecodingError::dataCorrupted(
                parseError.error != QJsonParseError::NoError
                    ? QStringLiteral("The rule list is not valid JSON: %1.").arg(parseError.errorString())
                    : QStringLiteral("The rule list is not a JSON array."));
        }
        return std::nullopt;
    }
    QList<HotkeyAppRule> rules;
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        DecodingError ruleError;
        std::optional<HotkeyAppRule> rule;
        if (array.at(i).isObject())
            rule = fromJsonObject(array.at(i).toObject(), &ruleError);
        else
            ruleError = DecodingError::typeMismatch(QStringLiteral("[%1]").arg(i), QStringLiteral("an object"));
        if (rule) {
            rules.append(*rule);
        } else if (skipped != nullptr) {
            ruleError.description = QStringLiteral("Rule %1: %2").arg(i).arg(ruleError.description);
            skipped->append(ruleError);
        }
    }
    return rules;
}

size_t qHash(const HotkeyAppRule& rule, size_t seed) noexcept
{
    return qHashMulti(seed, rule.appId, rule.displayName, rule.isEnabled, rule.isBlocked, rule.isRunning);
}

} // namespace qrv
