// SPDX-License-Identifier: MIT
#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <optional>
#include <span>

namespace qrv {

// How a preference is kept in the settings file.
enum class StoredKind {
    Bool,    // "true" / "false"
    Integer, // a number without a fractional part
    Double,  // a finite number
    String,  // text
    Data,    // bytes (JSON documents)
};

// What the load writes for a preference.
enum class LoadWrite {
    Nothing,         // the stored value stays as it is until the next set
    DefaultIfAbsent, // an absent key first receives the default
    Always,          // the settled value is written at every load
};

// One row of the preferences table: the key (the property's name), how it is
// stored, its default and, for numbers, the range it is clamped into on load
// and on every set. A default that depends on the machine or the desktop
// (engine, Whisper model, interface language) is left invalid here and
// settled by the load.
struct PreferenceSpec {
    QString key;
    StoredKind kind;
    QVariant defaultValue;
    std::optional<double> minimum;
    std::optional<double> maximum;
    LoadWrite atLoad;

    bool isClamped() const { return minimum.has_value(); }
};

// Every persisted preference, in the order of the properties of AppSettings.
std::span<const PreferenceSpec> preferenceSchema();

// The row of `key`; the key must be in the table.
const PreferenceSpec& preferenceSpec(const QString& key);

// Strict reads: a stored value of another kind counts as absent. Values come
// back from the settings file as text, or as the typed value when this process
// wrote them, so both forms are accepted.
std::optional<bool> readStoredBool(const QSettings& settings, const QString& key);
std::optional<qint64> readStoredInteger(const QSettings& settings, const QString& key);
std::optional<double> readStoredDouble(const QSettings& settings, const QString& key);
std::optional<QString> readStoredString(const QSettings& settings, const QString& key);
std::optional<QByteArray> readStoredData(const QSettings& settings, const QString& key);

// The same strict read for the row's kind (an invalid QVariant when absent).
QVariant readStored(const QSettings& settings, const PreferenceSpec& spec);

// `value` clamped into the row's range (unchanged for rows without one).
double clampToRange(const PreferenceSpec& spec, double value);

} // namespace qrv
