// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qrv {

// One project as listed in "projects.json".
struct ProjectProfileSummary {
    QUuid id;
    QString name;
    QString rootPath;
    QString profileFile;
    QDateTime lastOpenedAt;

    friend bool operator==(const ProjectProfileSummary&, const ProjectProfileSummary&) = default;
};

// The content of "projects.json": the projects in the store's order and the
// active one.
struct ProjectsIndex {
    std::optional<QUuid> activeProjectId;
    QList<ProjectProfileSummary> projects;

    QJsonObject toJson() const;
    // An active id that is not a UUID, or a "projects" key that is not a
    // list, fails the whole index. A summary missing any of its five keys is
    // skipped and counted in `skippedSummaries`; the others are kept.
    static std::optional<ProjectsIndex> fromJson(const QJsonObject& object, int* skippedSummaries = nullptr);
};

} // namespace qrv
