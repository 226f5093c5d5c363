// SPDX-License-Identifier: MIT
#pragma once

#include "projects/DictationInsertionMarkerKind.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qrv {

// A piece of text to be placed into a dictation at the moment of the
// recording when the user asked for it: clipboard text, or a file of the
// active project. Made by the dictation coordinator, kept in history items.
struct ProjectFileMarker {
    QUuid id;
    DictationInsertionMarkerKind kind = DictationInsertionMarkerKind::ProjectFile;
    QString relativePath;                 // "" for clipboard markers
    QString displayName;                  // file name, or the clipboard marker label
    std::optional<QString> insertionText; // absent only in older stored data
    double timeOffset = 0.0;              // seconds since the recording began

    // The text the marker contributes to an assembled dictation.
    QString assemblyText() const { return insertionText.value_or(relativePath); }

    QJsonObject toJson() const;
    // Fails (nothing) on a missing required key, a wrong type, a bad id or an
    // unknown kind; an absent kind reads as a project file.
    static std::optional<ProjectFileMarker> fromJson(const QJsonValue& value);

    friend bool operator==(const ProjectFileMarker&, const ProjectFileMarker&) = default;
};

using ProjectFileMarkers = QList<ProjectFileMarker>;

} // namespace qrv
