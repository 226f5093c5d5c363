// SPDX-License-Identifier: MIT
#include "projects/ProjectFileNode.h"

#include <algorithm>

namespace qrv {

bool operator==(const ProjectFileNode& a, const ProjectFileNode& b)
{
    if (a.relativePath != b.relativePath || a.name != b.name || a.isDirectory != b.isDirectory
        || a.children.has_value() != b.children.has_value())
        return false;
    if (!a.children)
        return true;
    return std::equal(a.children->cbegin(), a.children->cend(), b.children->cbegin(), b.children->cend());
}

} // namespace qrv
