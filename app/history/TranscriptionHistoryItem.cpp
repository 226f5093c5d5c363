// SPDX-License-Identifier: MIT
#include "history/TranscriptionHistoryItem.h"

#include "core/JsonReading.h"
#include "core/JsonWriting.h"

#include <QFileInfo>
#include <QJsonArray>

#include <cmath>

namespace qrv {

namespace {

// Stored dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateMSecs = 978307200000LL;

double toReferenceSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch() - kReferenceDateMSecs) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(kReferenceDateMSecs + qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

} // namespace

TranscriptionHistoryItem TranscriptionHistoryItem::make(const QUuid& id, const QString& rawText, const QString& text,
                                                        const QDateTime& createdAt, RecognitionLanguage language,
                                                        const std::optional<QUrl>& audioFileURL,
                                                        const ProjectFileMarkers& markers)
{
    return TranscriptionHistoryItem{id, rawText.trimmed(), text.trimmed(), createdAt, language, audioFileURL, markers};
}

bool TranscriptionHistoryItem::hasAudioFile() const
{
    return audioFileURL && QFileInfo::exists(audioFileURL->toLocalFile());
}

std::optional<QJsonObject> TranscriptionHistoryItem::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), json::uuidText(id));
    object.insert(QStringLiteral("rawText"), rawText);
    object.insert(QStringLiteral("text"), text);
    object.insert(QStringLiteral("createdAt"), toReferenceSeconds(createdAt));
    object.insert(QStringLiteral("language"), rawValue(language));
    if (audioFileURL)
        object.insert(QStringLiteral("audioFileURL"), audioFileURL->toString(QUrl::FullyEncoded));
    QJsonArray markers;
    for (const ProjectFileMarker& marker : projectFileMarkers) {
        if (!std::isfinite(marker.timeOffset))
            return std::nullopt;
        markers.append(marker.toJson());
    }
    object.insert(QStringLiteral("projectFileMarkers"), markers);
    if (cancelled)
        object.insert(QStringLiteral("cancelled"), true);
    return object;
}

std::optional<TranscriptionHistoryItem> TranscriptionHistoryItem::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    TranscriptionHistoryItem item;
    const auto id = json::readUuid(object, QStringLiteral("id"));
    const auto text = json::readString(object, QStringLiteral("text"));
    const auto createdAt = json::readNumber(object, QStringLiteral("createdAt"));
    if (!id || !text || !createdAt)
        return std::nullopt;
    item.id = *id;
    item.text = *text;
    item.createdAt = fromReferenceSeconds(*createdAt);

    if (json::isAbsent(object, QStringLiteral("rawText"))) {
        item.rawText = item.text;
    } else {
        const auto raw = json::readString(object, QStringLiteral("rawText"));
        if (!raw)
            return std::nullopt;
        item.rawText = *raw;
    }

    const auto language = recognitionLanguageFromJson(object.value(QStringLiteral("language")));
    if (!language)
        return std::nullopt;
    item.language = *language;

    if (!json::isAbsent(object, QStringLiteral("audioFileURL"))) {
        const auto urlText = json::readString(object, QStringLiteral("audioFileURL"));
        if (!urlText)
            return std::nullopt;
        const QUrl url(*urlText, QUrl::StrictMode);
        if (!url.isValid() || url.isEmpty())
            return std::nullopt;
        item.audioFileURL = url;
    }

    if (!json::isAbsent(object, QStringLiteral("projectFileMarkers"))) {
        const QJsonValue markers = object.value(QStringLiteral("projectFileMarkers"));
        if (!markers.isArray())
            return std::nullopt;
        for (const QJsonValue& element : markers.toArray()) {
            auto marker = ProjectFileMarker::fromJson(element);
            if (!marker)
                return std::nullopt;
            item.projectFileMarkers.append(*marker);
        }
    }
    // Only a true value counts; anything else reads as an ordinary item.
    item.cancelled = object.value(QStringLiteral("cancelled")).toBool(false);
    return item;
}

} // namespace qrv
