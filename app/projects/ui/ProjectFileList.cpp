// SPDX-License-Identifier: MIT
#include "projects/ui/ProjectFileList.h"

#include "core/Localizer.h"
#include "projects/ProjectProfileStore.h"
#include "projects/ui/ProjectFavoriteFileRow.h"
#include "projects/ui/ProjectFileTreeRow.h"
#include "projects/ui/ProjectsEmptyState.h"
#include "projects/ui/TreeLines.h"
#include "widgets/LazyRowColumn.h"
#include "widgets/Palette.h"
#include "widgets/TypeScale.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace qrv {

namespace {

// The placeholders of the file area are at least this tall.
constexpr int kPlaceholderMinimumHeight = 280;

// The tree the list shows with its lines and what the rows are built from,
// kept alive together: the lines point into the tree, which is only read.
struct ShownTree {
    QList<ProjectFileNode> nodes;
    std::vector<TreeLine> lines;
    QSet<QString> favorites;
    QSet<QString> expanded;
};

} // namespace

ProjectFileList::ProjectFileList(ProjectProfileStore& store, QWidget* parent) : QWidget(parent), m_store(store)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll);
}

void ProjectFileList::rebuild(const std::optional<ProjectProfile>& project, Mode mode,
                              const QSet<QString>& expandedNodeIDs, const std::optional<QString>& selectedPath,
                              InterfaceLanguage language)
{
    const int scrollValue = m_scroll->verticalScrollBar()->value();
    // What the rows on screen show now, for the rows that replace them.
    const std::optional<QUuid> projectID = project ? std::optional<QUuid>(project->id) : std::nullopt;
    m_shownDimming.clear();
    if (projectID && projectID == m_shownProject) {
        for (ProjectFileTreeRow* row : treeRows())
            m_shownDimming.insert(row->relativePath(), row->isDimmed());
    }
    m_shownProject = projectID;
    m_host = new QWidget;
    m_host->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(m_host);
    layout->setContentsMargins(0, 4, 16, 4);
    layout->setSpacing(mode == Mode::Favorites ? 4 : 2);
    m_rows = nullptr;
    m_emptyState = nullptr;
    m_selectedPath = selectedPath;

    if (!project) {
        showEmptyState(QStringLiteral("folder"), localizedString(QStringLiteral("projects.select_project"), language),
                       localizedString(QStringLiteral("projects.files_available_during_dictation"), language));
    } else if (mode == Mode::Favorites) {
        addFavoriteRows(*project, language);
    } else {
        addTree(*project, expandedNodeIDs, language);
    }
    if (!m_emptyState)
        layout->addStretch(1);

    // The old list may hold the row whose click led here: it goes once the
    // click has been handled.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(m_host);
    m_host->adjustSize();
    m_scroll->verticalScrollBar()->setValue(scrollValue);
    setSelectedPath(selectedPath);
}

void ProjectFileList::showEmptyState(const QString& symbol, const QString& title, const QString& subtitle)
{
    m_emptyState = new ProjectsEmptyState(symbol, title, subtitle, m_host);
    m_emptyState->setMinimumHeight(kPlaceholderMinimumHeight);
    m_host->layout()->addWidget(m_emptyState);
}

void ProjectFileList::addTree(const ProjectProfile& project, const QSet<QString>& expanded, InterfaceLanguage language)
{
    // Reading the tree of a project without one starts its walk at once, so
    // the "being read" placeholder shows in this same pass.
    const QList<ProjectFileNode> tree = m_store.fileTree(project.id);
    const auto snapshot = m_store.snapshot(project.id);
    if (tree.isEmpty()) {
        if (m_store.isIndexing(project.id)) {
            showEmptyState(QStringLiteral("arrow.triangle.2.circlepath"),
                           localizedString(QStringLiteral("projects.indexing"), language));
        } else if (snapshot
                   && (snapshot->rootStatus == ProjectRootStatus::Missing
                       || snapshot->rootStatus == ProjectRootStatus::NotAFolder)) {
            showEmptyState(
                QStringLiteral("exclamationmark.triangle"),
                localizedString(QStringLiteral("projects.folder_missing_message"), language).arg(project.rootPath));
        } else if (snapshot && snapshot->rootStatus == ProjectRootStatus::Unreadable) {
            showEmptyState(
                QStringLiteral("exclamationmark.triangle"),
                localizedString(QStringLiteral("projects.folder_unreadable_message"), language).arg(project.rootPath));
        }
        // A folder that was read and holds nothing shows an empty list.
        return;
    }
    if (snapshot && snapshot->reachedNodeCap) {
        auto* note = new QLabel(localizedString(QStringLiteral("projects.index_partial_message"), language), m_host);
        note->setWordWrap(true);
        note->setFont(styledFont(font(), TypeScale::caption));
        setTextColor(note, Palette::orange());
        m_host->layout()->addWidget(note);
    }
    auto shown = std::make_shared<ShownTree>();
    shown->nodes = tree;
    shown->expanded = expanded;
    for (const PinnedProjectFile& file : m_store.favoriteFiles(project.id))
        shown->favorites.insert(file.relativePath);
    appendTreeLines(
        std::as_const(shown->nodes), 0, [&](const QString& id) { return shown->expanded.contains(id); }, shown->lines);
    std::vector<int> heights;
    heights.reserve(shown->lines.size());
    const int folderHeight = rowHeight(RowKind::Folder, language);
    const int fileHeight = rowHeight(RowKind::File, language);
    for (const TreeLine& line : shown->lines)
        heights.push_back(line.node->isDirectory ? folderHeight : fileHeight);
    m_rows = new LazyRowColumn(*m_scroll, m_host);
    m_rows->setRows(std::move(heights), m_host->layout()->spacing(),
                    [this, shown, project, language](int index, QWidget* parent) {
                        const TreeLine& line = shown->lines[std::size_t(index)];
                        return makeTreeRow(*line.node, line.depth, project, shown->favorites, shown->expanded, language,
                                           parent);
                    });
    m_host->layout()->addWidget(m_rows);
}

int ProjectFileList::rowHeight(RowKind kind, InterfaceLanguage language)
{
    int& height = m_rowHeights[std::size_t(kind)];
    if (height > 0)
        return height;
    // Built hidden inside the list's viewport, so it has the fonts and styles
    // of the rows it stands for.
    std::unique_ptr<QWidget> row;
    if (kind == RowKind::Favorite) {
        row = std::make_unique<ProjectFavoriteFileRow>(QStringLiteral("docs/README.md"),
                                                       ProjectFileRowBase::Exclusion::Included, language,
                                                       m_scroll->viewport());
    } else {
        const bool folder = kind == RowKind::Folder;
        const ProjectFileNode node{folder ? QStringLiteral("docs") : QStringLiteral("docs/README.md"),
                                   folder ? QStringLiteral("docs") : QStringLiteral("README.md"), folder,
                                   folder ? std::optional<QList<ProjectFileNode>>(QList<ProjectFileNode>{})
                                          : std::nullopt,
                                   false};
        row = std::make_unique<ProjectFileTreeRow>(node, 0, ProjectFileTreeRow::Expansion::Collapsed,
                                                   ProjectFileTreeRow::Favorite::No,
                                                   ProjectFileRowBase::Exclusion::Included, language,
                                                   m_scroll->viewport());
    }
    height = row->sizeHint().height();
    return height;
}

QWidget* ProjectFileList::makeTreeRow(const ProjectFileNode& node, int depth, const ProjectProfile& project,
                                      const QSet<QString>& favorites, const QSet<QString>& expanded,
                                      InterfaceLanguage language, QWidget* parent)
{
    const QString path = node.relativePath;
    const QString id = node.id();
    const bool isDirectory = node.isDirectory;
    const bool isExpanded = isDirectory && expanded.contains(id);
    auto* row = new ProjectFileTreeRow(
        node, depth, isExpanded ? ProjectFileTreeRow::Expansion::Expanded : ProjectFileTreeRow::Expansion::Collapsed,
        favorites.contains(path) ? ProjectFileTreeRow::Favorite::Yes : ProjectFileTreeRow::Favorite::No,
        m_store.isExcluded(project.id, path) ? ProjectFileRowBase::Exclusion::Excluded
                                             : ProjectFileRowBase::Exclusion::Included,
        language, parent);
    if (const auto shown = m_shownDimming.constFind(path); shown != m_shownDimming.cend()) {
        row->easeExclusionFrom(*shown ? ProjectFileRowBase::Exclusion::Excluded
                                      : ProjectFileRowBase::Exclusion::Included);
        m_shownDimming.erase(shown);
    }
    row->highlight().setSelectedImmediately(m_selectedPath && path == *m_selectedPath);
    connect(row, &ProjectFileRowBase::selectRequested, this, [this, path] { emit selectRequested(path); });
    connect(row, &ProjectFileTreeRow::expansionToggleRequested, this,
            [this, id] { emit expansionToggleRequested(id); });
    connect(row, &ProjectFileTreeRow::favoriteToggleRequested, this,
            [this, path, isDirectory] { emit favoriteToggleRequested(path, isDirectory); });
    connect(row, &ProjectFileTreeRow::exclusionToggleRequested, this,
            [this, path] { emit exclusionToggleRequested(path); });
    connect(row, &ProjectFileTreeRow::showInFileManagerRequested, this,
            [this, path, isDirectory] { emit showNodeRequested(path, isDirectory); });
    return row;
}

void ProjectFileList::addFavoriteRows(const ProjectProfile& project, InterfaceLanguage language)
{
    const QList<PinnedProjectFile> favorites = m_store.favoriteFiles(project.id);
    if (favorites.isEmpty()) {
        showEmptyState(QStringLiteral("star"), localizedString(QStringLiteral("projects.no_favorites"), language));
        return;
    }
    QStringList paths;
    paths.reserve(favorites.size());
    for (const PinnedProjectFile& file : favorites)
        paths << file.relativePath;
    m_rows = new LazyRowColumn(*m_scroll, m_host);
    m_rows->setRows(std::vector<int>(std::size_t(paths.size()), rowHeight(RowKind::Favorite, language)),
                    m_host->layout()->spacing(), [this, paths, project, language](int index, QWidget* parent) {
                        return makeFavoriteRow(paths[index], project, language, parent);
                    });
    m_host->layout()->addWidget(m_rows);
}

QWidget* ProjectFileList::makeFavoriteRow(const QString& path, const ProjectProfile& project,
                                          InterfaceLanguage language, QWidget* parent)
{
    auto* row = new ProjectFavoriteFileRow(path,
                                           m_store.isExcluded(project.id, path)
                                               ? ProjectFileRowBase::Exclusion::Excluded
                                               : ProjectFileRowBase::Exclusion::Included,
                                           language, parent);
    row->setSelected(m_selectedPath && path == *m_selectedPath);
    connect(row, &ProjectFileRowBase::selectRequested, this, [this, path] { emit selectRequested(path); });
    connect(row, &ProjectFavoriteFileRow::removeFavoriteRequested, this,
            [this, path] { emit removeFavoriteRequested(path); });
    connect(row, &ProjectFavoriteFileRow::showInFileManagerRequested, this,
            [this, path] { emit showFavoriteRequested(path); });
    return row;
}

void ProjectFileList::setSelectedPath(const std::optional<QString>& selectedPath)
{
    m_selectedPath = selectedPath;
    for (ProjectFileTreeRow* row : treeRows())
        row->setSelected(selectedPath && row->relativePath() == *selectedPath);
    for (ProjectFavoriteFileRow* row : favoriteRows())
        row->setSelected(selectedPath && row->relativePath() == *selectedPath);
}

QList<ProjectFileTreeRow*> ProjectFileList::treeRows() const
{
    QList<ProjectFileTreeRow*> rows;
    if (m_rows) {
        for (QWidget* widget : m_rows->builtRows()) {
            if (auto* row = qobject_cast<ProjectFileTreeRow*>(widget))
                rows.append(row);
        }
    }
    return rows;
}

QList<ProjectFavoriteFileRow*> ProjectFileList::favoriteRows() const
{
    QList<ProjectFavoriteFileRow*> rows;
    if (m_rows) {
        for (QWidget* widget : m_rows->builtRows()) {
            if (auto* row = qobject_cast<ProjectFavoriteFileRow*>(widget))
                rows.append(row);
        }
    }
    return rows;
}

ProjectFileTreeRow* ProjectFileList::treeRow(const QString& relativePath) const
{
    for (ProjectFileTreeRow* row : treeRows()) {
        if (row->relativePath() == relativePath)
            return row;
    }
    return nullptr;
}

ProjectFavoriteFileRow* ProjectFileList::favoriteRow(const QString& relativePath) const
{
    for (ProjectFavoriteFileRow* row : favoriteRows()) {
        if (row->relativePath() == relativePath)
            return row;
    }
    return nullptr;
}

} // namespace qrv

#include "moc_ProjectFileList.cpp"
