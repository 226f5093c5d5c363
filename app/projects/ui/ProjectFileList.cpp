// SPDX-License-Identifier: MIT
#include "projects/ui/ProjectFileList.h"

#include "core/Localizer.h"
#include "projects/ProjectProfileStore.h"
#include "projects/ui/ProjectFavoriteFileRow.h"
#include "projects/ui/ProjectFileTreeRow.h"
#include "projects/ui/ProjectsEmptyState.h"
#include "widgets/Palette.h"
#include "widgets/TypeScale.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qrv {

namespace {
// The placeholders of the file area are at least this tall.
constexpr int kPlaceholderMinimumHeight = 280;
} // namespace

ProjectFileList::ProjectFileList(ProjectProfileStore& store, QWidget* parent)
    : QWidget(parent), m_store(store)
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
    m_host = new QWidget;
    m_host->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(m_host);
    layout->setContentsMargins(0, 4, 16, 4);
    layout->setSpacing(mode == Mode::Favorites ? 4 : 2);
    m_treeRows.clear();
    m_favoriteRows.clear();
    m_emptyState = nullptr;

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
    QSet<QString> favorites;
    for (const PinnedProjectFile& file : m_store.favoriteFiles(project.id))
        favorites.insert(file.relativePath);
    addTreeRows(tree, 0, project, favorites, expanded, language);
}

void ProjectFileList::addTreeRows(const QList<ProjectFileNode>& nodes, int depth, const ProjectProfile& project,
                                  const QSet<QString>& favorites, const QSet<QString>& expanded,
                                  InterfaceLanguage language)
{
    for (const ProjectFileNode& node : nodes) {
        const QString path = node.relativePath;
        const QString id = node.id();
        const bool isDirectory = node.isDirectory;
        const bool isExpanded = isDirectory && expanded.contains(id);
        auto* row = new ProjectFileTreeRow(
            node, depth,
            isExpanded ? ProjectFileTreeRow::Expansion::Expanded : ProjectFileTreeRow::Expansion::Collapsed,
            favorites.contains(path) ? ProjectFileTreeRow::Favorite::Yes : ProjectFileTreeRow::Favorite::No,
            m_store.isExcluded(project.id, path) ? ProjectFileRowBase::Exclusion::Excluded
                                                 : ProjectFileRowBase::Exclusion::Included,
            language, m_host);
        connect(row, &ProjectFileRowBase::selectRequested, this, [this, path] { emit selectRequested(path); });
        connect(row, &ProjectFileTreeRow::expansionToggleRequested, this,
                [this, id] { emit expansionToggleRequested(id); });
        connect(row, &ProjectFileTreeRow::favoriteToggleRequested, this,
                [this, path, isDirectory] { emit favoriteToggleRequested(path, isDirectory); });
        connect(row, &ProjectFileTreeRow::exclusionToggleRequested, this,
                [this, path] { emit exclusionToggleRequested(path); });
        connect(row, &ProjectFileTreeRow::showInFileManagerRequested, this,
                [this, path, isDirectory] { emit showNodeRequested(path, isDirectory); });
        m_host->layout()->addWidget(row);
        m_treeRows.append(row);
        // A collapsed folder's subtree is not built at all.
        if (isExpanded && node.children)
            addTreeRows(*node.children, depth + 1, project, favorites, expanded, language);
    }
}

void ProjectFileList::addFavoriteRows(const ProjectProfile& project, InterfaceLanguage language)
{
    const QList<PinnedProjectFile> favorites = m_store.favoriteFiles(project.id);
    if (favorites.isEmpty()) {
        showEmptyState(QStringLiteral("star"), localizedString(QStringLiteral("projects.no_favorites"), language));
        return;
    }
    for (const PinnedProjectFile& file : favorites) {
        const QString path = file.relativePath;
        auto* row = new ProjectFavoriteFileRow(path,
                                               m_store.isExcluded(project.id, path)
                                                   ? ProjectFileRowBase::Exclusion::Excluded
                                                   : ProjectFileRowBase::Exclusion::Included,
                                               language, m_host);
        connect(row, &ProjectFileRowBase::selectRequested, this, [this, path] { emit selectRequested(path); });
        connect(row, &ProjectFavoriteFileRow::removeFavoriteRequested, this,
                [this, path] { emit removeFavoriteRequested(path); });
        connect(row, &ProjectFavoriteFileRow::showInFileManagerRequested, this,
                [this, path] { emit showFavoriteRequested(path); });
        m_host->layout()->addWidget(row);
        m_favoriteRows.append(row);
    }
}

void ProjectFileList::setSelectedPath(const std::optional<QString>& selectedPath)
{
    for (ProjectFileTreeRow* row : m_treeRows)
        row->setSelected(selectedPath && row->relativePath() == *selectedPath);
    for (ProjectFavoriteFileRow* row : m_favoriteRows)
        row->setSelected(selectedPath && row->relativePath() == *selectedPath);
}

ProjectFileTreeRow* ProjectFileList::treeRow(const QString& relativePath) const
{
    for (ProjectFileTreeRow* row : m_treeRows) {
        if (row->relativePath() == relativePath)
            return row;
    }
    return nullptr;
}

ProjectFavoriteFileRow* ProjectFileList::favoriteRow(const QString& relativePath) const
{
    for (ProjectFavoriteFileRow* row : m_favoriteRows) {
        if (row->relativePath() == relativePath)
            return row;
    }
    return nullptr;
}

} // namespace qrv
