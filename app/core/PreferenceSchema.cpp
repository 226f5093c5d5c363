// SPDX-License-Identifier: MIT
#include "core/PreferenceSchema.h"

#include <QMetaType>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qrv {

namespace {

using K = StoredKind;
using W = LoadWrite;

PreferenceSpec row(const char* key, StoredKind kind, QVariant defaultValue, LoadWrite atLoad)
{
    return {QString::fromLatin1(key), kind, std::move(defaultValue), std::nullopt, std::nullopt, atLoad};
}

PreferenceSpec clamped(const char* key, StoredKind kind, QVariant defaultValue, double minimum, double maximum)
{
    return {QString::fromLatin1(key), kind, std::move(defaultValue), minimum, maximum, LoadWrite::Nothing};
}

const std::vector<PreferenceSpec>& table()
{
    static const std::vector<PreferenceSpec> rows = {
        // Always shown: true is written at every load.
        row("showInMenuBar", K::Bool, true, W::Always),
        row("alwaysOnTop", K::Bool, false, W::Nothing),
        // Default: the desktop's language, settled by the load.
        row("interfaceLanguage", K::String, QVariant(), W::Nothing),
        row("translateToEnglish", K::Bool, false, W::Nothing),
        row("alwaysUseLocalTranslation", K::Bool, false, W::Nothing),
        row("autoCopyResult", K::Bool, false, W::Nothing),
        // Written by a one-shot step of the load (see AppSettings).
        row("autoPasteEnabled", K::Bool, true, W::Nothing),
        row("clipboardInsertionEnabled", K::Bool, true, W::DefaultIfAbsent),
        row("hotkeyAppActivationMode", K::String, QStringLiteral("selectedOnly"), W::DefaultIfAbsent),
        row("hotkeyAppRules", K::Data, QVariant(), W::Always),
        row("toggleHotkey", K::Data, QVariant(), W::Nothing),
        row("projectFileHotkey", K::Data, QVariant(), W::Nothing),
        row("clipboardInsertionHotkey", K::Data, QVariant(), W::Nothing),
        row("showCorrectionCost", K::Bool, false, W::Nothing),
        row("autoAIFixAfterTranscription", K::Bool, false, W::Nothing),
        row("markdownFormattingMode", K::String, QStringLiteral("markdownRich"), W::Nothing),
        row("voiceInputSoundVolumeMultiplier", K::Double, 1.0, W::DefaultIfAbsent),
        row("insertionFeedbackSoundEnabled", K::Bool, true, W::DefaultIfAbsent),
        row("insertionFeedbackSoundVolumeMultiplier", K::Double, 1.0, W::DefaultIfAbsent),
        clamped("toggleSilenceTimeoutSeconds", K::Integer, 30, 10, 600),
        clamped("silenceThreshold", K::Double, 0.012, 0.003, 0.05),
        clamped("microphoneGain", K::Double, 1.0, 1.0, 5.0),
        clamped("transcriptionHistoryLimit", K::Integer, 3, 1, 50),
        row("showExclusionNotifications", K::Bool, true, W::DefaultIfAbsent),
        row("analyticsEnabled", K::Bool, true, W::DefaultIfAbsent),
        // Default: local on a machine that runs local models, else openai.
        row("transcriptionEngine", K::String, QVariant(), W::Always),
        row("recognitionLanguage", K::String, QStringLiteral("auto"), W::Nothing),
        row("selectedMicrophoneUID", K::String, QVariant(), W::Nothing),
        // Default: the model recommended for the machine.
        row("whisperModel", K::String, QVariant(), W::Nothing),
        row("enabledDictionaries", K::String, QString(), W::Nothing),
        row("developerModeUnlocked", K::Bool, false, W::Nothing),
        row("developerModeEnabled", K::Bool, false, W::Nothing),
        row("developerShowPinnedFilesPanel", K::Bool, false, W::Nothing),
        // Read from the file at every call (see AppSettings).
        row("hasSeenMainOnboarding", K::Bool, false, W::Nothing),
        row("hasSeenPermissionsOnboarding", K::Bool, false, W::Nothing),
    };
    return rows;
}

std::optional<double> parseNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return number;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::span<const PreferenceSpec> preferenceSchema()
{
    return table();
}

const PreferenceSpec& preferenceSpec(const QString& key)
{
    const auto& rows = table();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const PreferenceSpec& r) { return r.key == key; });
    Q_ASSERT(it != rows.end());
    return *it;
}

std::optional<bool> readStoredBool(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<qint64> readStoredInteger(const QSettings& settings, const QString& key)
{
    const std::optional<double> number = parseNumber(settings.value(key));
    // Only a number that converts without loss: 30 and 30.0, not 30.5.
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number || std::fabs(*number) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(*number);
}

std::optional<double> readStoredDouble(const QSettings& settings, const QString& key)
{
    const std::optional<double> number = parseNumber(settings.value(key));
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

std::optional<QString> readStoredString(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QByteArray> readStoredData(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

QVariant readStored(const QSettings& settings, const PreferenceSpec& spec)
{
    auto wrap = [](const auto& optional) { return optional ? QVariant::fromValue(*optional) : QVariant(); };
    switch (spec.kind) {
    case StoredKind::Bool:
        return wrap(readStoredBool(settings, spec.key));
    case StoredKind::Integer:
        return wrap(readStoredInteger(settings, spec.key));
    case StoredKind::Double:
        return wrap(readStoredDouble(settings, spec.key));
    case StoredKind::String:
        return wrap(readStoredString(settings, spec.key));
    case StoredKind::Data:
        return wrap(readStoredData(settings, spec.key));
    }
    return {};
}

double clampToRange(const PreferenceSpec& spec, double value)
{
    if (!spec.minimum || !spec.maximum)
        return value;
    return std::clamp(value, *spec.minimum, *spec.maximum);
}

} // namespace qrv
