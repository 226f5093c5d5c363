// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "projects/ProjectFileMarker.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace qrv {

// One dictation kept in the history: its recognised and final text, its
// language, its markers and, while it exists, its recording.
struct TranscriptionHistoryItem {
    QUuid id;
    QString rawText; // as the recogniser returned it
    QString text;    // the final text; empty while recognition is pending
    QDateTime createdAt;
    RecognitionLanguage language = RecognitionLanguage::automatic;
    std::optional<QUrl> audioFileURL; // a file URL
    ProjectFileMarkers projectFileMarkers;
    // Cancelled before recognition (kept with its recording for a retry).
    // Stored as "cancelled": true only when set, so older files read as
    // before; a new text (a retry) clears it.
    bool cancelled = false;

    // Builds an item with both texts trimmed of white space and newlines.
    static TranscriptionHistoryItem make(const QUuid& id, const QString& rawText, const QString& text,
                                         const QDateTime& createdAt, RecognitionLanguage language,
                                         const std::optional<QUrl>& audioFileURL, const ProjectFileMarkers& markers);

    // True when the item names a recording and the file is there.
    bool hasAudioFile() const;

    // The stored form. Nothing when the item cannot be written (a marker
    // offset that is not a finite number).
    std::optional<QJsonObject> toJson() const;
    // Reads a stored item; texts are taken as stored. Nothing when a
    // required key is bad, the language is unknown or a marker fails.
    static std::optional<TranscriptionHistoryItem> fromJson(const QJsonValue& value);

    friend bool operator==(const TranscriptionHistoryItem&, const TranscriptionHistoryItem&) = default;
};

} // namespace qrv
