// SPDX-License-Identifier: MIT
#include "core/KeyCombo.h"

#include "core/JsonReading.h"
#include "core/JsonWriting.h"

#include <QJsonArray>

#include <algorithm>
#include <array>

namespace qrv {

namespace {

struct ModifierName {
    quint64 bit;
    const char* shortName;
    const char* longName;
};

// In the order in which names list them.
constexpr std::array kModifierNames{
    ModifierName{vk::kCommandFlag, "Cmd", "Command"},
    ModifierName{vk::kShiftFlag, "Shift", "Shift"},
    ModifierName{vk::kOptionFlag, "Option", "Option"},
    ModifierName{vk::kControlFlag, "Ctrl", "Control"},
};

constexpr std::array<qint64, 8> kPreferredModifierKeyOrder{
    vk::kRightOption, vk::kLeftOption, vk::kRightCommand, vk::kLeftCommand,
    vk::kRightShift,  vk::kLeftShift,  vk::kRightControl, vk::kLeftControl,
};

int preferredRank(qint64 keyCode)
{
    const auto it = std::find(kPreferredModifierKeyOrder.begin(), kPreferredModifierKeyOrder.end(), keyCode);
    return static_cast<int>(it - kPreferredModifierKeyOrder.begin());
}

int countModifierBits(quint64 modifiers)
{
    int count = 0;
    for (const ModifierName& name : kModifierNames) {
        if (modifiers & name.bit)
            ++count;
    }
    return count;
}

const QString kKeyCodeKey = QStringLiteral("keyCode");
const QString kModifiersKey = QStringLiteral("modifiers");
const QString kComboDisplayNameKey = QStringLiteral("displayName");
const QString kModifierKeyCodesKey = QStringLiteral("modifierKeyCodes");

} // namespace

QString KeyCombo::displayNameFor(const std::optional<QString>& keyName, quint64 modifiers)
{
    QStringList parts;
    for (const ModifierName& name : kModifierNames) {
        if (modifiers & name.bit)
            parts.append(QString::fromLatin1(name.shortName));
    }
    if (keyName)
        parts.append(*keyName);
    return parts.join(QLatin1Char('+'));
}

std::optional<QString> KeyCombo::sideSpecificKeyName(qint64 keyCode)
{
    switch (keyCode) {
    case vk::kRightCommand:
        return QStringLiteral("Right Command");
    case vk::kLeftCommand:
        return QStringLiteral("Left Command");
    case vk::kLeftShift:
        return QStringLiteral("Left Shift");
    case vk::kLeftOption:
        return QStringLiteral("Left Option");
    case vk::kLeftControl:
        return QStringLiteral("Left Control");
    case vk::kRightShift:
        return QStringLiteral("Right Shift");
    case vk::kRightOption:
        return QStringLiteral("Right Option");
    case vk::kRightControl:
        return QStringLiteral("Right Control");
    default:
        return std::nullopt;
    }
}

QString KeyCombo::modifierDisplayName(qint64 keyCode, quint64 modifiers)
{
    if (const auto name = sideSpecificKeyName(keyCode))
        return *name;
    if (keyCode == -1)
        return displayNameFor(std::nullopt, modifiers);
    return displayNameFor(QStringLiteral("#") + QString::number(keyCode), modifiers);
}

std::optional<QString> KeyCombo::modifierKeysDisplayName(const QList<qint64>& keyCodes, quint64 modifiers)
{
    QStringList names;
    quint64 covered = 0;
    for (qint64 code : keyCodes) {
        const auto name = sideSpecificKeyName(code);
        if (!name)
            continue;
        names.append(*name);
        covered |= vk::modifierFlagForKeyCode(code).value_or(0);
    }
    for (const ModifierName& name : kModifierNames) {
        if ((modifiers & name.bit) && !(covered & name.bit))
            names.append(QString::fromLatin1(name.longName));
    }
    if (names.isEmpty())
        return std::nullopt;
    return names.join(QLatin1Char('+'));
}

KeyCombo KeyCombo::refreshingDisplayName() const
{
    if (!modifierKeyCodes)
        return *this;
    const auto name = modifierKeysDisplayName(*modifierKeyCodes, modifiers);
    if (!name || *name == displayName)
        return *this;
    KeyCombo refreshed = *this;
    refreshed.displayName = *name;
    return refreshed;
}

quint64 KeyCombo::normalizedModifiers(quint64 flags)
{
    return flags & vk::kAllModifierFlags;
}

QList<qint64> KeyCombo::orderedModifierKeyCodes(const QSet<qint64>& keyCodes)
{
    QList<qint64> ordered(keyCodes.begin(), keyCodes.end());
    std::sort(ordered.begin(), ordered.end(), [](qint64 a, qint64 b) {
        const int rankA = preferredRank(a);
        const int rankB = preferredRank(b);
        if (rankA != rankB)
            return rankA < rankB;
        return a < b;
    });
    return ordered;
}

std::optional<KeyCombo> KeyCombo::fromEvent(const Event& event,
                                            const std::optional<QSet<qint64>>& pressedModifierKeyCodes)
{
    const quint64 modifiers = normalizedModifiers(event.modifierFlags);
    switch (event.type) {
    case Event::Type::flagsChanged: {
        if (modifiers == 0)
            return std::nullopt;
        KeyCombo combo;
        combo.keyCode = countModifierBits(modifiers) <= 1 ? event.keyCode : -1;
        combo.modifiers = modifiers;
        if (pressedModifierKeyCodes) {
            combo.modifierKeyCodes = orderedModifierKeyCodes(*pressedModifierKeyCodes);
            combo.displayName = modifierKeysDisplayName(*combo.modifierKeyCodes, modifiers)
                                    .value_or(modifierDisplayName(combo.keyCode, modifiers));
        } else {
            combo.displayName = modifierDisplayName(combo.keyCode, modifiers);
        }
        return combo;
    }
    case Event::Type::keyDown: {
        KeyCombo combo;
        combo.keyCode = event.keyCode;
        combo.modifiers = modifiers;
        const QString keyName = event.charactersIgnoringModifiers.isEmpty()
                                    ? QStringLiteral("#") + QString::number(event.keyCode)
                                    : event.charactersIgnoringModifiers.toUpper();
        combo.displayName = displayNameFor(keyName, modifiers);
        return combo;
    }
    case Event::Type::keyUp:
    case Event::Type::other:
        break;
    }
    return std::nullopt;
}

KeyCombo KeyCombo::defaultToggleHotkey()
{
    return {vk::kRightOption, vk::kOptionFlag, QStringLiteral("Right Option"), std::nullopt};
}

KeyCombo KeyCombo::defaultProjectFileHotkey()
{
    return {-1, vk::kOptionFlag | vk::kCommandFlag, QStringLiteral("Right Option+Command"),
            QList<qint64>{vk::kRightOption}};
}

KeyCombo KeyCombo::defaultClipboardInsertionHotkey()
{
    return {vk::kV, vk::kCommandFlag, QStringLiteral("Cmd+V"), std::nullopt};
}

QJsonObject KeyCombo::toJsonObject() const
{
    QJsonObject object{
        {kKeyCodeKey, keyCode},
        {kModifiersKey, static_cast<qint64>(modifiers)},
        {kComboDisplayNameKey, displayName},
    };
    if (modifierKeyCodes) {
        QJsonArray codes;
        for (qint64 code : *modifierKeyCodes)
            codes.append(code);
        object.insert(kModifierKeyCodesKey, codes);
    }
    return object;
}

QByteArray KeyCombo::toJson() const
{
    return json::compact(toJsonObject());
}

std::optional<KeyCombo> KeyCombo::fromJsonObject(const QJsonObject& object, DecodingError* error)
{
    const auto keyCode = json::readInt64(object, kKeyCodeKey, error);
    if (!keyCode)
        return std::nullopt;
    const auto modifiers = json::readUInt64(object, kModifiersKey, error);
    if (!modifiers)
        return std::nullopt;
    const auto displayName = json::readString(object, kComboDisplayNameKey, error);
    if (!displayName)
        return std::nullopt;
    const auto codes = json::readOptionalInt64List(object, kModifierKeyCodesKey, error);
    if (!codes)
        return std::nullopt;
    return KeyCombo{*keyCode, *modifiers, *displayName, *codes};
}

std::optional<KeyCombo> KeyCombo::fromJson(const QByteArray& data, DecodingError* error)
{
    const auto object = json::parseObject(data, error);
    if (!object)
        return std::nullopt;
    return fromJsonObject(*object, error);
}

size_t qHash(const KeyCombo& combo, size_t seed) noexcept
{
    return qHashMulti(seed, combo.keyCode, combo.modifiers, combo.displayName, combo.modifierKeyCodes.has_value(),
                      combo.modifierKeyCodes.value_or(QList<qint64>{}));
}

} // namespace qrv
