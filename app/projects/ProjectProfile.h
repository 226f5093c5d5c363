// SPDX-License-Identifier: MIT
#pragma once

#include "projects/PinnedProjectFile.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace qrv {

// A folder the user registered as a project, with its favourite files and
// the paths hidden from its listings. Stored as "<ID>.project.json".
struct ProjectProfile {
    static constexpr int kSchemaVersion = 3;

    int schemaVersion = kSchemaVersion;
    QUuid id;
    QString name;
    QString rootPath;
    QDateTime createdAt;
    QDateTime updatedAt;
    QList<PinnedProjectFile> favoriteFiles;
    QStringList excludedPaths;

    // "<ID in upper case>.project.json".
    QString profileFileName() const;

    // The eight keys of the profile file; older keys are never written.
    QJsonObject toJson() const;

    // Reads a profile file's object. Identity keys are required; favourites
    // fall back from "favoriteFiles" to "pinnedFiles" (folders expanded from
    // the disk; a folder path that is absolute or has a ".." component is not
    // listed) to "aliases", and excluded paths to an empty list. A favourite
    // that cannot be read is skipped and counted in `skippedEntries`.
    static std::optional<ProjectProfile> fromJson(const QJsonObject& object, int* skippedEntries = nullptr);

    // Turns the older pinned entries into favourites: folders become the files
    // below them, duplicates by path are dropped, the result sorted by path.
    static QList<PinnedProjectFile> migratePinnedFiles(const QList<PinnedProjectFile>& pinned, const QString& rootPath,
                                                       const QDateTime& addedAt);

    // The files below `folder` (down to nine levels), hidden files and the
    // ignored names left out, as new favourites relative to `root`.
    static QList<PinnedProjectFile> listFiles(const QString& folder, const QString& root, const QDateTime& addedAt,
                                              const QStringList& ignoredNames, int depth);

    // The names skipped in every listing of a project folder.
    static const QStringList& ignoredNames();

    // Stable, locale-aware, case-insensitive order by relative path.
    static void sortByRelativePath(QList<PinnedProjectFile>& files);

    friend bool operator==(const ProjectProfile&, const ProjectProfile&) = default;
};

} // namespace qrv
