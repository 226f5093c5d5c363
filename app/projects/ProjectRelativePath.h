// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

namespace qrv {

// Paths inside a project as they are stored ("src/app/main.c": components
// separated by "/", no leading "/"). A stored path comes from a file the user
// could have edited, so it is checked before it is joined to the project's
// root: an absolute path, or one with a ".." component, would name a file
// outside the project.
namespace ProjectRelativePath {

// Whether the path stays inside the root when joined to it: not empty, not
// absolute, no "." or ".." component, no empty component, no NUL.
bool isSafe(const QString& relativePath);

// The root with its trailing "/" removed ("/" stays "/"), "." and ".."
// segments resolved; symbolic links are not resolved.
QString normalizedRoot(const QString& rootPath);

// The absolute path of `relativePath` below `rootPath`; nothing when the
// relative path is not safe.
std::optional<QString> join(const QString& rootPath, const QString& relativePath);

// The last component of a relative path ("src/main.c" → "main.c").
QString fileName(const QString& relativePath);

} // namespace ProjectRelativePath
} // namespace qrv
