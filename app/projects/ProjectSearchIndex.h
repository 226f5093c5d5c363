// SPDX-License-Identifier: MIT
#pragma once

#include "projects/PinnedProjectFile.h"
#include "projects/ProjectFileNode.h"

#include <QCollator>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace qrv {

// The files of a project tree, prepared once for typed search: each file's
// path lowercased (canonically composed), so that answering a typed key is
// one substring scan of each path.
//
// Ranking of a query q (trimmed, lowercased): 0 when the file name equals q,
// 10 when it begins with q, 20 when it contains q, 30 when only the path
// contains q; files matching nothing are left out. Ties go to the shorter
// path (in user-perceived characters), then to the locale's case-insensitive
// order, then to tree order. An empty query finds nothing.
//
// Built and used on one thread (the main thread); immutable once built.
class ProjectSearchIndex final {
public:
    static constexpr int kResultLimit = 50;

    ProjectSearchIndex() = default;
    // The files of `tree`, depth first in tree order; folders give only their
    // descendants.
    explicit ProjectSearchIndex(const QList<ProjectFileNode>& tree);

    // The relative paths of the best `limit` files for `query`, best first.
    QStringList search(const QString& query, int limit = kResultLimit) const;

    qsizetype fileCount() const { return qsizetype(m_entries.size()); }
    // The files' paths in tree order.
    QStringList paths() const;

    // The folders-and-files tree flattened into files, as new pinned entries.
    static QList<PinnedProjectFile> flattenedFiles(const QList<ProjectFileNode>& tree);
    // The ranking above over a list of files; each result is the given entry.
    static QList<PinnedProjectFile> searchProjectFiles(const QList<PinnedProjectFile>& files, const QString& query,
                                                       int limit = kResultLimit);
    // The query as it is matched: trimmed, composed, lowercased.
    static QString normalizedQuery(const QString& query);

private:
    struct Entry {
        QString path;
        QString lowerPath;
        qsizetype nameStart = 0; // where the name begins in lowerPath
        qsizetype length = 0;    // user-perceived characters of path
    };
    void add(const QString& path);
    void collect(const QList<ProjectFileNode>& nodes);
    // The positions in m_entries of the best `limit` files, best first.
    std::vector<qsizetype> rankedEntries(const QString& query, int limit) const;

    std::vector<Entry> m_entries;
};

} // namespace qrv
