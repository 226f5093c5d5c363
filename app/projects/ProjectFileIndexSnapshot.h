// SPDX-License-Identifier: MIT
#pragma once

#include "projects/ProjectFileNode.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

namespace qrv {

// What a walk found at the project's root folder.
enum class ProjectRootStatus {
    Listed,     // the folder was read (its tree may still be empty)
    Missing,    // nothing is at the root path any more
    NotAFolder, // the root path names a file
    Unreadable, // the folder exists but cannot be listed
};

// The result of one walk of a project folder, in memory only; replaced whole
// by a newer walk.
struct ProjectFileIndexSnapshot {
    QUuid projectID;
    QList<ProjectFileNode> tree;
    QDateTime indexedAt;
    ProjectRootStatus rootStatus = ProjectRootStatus::Listed;
    bool reachedNodeCap = false; // the walk stopped early; the tree is partial
    quint64 generation = 0;      // the walk's order among all walks started

    friend bool operator==(const ProjectFileIndexSnapshot&, const ProjectFileIndexSnapshot&) = default;
};

} // namespace qrv
