// SPDX-License-Identifier: MIT
#pragma once

#include "projects/ProjectProfile.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qrv {

// Reading and writing the projects folder: "projects.json" and one
// "<ID>.project.json" per project. The project store calls these on the main
// thread; writes are atomic and their failures are swallowed (the store's
// state stays as changed in memory).
namespace ProjectProfileFiles {

// "<data folder>/projects" (the temporary folder's "Quorvellantis/projects"
// when there is no data folder). Touches nothing on disk.
QString storageDirectory();

void saveProfile(const ProjectProfile& profile);
void saveIndex(const QList<ProjectProfile>& profiles, const std::optional<QUuid>& activeProjectId);

struct LoadedProjects {
    QList<ProjectProfile> profiles;       // in index order, unreadable ones left out
    std::optional<QUuid> activeProjectId; // the index's active id when readable, else the first
};
LoadedProjects loadProjects();

} // namespace ProjectProfileFiles
} // namespace qrv
