// SPDX-License-Identifier: MIT
#include "projects/ui/QuickInsertPanelView.h"

#include "core/Localizer.h"
#include "platform/DesktopFileManager.h"
#include "projects/ProjectProfileStore.h"
#include "projects/ProjectQuickInsertSearchState.h"
#include "projects/ProjectRelativePath.h"
#include "projects/QuickInsertExpansionState.h"
#include "projects/ui/QuickInsertFileRow.h"
#include "projects/ui/QuickInsertFolderRow.h"
#include "projects/ui/QuickInsertPanelHeader.h"
#include "projects/ui/QuickInsertScrollHints.h"
#include "projects/ui/QuickInsertSearchResultRow.h"
#include "projects/ui/TreeLines.h"
#include "widgets/LazyRowColumn.h"
#include "widgets/Motion.h"
#include "widgets/Palette.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>
#include <utility>

namespace qrv {

namespace {

// The tree the panel shows and its lines, kept alive together: the lines
// point into the tree, which is only ever read.
struct ShownPanelTree {
    QList<ProjectFileNode> nodes;
    std::vector<TreeLine> lines;
};

} // namespace

QuickInsertPanelView::QuickInsertPanelView(Parts parts, InterfaceLanguage language,
                                           QuickInsertPanel::SelectionHandler onSelect, QWidget* parent)
    : QWidget(parent), m_parts(parts), m_language(language), m_onSelect(std::move(onSelect)),
      m_displayMode(QuickInsertPanelPlacement::loadDisplayMode()), m_marks(new QuickInsertMarks(this))
{
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_header = new QuickInsertPanelHeader(m_parts.store, m_parts.search, m_language, this);
    connect(m_header, &QuickInsertPanelHeader::displayModeChosen, this, &QuickInsertPanelView::setDisplayMode);
    layout->addWidget(m_header);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    m_hints = new QuickInsertScrollHints(this, kHintFadeMilliseconds, kEasing);

    connect(&m_parts.store, &ProjectProfileStore::projectsChanged, this, [this] {
        refreshHeader();
        refreshContent();
    });
    connect(&m_parts.store, &ProjectProfileStore::activeProjectChanged, this,
            &QuickInsertPanelView::onActiveProjectChanged);
    connect(&m_parts.store, &ProjectProfileStore::fileIndexChanged, this, [this](const QUuid& id) {
        if (id == activeProjectId())
            refreshContent();
    });
    connect(&m_parts.store, &ProjectProfileStore::indexingChanged, this, [this](const QUuid& id) {
        if (id == activeProjectId())
            refreshContent();
    });
    connect(&m_parts.search, &ProjectQuickInsertSearchState::changed, this, &QuickInsertPanelView::onSearchChanged);
    connect(&m_parts.search, &ProjectQuickInsertSearchState::selectCurrentRequested, this,
            &QuickInsertPanelView::selectCurrentResult);
    connect(&m_parts.expansion, &QuickInsertExpansionState::changed, this, &QuickInsertPanelView::refreshContent);

    m_scrollMotion.setDuration(kScrollMilliseconds);
    m_scrollMotion.setEasingCurve(kEasing);
    connect(&m_scrollMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (!m_reconfiguringScroll)
            m_scroll->verticalScrollBar()->setValue(value.toInt());
    });

    m_shownProject = activeProjectId();
    m_parts.expansion.resetIfNeeded(m_shownProject);
    refreshHeader();
    refreshContent();
}

QString QuickInsertPanelView::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_language);
}

std::optional<QUuid> QuickInsertPanelView::activeProjectId() const
{
    return m_parts.store.activeProjectId() && m_parts.store.activeProject() ? m_parts.store.activeProjectId()
                                                                            : std::nullopt;
}

void QuickInsertPanelView::refreshHeader()
{
    m_header->refresh(m_displayMode);
}

void QuickInsertPanelView::setDisplayMode(DisplayMode mode)
{
    QuickInsertPanelPlacement::saveDisplayMode(mode);
    m_displayMode = mode;
    refreshHeader();
    refreshContent();
}

void QuickInsertPanelView::onActiveProjectChanged()
{
    const auto now = activeProjectId();
    refreshHeader();
    if (now != m_shownProject) {
        m_shownProject = now;
        m_parts.expansion.resetIfNeeded(now);
        m_parts.search.reset();
    }
    refreshContent();
}

void QuickInsertPanelView::showMessage(const QString& message)
{
    m_message = new QLabel(message, m_listHost);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(Palette::secondary(this))));
    m_message->setContentsMargins(12, 28, 12, 28);
    m_listLayout->addWidget(m_message);
}

QString QuickInsertPanelView::emptyMessage() const
{
    return m_message ? m_message->text() : QString();
}

QList<QWidget*> QuickInsertPanelView::listRows() const
{
    return m_rows ? m_rows->builtRows() : QList<QWidget*>{};
}

int QuickInsertPanelView::rowHeight(RowKind kind)
{
    int& height = m_rowHeights[std::size_t(kind)];
    if (height > 0)
        return height;
    // Built hidden inside the list's viewport, so it has the fonts and styles
    // of the rows it stands for.
    const QString path = QStringLiteral("docs/README.md");
    std::unique_ptr<QWidget> row;
    switch (kind) {
    case RowKind::Folder:
        row = std::make_unique<QuickInsertFolderRow>(path, QStringLiteral("docs"), 0, false, m_language,
                                                     m_scroll->viewport());
        break;
    case RowKind::TreeFile:
    case RowKind::Favorite:
        row = std::make_unique<QuickInsertFileRow>(path, 0, kind == RowKind::Favorite, m_language, nullptr, QString(),
                                                   m_scroll->viewport());
        break;
    case RowKind::SearchResult:
        row = std::make_unique<QuickInsertSearchResultRow>(path, false, QStringLiteral("read"), m_language,
                                                           m_scroll->viewport());
        break;
    }
    height = row->sizeHint().height();
    return height;
}

void QuickInsertPanelView::setRows(std::vector<int> heights, std::function<QWidget*(int, QWidget*)> build)
{
    m_rows = new LazyRowColumn(*m_scroll, m_listHost);
    m_rows->setRows(std::move(heights), m_listLayout->spacing(), std::move(build));
    m_listLayout->addWidget(m_rows);
}

void QuickInsertPanelView::refreshContent()
{
    // Each refresh builds the list anew; rows hold no state of their own.
    if (m_refreshing)
        return;
    m_refreshing = true;
    m_results.clear();
    if (m_parts.search.isVisible()) {
        m_results = activeProjectId() ? searchResults() : QStringList{};
        // Clamps the selection; the change it announces finds this refresh running.
        if (m_results.size() != m_parts.search.resultCount())
            m_parts.search.updateResultCount(int(m_results.size()));
    }
    const int scrollValue = m_scroll->verticalScrollBar()->value();
    const int shownSelection = m_selectedResult;
    auto* host = new QWidget;
    host->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(host);
    m_listLayout->setContentsMargins(8, 0, 8, 10);
    m_listLayout->setSpacing(2);
    m_listHost = host;
    m_message = nullptr;
    m_rows = nullptr;
    m_selectedResult = -1;
    if (m_pickProblem) {
        auto* note = new QLabel(*m_pickProblem, host);
        note->setObjectName(QStringLiteral("quickInsertPickProblem"));
        // It may name a file: shown as it is, never as markup.
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(Palette::orange())));
        m_listLayout->addWidget(note);
    }
    if (m_parts.search.isVisible())
        refreshSearch();
    else
        refreshFileList();
    m_listLayout->addStretch(1);
    m_scroll->setWidget(host); // deletes the previous list
    m_scroll->widget()->adjustSize();
    if (m_parts.search.isVisible()) {
        const bool sameText = m_parts.search.text() == m_lastSearchText;
        if (sameText) {
            m_scroll->verticalScrollBar()->setValue(scrollValue);
        } else {
            // New text: its best result at the top, at once.
            m_scrollMotion.stop();
            m_scroll->verticalScrollBar()->setValue(0);
        }
        m_lastSearchText = m_parts.search.text();
        if (sameText && shownSelection >= 0 && m_selectedResult >= 0 && m_selectedResult != shownSelection)
            scrollToResult(m_selectedResult);
    } else {
        m_scrollMotion.stop();
        m_lastSearchText.clear();
        m_scroll->verticalScrollBar()->setValue(scrollValue);
    }
    placeHints();
    m_refreshing = false;
}

void QuickInsertPanelView::refreshFileList()
{
    const auto projectId = activeProjectId();
    if (m_displayMode == DisplayMode::Favorites) {
        const QList<PinnedProjectFile> favourites = projectId ? m_parts.store.visibleFavoriteFiles(*projectId)
                                                              : QList<PinnedProjectFile>{};
        if (favourites.isEmpty()) {
            showMessage(text("projects.no_favorites"));
            return;
        }
        QStringList paths;
        paths.reserve(favourites.size());
        for (const PinnedProjectFile& file : favourites)
            paths << file.relativePath;
        setRows(std::vector<int>(std::size_t(paths.size()), rowHeight(RowKind::Favorite)),
                [this, paths](int index, QWidget* parent) { return makeFavoriteRow(paths[index], parent); });
        return;
    }
    if (!projectId)
        return;
    const QList<ProjectFileNode> tree = m_parts.store.filterExcluded(m_parts.store.fileTree(*projectId), *projectId);
    const auto snapshot = m_parts.store.snapshot(*projectId);
    const auto project = m_parts.store.activeProject();
    if (tree.isEmpty()) {
        if (!snapshot || m_parts.store.isIndexing(*projectId))
            showMessage(text("projects.indexing"));
        else if (snapshot->rootStatus == ProjectRootStatus::Missing
                 || snapshot->rootStatus == ProjectRootStatus::NotAFolder)
            showMessage(text("projects.folder_missing_message").arg(project->rootPath));
        else if (snapshot->rootStatus == ProjectRootStatus::Unreadable)
            showMessage(text("projects.folder_unreadable_message").arg(project->rootPath));
        else
            showMessage(text("projects.folder_empty_message"));
        return;
    }
    if (snapshot && snapshot->reachedNodeCap) {
        auto* note = new QLabel(text("projects.index_partial_message"), m_listHost);
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(Palette::orange())));
        m_listLayout->addWidget(note);
    }
    auto shown = std::make_shared<ShownPanelTree>();
    shown->nodes = tree;
    appendTreeLines(
        std::as_const(shown->nodes), 0, [this](const QString& id) { return m_parts.expansion.isExpanded(id); },
        shown->lines);
    std::vector<int> heights;
    heights.reserve(shown->lines.size());
    const int folderHeight = rowHeight(RowKind::Folder);
    const int fileHeight = rowHeight(RowKind::TreeFile);
    for (const TreeLine& line : shown->lines)
        heights.push_back(line.node->isDirectory ? folderHeight : fileHeight);
    setRows(std::move(heights), [this, shown](int index, QWidget* parent) {
        const TreeLine& line = shown->lines[std::size_t(index)];
        return makeTreeRow(*line.node, line.depth, parent);
    });
}

QWidget* QuickInsertPanelView::makeFavoriteRow(const QString& path, QWidget* parent)
{
    auto* row = new QuickInsertFileRow(path, 0, true, m_language, m_marks, text("projects.remove_favorite"), parent);
    connect(row, &QuickInsertFileRow::insertRequested, this, [this, path](bool full) { pick(path, full); });
    connect(row, &QuickInsertFileRow::showInFileManagerRequested, this, [this, path] { revealFavorite(path); });
    connect(row, &QuickInsertFileRow::extraItemChosen, this, [this, path] { removeFavorite(path); });
    return row;
}

QWidget* QuickInsertPanelView::makeTreeRow(const ProjectFileNode& node, int depth, QWidget* parent)
{
    const QString path = node.relativePath;
    if (!node.isDirectory) {
        auto* row = new QuickInsertFileRow(path, depth, false, m_language, m_marks, text("projects.exclude"), parent);
        connect(row, &QuickInsertFileRow::insertRequested, this, [this, path](bool full) { pick(path, full); });
        connect(row, &QuickInsertFileRow::showInFileManagerRequested, this,
                [this, path] { showInFileManager(path, false); });
        connect(row, &QuickInsertFileRow::extraItemChosen, this, [this, path] { exclude(path); });
        return row;
    }
    const QString key = node.id();
    auto* row = new QuickInsertFolderRow(path, node.name, depth, m_parts.expansion.isExpanded(key), m_language, parent);
    connect(row, &QuickInsertFolderRow::expansionToggleRequested, this, [this, key] { m_parts.expansion.toggle(key); });
    connect(row, &QuickInsertFolderRow::showInFileManagerRequested, this,
            [this, path] { showInFileManager(path, true); });
    connect(row, &QuickInsertFolderRow::excludeRequested, this, [this, path] { exclude(path); });
    return row;
}

void QuickInsertPanelView::rebuildSearchIndex()
{
    const auto projectId = activeProjectId();
    if (!projectId) {
        m_searchIndex = ProjectSearchIndex();
        m_indexedProject.reset();
        return;
    }
    const QList<ProjectFileNode> tree = m_parts.store.fileTree(*projectId);
    const auto snapshot = m_parts.store.snapshot(*projectId);
    const quint64 generation = snapshot ? snapshot->generation : 0;
    const QStringList exclusions = m_parts.store.activeProject()->excludedPaths;
    if (m_indexedProject == projectId && m_indexedGeneration == generation && m_indexedExclusions == exclusions)
        return;
    m_searchIndex = ProjectSearchIndex(m_parts.store.filterExcluded(tree, *projectId));
    m_indexedProject = projectId;
    m_indexedGeneration = generation;
    m_indexedExclusions = exclusions;
}

QStringList QuickInsertPanelView::searchResults() const
{
    const_cast<QuickInsertPanelView*>(this)->rebuildSearchIndex();
    return m_searchIndex.search(m_parts.search.text());
}

void QuickInsertPanelView::refreshSearch()
{
    const QString typed = m_parts.search.text();
    const QStringList& results = m_results;
    const auto projectId = activeProjectId();
    if (typed.isEmpty()) {
        showMessage(text("projects.search_start_typing"));
        return;
    }
    if (results.isEmpty()) {
        showMessage(projectId && m_parts.store.isIndexing(*projectId) ? text("projects.indexing")
                                                                      : text("projects.search_no_results"));
        return;
    }
    m_selectedResult = std::min<int>(int(results.size()) - 1, std::max(m_parts.search.selectedIndex(), 0));
    // A row built later (scrolled into view) shows the selection of then.
    setRows(std::vector<int>(std::size_t(results.size()), rowHeight(RowKind::SearchResult)),
            [this, results, typed](int index, QWidget* parent) {
                const QString path = results[index];
                auto* row = new QuickInsertSearchResultRow(path, index == m_selectedResult, typed, m_language, parent);
                connect(row, &QuickInsertSearchResultRow::selectRequested, this,
                        [this, path] { selectSearchResult(path); });
                return row;
            });
}

void QuickInsertPanelView::onSearchChanged()
{
    refreshHeader();
    // Only the selection moved within the results on screen: the rows stay
    // and ease to their new looks.
    if (!m_refreshing && m_parts.search.isVisible() && m_selectedResult >= 0
        && m_parts.search.text() == m_lastSearchText) {
        moveSelection(std::min<int>(int(m_results.size()) - 1, std::max(m_parts.search.selectedIndex(), 0)));
        return;
    }
    refreshContent();
}

void QuickInsertPanelView::moveSelection(int index)
{
    if (index == m_selectedResult)
        return;
    const int previous = m_selectedResult;
    m_selectedResult = index;
    for (const int shown : {previous, index}) {
        if (auto* row = qobject_cast<QuickInsertSearchResultRow*>(m_rows->builtRow(shown)))
            row->setSelected(shown == index);
    }
    scrollToResult(index);
    placeHints();
}

void QuickInsertPanelView::scrollToResult(int index)
{
    m_scrollMotion.stop();
    QWidget* content = m_scroll->widget();
    if (!m_rows || !content || index < 0 || index >= m_rows->rowCount())
        return;
    const QRect row = m_rows->rowRect(index);
    const int middle = m_rows->mapTo(content, row.topLeft()).y() + row.height() / 2;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int target = std::clamp(middle - m_scroll->viewport()->height() / 2, bar->minimum(), bar->maximum());
    if (target == bar->value())
        return;
    if (motion::isReduced() || !isVisible()) {
        bar->setValue(target);
        return;
    }
    // New key values make a stopped animation report its value at its old
    // time; that report is no step of this scroll.
    m_reconfiguringScroll = true;
    m_scrollMotion.setStartValue(bar->value());
    m_scrollMotion.setEndValue(target);
    m_reconfiguringScroll = false;
    m_scrollMotion.start();
}

void QuickInsertPanelView::placeHints()
{
    bool up = false;
    bool down = false;
    if (m_parts.search.isVisible() && m_scroll->widget()) {
        const int count = m_parts.search.resultCount();
        const bool overflows = m_scroll->widget()->sizeHint().height() > m_scroll->viewport()->height() + 2;
        const int selected = count > 0 ? std::min(count - 1, std::max(m_parts.search.selectedIndex(), 0)) : -1;
        up = overflows && selected > 0;
        down = overflows && std::max(selected, 0) < count - 1;
    }
    m_hints->place(m_scroll->geometry(), up, down);
}

bool QuickInsertPanelView::showsScrollUpHint() const
{
    return m_hints->showsUp();
}

bool QuickInsertPanelView::showsScrollDownHint() const
{
    return m_hints->showsDown();
}

qreal QuickInsertPanelView::scrollUpHintOpacity() const
{
    return m_hints->upOpacity();
}

qreal QuickInsertPanelView::scrollDownHintOpacity() const
{
    return m_hints->downOpacity();
}

void QuickInsertPanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeHints();
}

void QuickInsertPanelView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Presses on controls and rows are theirs; what reaches the view is its
    // empty background, which moves the panel as the handle does.
    if (QWindow* handle = window()->windowHandle())
        handle->startSystemMove();
    event->accept();
}

void QuickInsertPanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::windowBackground(this));
    painter.setPen(QPen(Palette::separator(this), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void QuickInsertPanelView::selectCurrentResult()
{
    const QStringList results = searchResults();
    if (results.isEmpty())
        return;
    const int index = std::min<int>(int(results.size()) - 1, std::max(m_parts.search.selectedIndex(), 0));
    selectSearchResult(results[index]);
}

void QuickInsertPanelView::selectSearchResult(const QString& relativePath)
{
    pick(relativePath, true);
    m_parts.search.reset();
}

bool QuickInsertPanelView::hasUndecodableName(const QString& relativePath) const
{
    const auto projectId = activeProjectId();
    if (!projectId)
        return false;
    const QList<ProjectFileNode> tree = m_parts.store.fileTree(*projectId);
    const ProjectFileNode* node = findProjectFileNode(tree, relativePath);
    return node && node->hasUndecodableName;
}

void QuickInsertPanelView::pick(const QString& relativePath, bool insertFullPath)
{
    if (hasUndecodableName(relativePath)) {
        // Its shown name is not its name on disk: inserted, it would name
        // no file. The panel says why instead.
        m_pickProblem = text("projects.undecodable_name").arg(ProjectRelativePath::fileName(relativePath));
        m_marks->clear();
        refreshContent();
        return;
    }
    const bool hadProblem = m_pickProblem.has_value();
    m_pickProblem.reset();
    if (m_onSelect)
        m_onSelect(PinnedProjectFile{QUuid::createUuid(), relativePath, false, QDateTime::currentDateTimeUtc()},
                   insertFullPath);
    const QuickInsertFeedback feedback{relativePath, insertFullPath};
    // The rows on screen show the mark coming in; no list is built anew,
    // unless the note of an earlier refused pick is to go.
    m_marks->mark(feedback);
    if (hadProblem)
        refreshContent();
    QTimer::singleShot(kFeedbackDuration, this, [this, feedback] { clearFeedbackIfStill(feedback); });
}

void QuickInsertPanelView::clearFeedbackIfStill(const QuickInsertFeedback& feedback)
{
    if (m_marks->current() == feedback)
        m_marks->clear();
}

void QuickInsertPanelView::showInFileManager(const QString& relativePath, bool isDirectory)
{
    const auto project = m_parts.store.activeProject();
    if (!project)
        return;
    const auto path = ProjectRelativePath::join(project->rootPath, relativePath);
    if (!path)
        return; // a path that would leave the project is never shown
    if (isDirectory)
        m_parts.fileManager.openFolder(*path); // checks at this moment that it still is a folder
    else
        m_parts.fileManager.reveal(*path);
}

void QuickInsertPanelView::revealFavorite(const QString& relativePath)
{
    const auto project = m_parts.store.activeProject();
    if (!project)
        return;
    if (const auto path = ProjectRelativePath::join(project->rootPath, relativePath))
        m_parts.fileManager.reveal(*path);
}

void QuickInsertPanelView::removeFavorite(const QString& relativePath)
{
    if (const auto id = activeProjectId())
        m_parts.store.removeFavorite(*id, relativePath);
}

void QuickInsertPanelView::exclude(const QString& relativePath)
{
    if (const auto id = activeProjectId())
        m_parts.store.addExclusion(*id, relativePath);
}

} // namespace qrv

#include "moc_QuickInsertPanelView.cpp"
