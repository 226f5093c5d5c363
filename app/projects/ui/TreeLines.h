// SPDX-License-Identifier: MIT
#pragma once

#include "projects/ProjectFileNode.h"

#include <QList>

#include <vector>

namespace qrv {

// One line of a file tree as a list shows it: a node and its nesting depth.
struct TreeLine {
    const ProjectFileNode* node;
    int depth;
};

// Each node, then the lines of an expanded folder's children below it; a
// collapsed folder's subtree gives no lines at all. `isExpanded` is asked
// with a folder's id.
template <typename IsExpanded>
void appendTreeLines(const QList<ProjectFileNode>& nodes, int depth, const IsExpanded& isExpanded,
                     std::vector<TreeLine>& lines)
{
    for (const ProjectFileNode& node : nodes) {
        lines.push_back(TreeLine{&node, depth});
        if (node.isDirectory && node.children && isExpanded(node.id()))
            appendTreeLines(*node.children, depth + 1, isExpanded, lines);
    }
}

} // namespace qrv
