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
    // The name on disk is not valid UTF-8 (bytes of another encoding, such
    // as Latin-1): `name` and `relativePath` show each byte that could not be
    // read as "\xNN", so they name no file, and the entry is never inserted
    // as a path. A folder with such a name cannot be listed by its shown path.
    bool hasUndecodableName = false;

    // The node's identity in lists: its path, or its name for the root.
    const QString& id() const { return relativePath.isEmpty() ? name : relativePath; }

    // All five fields; children equal when both absent or equal element by element.
    friend bool operator==(const ProjectFileNode& a, const ProjectFileNode& b);
};

// The node at `relativePath` in `tree`, found component by component;
// nullptr when there is none.
const ProjectFileNode* findProjectFileNode(const QList<ProjectFileNode>& tree, const QString& relativePath);

// A file name as read from the file system: its UTF-8 text, with each byte
// that is not part of valid UTF-8 written as "\xNN" (upper-case hex);
// `undecodable` tells whether there was any.
QString readableFileName(const QByteArray& bytes, bool* undecodable);

} // namespace qrv
