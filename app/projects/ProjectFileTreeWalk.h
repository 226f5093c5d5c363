// SPDX-License-Identifier: MIT
#pragma once

#include "projects/ProjectFileIndexSnapshot.h"
#include "projects/ProjectFileNode.h"

#include <QList>
#include <QString>

#include <atomic>

namespace qrv {

// The walk of one project folder into a file tree. Reads only its arguments;
// safe on any thread (the store runs it on a low-priority worker).
//
// Rules: entries down to ten levels (the root's own entries are level 0; a
// folder on the tenth level is listed with no children); names starting with
// "." and the ignored names are left out; folders come before files, each
// group in the locale's case-insensitive order, equal names in listing order;
// a symbolic link to a folder is listed as a folder but never entered, so a
// link loop cannot trap the walk; a folder that cannot be listed has no
// children; a name that is not valid UTF-8 is kept with its unreadable bytes
// shown as "\xNN" and marked (a folder so named is not entered). The walk stops adding entries at the node cap, so a huge folder
// (a project at "/") cannot exhaust memory.
class ProjectFileTreeWalk final {
public:
    static constexpr int kDeepestLevel = 9;
    static constexpr qsizetype kDefaultNodeCap = 200'000;

    struct Result {
        QList<ProjectFileNode> tree;
        qsizetype nodeCount = 0;
        bool reachedNodeCap = false;
        ProjectRootStatus rootStatus = ProjectRootStatus::Listed;
    };

    // Walks `rootPath`. A set `cancelled` flag ends the walk early with what
    // it has (the caller then throws the result away).
    static Result walk(const QString& rootPath, qsizetype nodeCap = kDefaultNodeCap,
                       const std::atomic_bool* cancelled = nullptr);

    // The names every walk leaves out, files and folders alike, compared
    // exactly: ".DS_Store", ".git", ".swiftpm", ".build", "DerivedData",
    // "node_modules", "build", "dist", ".next", ".turbo".
    static bool isIgnoredName(const QString& name);
};

} // namespace qrv
