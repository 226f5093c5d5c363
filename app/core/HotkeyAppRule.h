// SPDX-License-Identifier: MIT
#pragma once

#include "core/DecodingError.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace qrv {

// The hotkey rule for one application. An application is named by its
// application id: its desktop-file id without ".desktop" when one is known
// ("org.telegram.desktop"), else its WM_CLASS class ("TelegramDesktop").
// The id is the rule's identity; equality and hashing cover all five fields.
struct HotkeyAppRule {
    // The application id; the field keeps its stored name.
    QString appId;
    // The application's name as shown; the sort key of a rule list.
    QString displayName;
    // Mode selectedOnly: the hotkeys work in this application.
    bool isEnabled = true;
    // Mode allExceptSelected: the hotkeys do not work in this application.
    bool isBlocked = false;
    // Made from an application that was running when the list was refreshed.
    bool isRunning = false;

    // The built-in rules, in their fixed order, built once per process: every
    // one enabled, not blocked, not running.
    static const QList<HotkeyAppRule>& defaultRules();

    // The rules of `first` (which win), then those of `second` whose id is not
    // present yet, each id once, sorted by display name case-insensitively in
    // the user's locale. Rules with equal names keep that order.
    static QList<HotkeyAppRule> merge(const QList<HotkeyAppRule>& first, const QList<HotkeyAppRule>& second);

    // Stored form: {"bundleIdentifier","displayName","isEnabled","isBlocked","isRunning"}.
    QJsonObject toJsonObject() const;
    // Requires the first three keys; a missing "isBlocked" or "isRunning" reads as false.
    static std::optional<HotkeyAppRule> fromJsonObject(const QJsonObject& object, DecodingError* error = nullptr);

    // A rule list as one compact JSON array.
    static QByteArray encodeList(const QList<HotkeyAppRule>& rules);

    // Reads a stored rule list. Data that are not a JSON array give nothing
    // and `error`. The list is read rule by rule: a rule that does not decode
    // is left out and reported in `skipped` (with its index in the
    // description), so one bad rule never costs the others.
    static std::optional<QList<HotkeyAppRule>> decodeList(const QByteArray& data, DecodingError* error = nullptr,
                                                          QList<DecodingError>* skipped = nullptr);

    friend bool operator==(const HotkeyAppRule&, const HotkeyAppRule&) = default;
};

size_t qHash(const HotkeyAppRule& rule, size_t seed = 0) noexcept;

} // namespace qrv
