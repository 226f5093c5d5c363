// SPDX-License-Identifier: MIT
#include "projects/ProjectSearchIndex.h"

#include "projects/ProjectNameOrder.h"
#include "projects/ProjectRelativePath.h"

#include <QDateTime>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <algorithm>
#include <string_view>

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

// One pass over the path: the name is searched first, and the folders only
// when the name holds no match. A match in the folders starts before the
// name, so it ends within the name's first query-length-less-one characters.
// Both sides are already in match form, so a plain code-unit search serves
// (the standard one, which is much quicker than QStringView's for these short
// paths and queries).
int scoreOf(std::u16string_view lowerPath, size_t nameStart, std::u16string_view query)
{
    const size_t at = lowerPath.find(query, nameStart);
    if (at == nameStart)
        return lowerPath.size() - nameStart == query.size() ? 0 : 10;
    if (at != std::u16string_view::npos)
        return 20;
    const size_t folderSpan = std::min(lowerPath.size(), nameStart + query.size() - 1);
    if (lowerPath.substr(0, folderSpan).find(query) != std::u16string_view::npos)
        return 30;
    return -1;
}

std::u16string_view codeUnits(QStringView text)
{
    return {text.utf16(), size_t(text.size())};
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

std::vector<qsizetype> ProjectSearchIndex::rankedEntries(const QString& query, int limit) const
{
    const QString normalized = normalizedQuery(query);
    if (normalized.isEmpty())
        return {};
    const std::u16string_view q = codeUnits(normalized);
    std::vector<Scored> scored;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        const int score = scoreOf(codeUnits(entry.lowerPath), size_t(entry.nameStart), q);
        if (score >= 0)
            scored.push_back(Scored{score, entry.length, qsizetype(i), &entry.path});
    }
    rank(scored, limit);
    std::vector<qsizetype> order;
    order.reserve(scored.size());
    for (const Scored& item : scored)
        order.push_back(item.order);
    return order;
}

QStringList ProjectSearchIndex::search(const QString& query, int limit) const
{
    QStringList paths;
    for (const qsizetype i : rankedEntries(query, limit))
        paths.append(m_entries[size_t(i)].path);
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
    QList<PinnedProjectFile> results;
    for (const qsizetype i : index.rankedEntries(query, limit))
        results.append(files[i]);
    return results;
}

} // namespace qrv
