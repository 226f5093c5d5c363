// SPDX-License-Identifier: MIT
#include "core/KeyDisplayName.h"

#include "core/KeyCombo.h"
#include "core/Localizer.h"

#include <QStringList>

#include <array>

namespace qrv {

namespace {

struct PcModifier {
    quint64 bit;
    const char* name;
};

// The order PC desktops list modifiers in.
constexpr std::array kPcModifiers{
    PcModifier{vk::kControlFlag, "Ctrl"},
    PcModifier{vk::kOptionFlag, "Alt"},
    PcModifier{vk::kShiftFlag, "Shift"},
    PcModifier{vk::kCommandFlag, "Super"},
};

enum class Side { left, right };

struct SideKey {
    qint64 keyCode;
    Side side;
    quint64 bit;
};

constexpr std::array kSideKeys{
    SideKey{vk::kLeftCommand, Side::left, vk::kCommandFlag}, SideKey{vk::kRightCommand, Side::right, vk::kCommandFlag},
    SideKey{vk::kLeftShift, Side::left, vk::kShiftFlag},     SideKey{vk::kRightShift, Side::right, vk::kShiftFlag},
    SideKey{vk::kLeftOption, Side::left, vk::kOptionFlag},   SideKey{vk::kRightOption, Side::right, vk::kOptionFlag},
    SideKey{vk::kLeftControl, Side::left, vk::kControlFlag}, SideKey{vk::kRightControl, Side::right, vk::kControlFlag},
};

QString modifierName(quint64 bit)
{
    for (const PcModifier& modifier : kPcModifiers) {
        if (modifier.bit == bit)
            return QString::fromLatin1(modifier.name);
    }
    return {};
}

const SideKey* sideKey(qint64 keyCode)
{
    for (const SideKey& key : kSideKeys) {
        if (key.keyCode == keyCode)
            return &key;
    }
    return nullptr;
}

QString sideKeyName(const SideKey& key, InterfaceLanguage language)
{
    const QString template_ = localizedString(key.side == Side::right ? QStringLiteral("key.right_side")
                                                                      : QStringLiteral("key.left_side"),
                                              language);
    return template_.arg(modifierName(key.bit));
}

// The names of the modifier bits not already named by a side-specific key.
QStringList bitNames(quint64 modifiers, quint64 covered)
{
    QStringList names;
    for (const PcModifier& modifier : kPcModifiers) {
        if ((modifiers & modifier.bit) && !(covered & modifier.bit))
            names.append(QString::fromLatin1(modifier.name));
    }
    return names;
}

// The key's own name inside a stored name made by KeyCombo::displayNameFor
// ("Cmd+Shift+V" → "V"); nothing when the stored name has another form.
std::optional<QString> storedKeyName(const KeyCombo& combo)
{
    const QString prefix = KeyCombo::displayNameFor(std::nullopt, combo.modifiers);
    const QString separated = prefix.isEmpty() ? prefix : prefix + QLatin1Char('+');
    if (!combo.displayName.startsWith(separated) || combo.displayName.size() == separated.size())
        return std::nullopt;
    return combo.displayName.mid(separated.size());
}

} // namespace

QString keyDisplayName(const KeyCombo& combo, InterfaceLanguage language)
{
    const quint64 modifiers = KeyCombo::normalizedModifiers(combo.modifiers);
    QStringList parts;
    quint64 covered = 0;
    if (combo.modifierKeyCodes) {
        for (qint64 code : *combo.modifierKeyCodes) {
            if (const SideKey* key = sideKey(code)) {
                parts.append(sideKeyName(*key, language));
                covered |= key->bit;
            }
        }
    }

    if (const SideKey* key = sideKey(combo.keyCode)) {
        // A modifier key alone (with any further modifiers held with it).
        if (!(covered & key->bit)) {
            parts.prepend(sideKeyName(*key, language));
            covered |= key->bit;
        }
        parts.append(bitNames(modifiers, covered));
        return parts.join(QLatin1Char('+'));
    }
    if (combo.keyCode == -1) {
        parts.append(bitNames(modifiers, covered));
        return parts.isEmpty() ? combo.displayName : parts.join(QLatin1Char('+'));
    }

    const auto keyName = storedKeyName(combo);
    if (!keyName)
        return combo.displayName;
    parts.append(bitNames(modifiers, covered));
    parts.append(*keyName);
    return parts.join(QLatin1Char('+'));
}

QString keyLabel(const KeyCombo& combo, InterfaceLanguage language)
{
    QString name = keyDisplayName(combo, language);
    if (!name.isEmpty())
        name.replace(0, 1, name.at(0).toUpper());
    return name;
}

} // namespace qrv
