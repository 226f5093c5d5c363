// SPDX-License-Identifier: MIT
#pragma once

#include "core/ErrorInfo.h"
#include "projects/ProjectProfile.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qrv {

// Reading and writing the projects folder: "projects.json" and one
// "<ID>.project.json" per project. The project store calls these on the main
// thread. Writes are atomic (a failed write leaves the old file whole) and
// say whether they succeeded; a failed write is reported as a storage
// failure (logged, and told to the user by the shell), and every stored
// record that cannot be read is recorded in the diagnostics log (category
// "projects").
namespace ProjectProfileFiles {

// "<data folder>/projects" (the temporary folder's "Quorvellantis/projects"
// when there is no data folder). Touches nothing on disk.
QString storageDirectory();

// The outcome of one write: the file it was for and, when it failed, why.
struct WriteResult {
    QString path;
    std::optional<ErrorInfo> error;
    bool ok() const { return !error.has_value(); }
};

WriteResult saveProfile(const ProjectProfile& profile);
WriteResult saveIndex(const QList<ProjectProfile>& profiles, const std::optional<QUuid>& activeProjectId);
// Removes a project's profile file; a file that is not there counts as removed.
WriteResult removeProfile(const QUuid& id);

struct LoadedProjects {
    QList<ProjectProfile> profiles;       // in index order, unreadable ones left out
    std::optional<QUuid> activeProjectId; // the index's active id when readable, else the first
    bool rebuiltIndex = false;            // the index could not be read; the profile files were used
};
// Reads the index and the profiles it names. A profile file, summary or
// favourite that cannot be read is skipped and logged, the rest kept. An
// index that is there but cannot be read is copied aside
// ("projects.json.unreadable") and the projects are rebuilt from the profile
// files in the folder, oldest first. Writes nothing else.
LoadedProjects loadProjects();

} // namespace ProjectProfileFiles
} // namespace qrv
