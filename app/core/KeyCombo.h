// SPDX-License-Identifier: MIT
#pragma once

#include "core/DecodingError.h"
#include "platform/KeyVocabulary.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace qrv {

// One global hotkey: a key with modifiers, or modifier keys alone, optionally
// tied to the left or right modifier keys. Key codes and modifier bits are
// those of platform/KeyVocabulary.h. Equality and hashing cover all four
// fields, so combinations that differ only in their display name differ.
struct KeyCombo {
    // The key's code. Modifier keys alone carry the code of their one key
    // (61 for the right Option key alone), or -1 for several modifiers.
    qint64 keyCode = -1;
    // Modifier-flag bits; combinations built here keep only the four of vk.
    quint64 modifiers = 0;
    // The name shown to the user.
    QString displayName;
    // The side-specific modifier keys that make up the combination, in the
    // preferred order (orderedModifierKeyCodes); absent when the sides do not
    // matter.
    std::optional<QList<qint64>> modifierKeyCodes;

    // A key event as the shortcut recorder sees it, already in our vocabulary.
    struct Event {
        enum class Type { flagsChanged, keyDown, keyUp, other };
        Type type = Type::other;
        qint64 keyCode = 0;
        quint64 modifierFlags = 0;
        // The characters the key types without modifiers; empty when none.
        QString charactersIgnoringModifiers;
    };

    // --- Naming ---

    // The short names of the set bits in the order Command, Shift, Option,
    // Control ("Cmd", "Shift", "Option", "Ctrl"), then the key name when
    // given, joined with "+": Command and "V" give "Cmd+V".
    static QString displayNameFor(const std::optional<QString>& keyName, quint64 modifiers);

    // A side-specific key code gives its own name ("Right Option"); -1 gives
    // the modifiers alone; any other code the modifiers and "#<code>".
    static QString modifierDisplayName(qint64 keyCode, quint64 modifiers);

    // The names of the side-specific codes in their order, then the long names
    // ("Command", "Shift", "Option", "Control") of the bits those keys do not
    // cover, joined with "+"; nothing when no name results.
    static std::optional<QString> modifierKeysDisplayName(const QList<qint64>& keyCodes, quint64 modifiers);

    // This combination with its display name recomputed from its side-specific
    // keys, when it has them and the name differs; otherwise unchanged.
    KeyCombo refreshingDisplayName() const;

    // "Right Option" etc. for a side-specific modifier key, nothing otherwise.
    static std::optional<QString> sideSpecificKeyName(qint64 keyCode);

    // --- Building from an event ---

    // Only the Command, Shift, Option and Control bits of `flags`.
    static quint64 normalizedModifiers(quint64 flags);

    // Held side-specific modifier keys in the preferred order 61, 58, 54, 55,
    // 60, 56, 62, 59; other codes after them, ascending.
    static QList<qint64> orderedModifierKeyCodes(const QSet<qint64>& keyCodes);

    // The combination a key event describes, for the shortcut recorder, which
    // keeps the set of held side-specific modifier keys itself (nothing when it
    // does not track them). A flags-changed event with no modifier held, a
    // key-up and any other event give nothing.
    static std::optional<KeyCombo> fromEvent(const Event& event,
                                             const std::optional<QSet<qint64>>& pressedModifierKeyCodes);

    // --- Defaults of the three hotkey preferences ---

    static KeyCombo defaultToggleHotkey();             // Right Option alone
    static KeyCombo defaultProjectFileHotkey();        // Right Option + Command
    static KeyCombo defaultClipboardInsertionHotkey(); // Cmd+V

    // --- Stored form ---

    // {"keyCode":…,"modifiers":…,"displayName":…,"modifierKeyCodes":[…]},
    // "modifierKeyCodes" left out when absent.
    QJsonObject toJsonObject() const;
    QByteArray toJson() const;

    // Requires "keyCode", "modifiers" and "displayName"; a missing or null
    // "modifierKeyCodes" reads as absent; other keys are ignored.
    static std::optional<KeyCombo> fromJsonObject(const QJsonObject& object, DecodingError* error = nullptr);
    static std::optional<KeyCombo> fromJson(const QByteArray& data, DecodingError* error = nullptr);

    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

size_t qHash(const KeyCombo& combo, size_t seed = 0) noexcept;

} // namespace qrv
