// SPDX-License-Identifier: MIT
#include "projects/ProjectSearchIndex.h"

#include "projects/ProjectNameOrder.h"
#include "projects/ProjectRelativePath.h"

#include <QDateTime>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <algorithm>

namespace qrv {

namespace {

QString matchForm(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toLower();
}

qsizetype perceivedLength(const QString& text)
{
    // Plain text below the combining marks has one character per unit.
    const bool simple = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x300; });
    if (simple)
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

struct Scored {
    int score;
    qsizetype length;
    qsizetype order;
    const QString* path;
};

// The best `limit` of `scored`, ordered by score, length, collation, order.
void rank(std::vector<Scored>& scored, int limit)
{
    const ProjectNameOrder collator;
    const auto before = [&](const Scored& a, const Scored& b) {
        if (a.score != b.score)
            return a.score < b.score;
        if (a.length != b.length)
            return a.length < b.length;
        const int order = collator.compare(*a.path, *b.path);
        if (order != 0)
            return order < 0;
        return a.order < b.order;
    };
    const auto middle = scored.begin() + std::min<qsizetype>(qsizetype(scored.size()), std::max(limit, 0));
    std::partial_sort(scored.begin(), middle, scored.end(), before);
    scored.erase(middle, scored.end());
}

int scoreOf(QStringView lowerPath, qsizetype nameStart, QStringView query)
{
    const QStringView name = lowerPath.mid(nameStart);
    if (name == query)
        return 0;
    if (name.startsWith(query))
        return 10;
    if (name.contains(query))
        return 20;
    if (lowerPath.contains(query))
        return 30;
    return -1;
}

} // namespace

ProjectSearchIndex::ProjectSearchIndex(const QList<ProjectFileNode>& tree)
{
    collect(tree);
}

void ProjectSearchIndex::collect(const QList<ProjectFileNode>& nodes)
{
    for (const ProjectFileNode& node : nodes) {
        if (node.isDirectory) {
            if (node.children)
                collect(*node.children);
        } else {
            add(node.relativePath);
        }
    }
}

void ProjectSearchIndex::add(const QString& path)
{
    Entry entry;
    entry.path = path;
    entry.lowerPath = matchForm(path);
    const qsizetype slash = entry.lowerPath.lastIndexOf(QLatin1Char('/'));
    entry.nameStart = slash < 0 ? 0 : slash + 1;
    entry.length = perceivedLength(path);
    m_entries.push_back(std::move(entry));
}

QString ProjectSearchIndex::normalizedQuery(const QString& query)
{
    return matchForm(query.trimmed());
}

QStringList ProjectSearchIndex::search(const QString& query, int limit) const
{
    const QString q = normalizedQuery(query);
    if (q.isEmpty())
        return {};
    std::vector<Scored> scored;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        const int score = scoreOf(entry.lowerPath, entry.nameStart, q);
        if (score >= 0)
            scored.push_back(Scored{score, entry.length, qsizetype(i), &entry.path});
    }
    rank(scored, limit);
    QStringList paths;
    paths.reserve(qsizetype(scored.size()));
    for (const Scored& item : scored)
        paths.append(*item.path);
    return paths;
}

QStringList ProjectSearchIndex::paths() const
{
    QStringList out;
    out.reserve(qsizetype(m_entries.size()));
    for (const Entry& entry : m_entries)
        out.append(entry.path);
    return out;
}

QList<PinnedProjectFile> ProjectSearchIndex::flattenedFiles(const QList<ProjectFileNode>& tree)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<PinnedProjectFile> files;
    for (const QString& path : ProjectSearchIndex(tree).paths())
        files.append(PinnedProjectFile{QUuid::createUuid(), path, false, now});
    return files;
}

QList<PinnedProjectFile> ProjectSearchIndex::searchProjectFiles(const QList<PinnedProjectFile>& files,
                                                                const QString& query, int limit)
{
    ProjectSearchIndex index;
    for (const PinnedProjectFile& file : files)
        index.add(file.relativePath);
    const QString q = normalizedQuery(query);
    if (q.isEmpty())
        return {};
    std::vector<Scored> scored;
    for (size_t i = 0; i < index.m_entries.size(); ++i) {
        const Entry& entry = index.m_entries[i];
        const int score = scoreOf(entry.lowerPath, entry.nameStart, q);
        if (score >= 0)
            scored.push_back(Scored{score, entry.length, qsizetype(i), &entry.path});
    }
    rank(scored, limit);
    QList<PinnedProjectFile> results;
    for (const Scored& item : scored)
        results.append(files[item.order]);
    return results;
}

} // namespace qrv
