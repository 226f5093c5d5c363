// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qrv {

// One entry of a project's file tree, in memory only.
struct ProjectFileNode {
    QString relativePath; // below the project root, "/"-separated, never absolute
    QString name;         // the last component
    bool isDirectory = false;
    // Nothing for a file; for a folder its entries in display order, empty
    // for an empty folder, one that could not be listed, one on the deepest
    // listed level, and a symbolic link to a folder (never entered).
    std::optional<QList<ProjectFileNode>> children;

    // The node's identity in lists: its path, or its name for the root.
    const QString& id() const { return relativePath.isEmpty() ? name : relativePath; }

    // All four fields; children equal when both absent or equal element by element.
    friend bool operator==(const ProjectFileNode& a, const ProjectFileNode& b);
};

} // namespace qrv
