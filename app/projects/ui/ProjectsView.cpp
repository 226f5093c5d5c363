// SPDX-License-Identifier: MIT
#include "projects/ui/ProjectsView.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "platform/DesktopFileManager.h"
#include "projects/ProjectProfileStore.h"
#include "projects/ProjectRelativePath.h"
#include "projects/ui/FolderChooser.h"
#include "projects/ui/ProjectFileList.h"
#include "projects/ui/ProjectListRow.h"
#include "projects/ui/ProjectsEmptyState.h"
#include "projects/ui/ProjectsHeaderButton.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TypeScale.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qrv {

namespace {

constexpr int kSidebarWidth = 230;
constexpr int kPaneMinimumWidth = 340;
constexpr int kPadding = 14;
const QColor kFavoriteYellow(0xff, 0xcc, 0x00);

} // namespace

ProjectsView::ProjectsView(Parts parts, QWidget* parent)
    : QWidget(parent), m_parts(parts),
      m_state(new ProjectsWindowState(
          parts.store, parts.fileManager, [&settings = parts.settings] { return settings.interfaceLanguage(); }, this)),
      m_folderWatcher(new QFileSystemWatcher(this))
{
    connect(m_folderWatcher, &QFileSystemWatcher::directoryChanged, this, &ProjectsView::shownFolderChanged);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildSidebar());
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(Palette::separator(this))));
    root->addWidget(divider);
    root->addWidget(buildRightPane(), 1);

    // Changes made elsewhere (the quick-insert panel, a finished walk) are
    // shown on the next turn of the event loop, once per burst of signals.
    const auto later = [this] {
        if (m_refreshPending)
            return;
        m_refreshPending = true;
        QTimer::singleShot(0, this, [this] {
            if (m_refreshPending)
                refresh();
        });
    };
    auto& store = m_parts.store;
    connect(&store, &ProjectProfileStore::projectsChanged, this, later);
    connect(&store, &ProjectProfileStore::activeProjectChanged, this, later);
    connect(&store, &ProjectProfileStore::fileIndexChanged, this, later);
    connect(&store, &ProjectProfileStore::indexingChanged, this, later);
    connect(m_state, &ProjectsWindowState::changed, this, &ProjectsView::refresh);
    connect(m_state, &ProjectsWindowState::pathSelectionChanged, this, [this] {
        m_fileList->setSelectedPath(m_state->selectedRelativePath());
        refreshHeader();
    });
    connect(m_state, &ProjectsWindowState::expansionChanged, this, &ProjectsView::refreshFileList);
    connect(m_state, &ProjectsWindowState::displayModeChanged, this, [this] {
        refreshFileList();
        refreshHeader();
    });
    connect(m_state, &ProjectsWindowState::errorMessageChanged, this, &ProjectsView::showError);
    connect(&m_parts.settings, &AppSettings::interfaceLanguageChanged, this, [this] {
        retranslate();
        refresh();
    });

    retranslate();
    refresh();
}

ProjectsView::~ProjectsView() = default;

QString ProjectsView::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), language());
}

InterfaceLanguage ProjectsView::language() const
{
    return m_parts.settings.interfaceLanguage();
}

// ---------------------------------------------------------------- layout

QWidget* ProjectsView::buildSidebar()
{
    auto* sidebar = new QWidget(this);
    sidebar->setFixedWidth(kSidebarWidth);
    m_sidebarLayout = new QVBoxLayout(sidebar);
    m_sidebarLayout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_sidebarLayout->setSpacing(10);

    m_addButton = new QPushButton(sidebar);
    m_addButton->setFocusPolicy(Qt::NoFocus);
    m_addButton->setIcon(symbolIcon(QStringLiteral("plus"), Palette::inkOnColor(), 12));
    m_addButton->setIconSize(QSize(12, 12));
    m_addButton->setMinimumHeight(28);
    m_addButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; padding: 4px 10px; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:pressed { background: %4; }")
            .arg(Palette::css(Palette::accent(this)), Palette::css(Palette::inkOnColor()),
                 Palette::css(Palette::accent(this).lighter(110)), Palette::css(Palette::accent(this).darker(115))));
    connect(m_addButton, &QPushButton::clicked, this, &ProjectsView::chooseFolder);
    m_sidebarLayout->addWidget(m_addButton);

    m_sidebarScroll = new QScrollArea(sidebar);
    m_sidebarScroll->setWidgetResizable(true);
    m_sidebarScroll->setFrameShape(QFrame::NoFrame);
    m_sidebarScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sidebarScroll->viewport()->setAutoFillBackground(false);
    m_sidebarLayout->addWidget(m_sidebarScroll, 1);
    return sidebar;
}

QWidget* ProjectsView::buildRightPane()
{
    auto* pane = new QWidget(this);
    pane->setMinimumWidth(kPaneMinimumWidth);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(10);

    auto* top = new QVBoxLayout;
    top->setSpacing(8);
    m_title = new QLabel(pane);
    m_title->setFont(styledFont(font(), TypeScale::headline));
    top->addWidget(m_title);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_exclusionButton = new ProjectsHeaderButton(ProjectsHeaderButton::Look::Plain, pane);
    connect(m_exclusionButton, &QAbstractButton::clicked, m_state, &ProjectsWindowState::toggleExclusionOfSelection);
    header->addWidget(m_exclusionButton);
    m_favoriteButton = new ProjectsHeaderButton(ProjectsHeaderButton::Look::Plain, pane);
    connect(m_favoriteButton, &QAbstractButton::clicked, m_state, &ProjectsWindowState::toggleFavoriteOfSelection);
    header->addWidget(m_favoriteButton);
    m_refreshButton = new ProjectsHeaderButton(ProjectsHeaderButton::Look::Plain, pane);
    m_refreshButton->setTextColor(Palette::accent(this));
    connect(m_refreshButton, &QAbstractButton::clicked, this, [this] {
        if (const auto project = m_state->selectedProject())
            m_state->refreshIndex(project->id);
    });
    header->addWidget(m_refreshButton);
    header->addStretch(1);
    m_modeSwitch = buildModeSwitch();
    header->addWidget(m_modeSwitch);
    m_setActiveButton = new ProjectsHeaderButton(ProjectsHeaderButton::Look::Bordered, pane);
    connect(m_setActiveButton, &QAbstractButton::clicked, this, [this] {
        if (const auto project = m_state->selectedProject())
            m_state->setActiveProject(project->id);
    });
    header->addWidget(m_setActiveButton);
    top->addLayout(header);
    layout->addLayout(top);

    m_errorLine = new QLabel(pane);
    m_errorLine->setWordWrap(true);
    m_errorLine->setTextFormat(Qt::PlainText);
    m_errorLine->setFont(styledFont(font(), TypeScale::caption));
    setTextColor(m_errorLine, Palette::red());
    m_errorLine->hide();
    layout->addWidget(m_errorLine);

    m_fileList = new ProjectFileList(m_parts.store, pane);
    connect(m_fileList, &ProjectFileList::selectRequested, m_state, &ProjectsWindowState::selectPath);
    connect(m_fileList, &ProjectFileList::expansionToggleRequested, m_state, &ProjectsWindowState::toggleExpansion);
    connect(m_fileList, &ProjectFileList::favoriteToggleRequested, m_state, &ProjectsWindowState::toggleFavorite);
    connect(m_fileList, &ProjectFileList::exclusionToggleRequested, m_state, &ProjectsWindowState::toggleExclusion);
    connect(m_fileList, &ProjectFileList::showNodeRequested, m_state, &ProjectsWindowState::showNodeInFileManager);
    connect(m_fileList, &ProjectFileList::removeFavoriteRequested, m_state, &ProjectsWindowState::removeFavorite);
    connect(m_fileList, &ProjectFileList::showFavoriteRequested, m_state,
            &ProjectsWindowState::showFavoriteInFileManager);
    layout->addWidget(m_fileList, 1);
    return pane;
}

QWidget* ProjectsView::buildModeSwitch()
{
    auto* switcher = new QWidget(this);
    switcher->setObjectName(QStringLiteral("projectsModeSwitch"));
    switcher->setAttribute(Qt::WA_StyledBackground);
    switcher->setStyleSheet(QStringLiteral("#projectsModeSwitch { background: %1; border-radius: 7px; }")
                                .arg(Palette::css(Palette::withAlpha(Palette::control(this), 0.8))));
    auto* layout = new QHBoxLayout(switcher);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    const auto make = [&](const QString& symbol, Mode mode) {
        auto* button = new QToolButton(switcher);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(24, 20);
        button->setIconSize(QSize(11, 11));
        button->setProperty("symbol", symbol);
        // Chosen however the button changes (a click, an assistive tool's
        // toggle); the shown mode cannot be switched off: its mark springs
        // back, and the press still writes the mode.
        connect(button, &QToolButton::toggled, this, [this, button, mode](bool on) {
            if (on == (m_state->fileDisplayMode() == mode))
                return;
            if (!on) {
                const QSignalBlocker blocker(button);
                button->setChecked(true);
            }
            m_state->setFileDisplayMode(mode);
        });
        layout->addWidget(button);
        return button;
    };
    m_treeButton = make(QStringLiteral("list.bullet.indent"), Mode::Tree);
    m_favoritesButton = make(QStringLiteral("star.fill"), Mode::Favorites);
    return switcher;
}

void ProjectsView::retranslate()
{
    m_addButton->setText(text("projects.add"));
    m_addButton->setToolTip(text("projects.select_folder"));
    m_title->setText(text("projects.files"));
    m_refreshButton->setText(text("projects.refresh_index"));
    m_refreshButton->setToolTip(text("projects.refresh_index"));
    m_setActiveButton->setText(text("projects.set_active"));
    m_setActiveButton->setToolTip(text("projects.set_active"));
    m_treeButton->setToolTip(text("projects.files_tree_view"));
    m_treeButton->setAccessibleName(m_treeButton->toolTip());
    m_favoritesButton->setToolTip(text("projects.favorites"));
    m_favoritesButton->setAccessibleName(m_favoritesButton->toolTip());
}

// ---------------------------------------------------------------- refresh

void ProjectsView::refresh()
{
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    do {
        m_refreshAgain = false;
        // The file list first: reading a tree may start a walk, which the
        // sidebar and the header then show.
        refreshFileList();
        refreshSidebar();
        refreshHeader();
    } while (m_refreshAgain);
    m_refreshing = false;
    m_refreshPending = false;
    watchShownFolder();
}

void ProjectsView::watchShownFolder()
{
    const auto project = m_state->selectedProject();
    const QString folder = project ? QDir::cleanPath(project->rootPath) : QString();
    if (folder == m_watchedFolder)
        return;
    if (const QStringList watched = m_folderWatcher->directories(); !watched.isEmpty())
        m_folderWatcher->removePaths(watched);
    m_watchedFolder = folder;
    if (folder.isEmpty())
        return;
    m_watchedFolderExists = QFileInfo(folder).isDir();
    // The folder above sees the project's folder go and come back; the
    // folder itself, that it was removed when the one above goes too.
    const QString above = QFileInfo(folder).absolutePath();
    for (const QString& path : {above, folder}) {
        if (QFileInfo(path).isDir())
            m_folderWatcher->addPath(path);
    }
}

void ProjectsView::shownFolderChanged()
{
    if (m_watchedFolder.isEmpty())
        return;
    const bool exists = QFileInfo(m_watchedFolder).isDir();
    // A removed folder is no longer watched: one that came back is again.
    if (exists && !m_folderWatcher->directories().contains(m_watchedFolder))
        m_folderWatcher->addPath(m_watchedFolder);
    if (exists == m_watchedFolderExists)
        return;
    m_watchedFolderExists = exists;
    if (const auto project = m_state->selectedProject())
        m_parts.store.startIndexing(project->id, IndexStart::Forced);
}

void ProjectsView::refreshFileList()
{
    m_fileList->rebuild(m_state->selectedProject(), m_state->fileDisplayMode(), m_state->expandedNodeIDs(),
                        m_state->selectedRelativePath(), language());
}

void ProjectsView::refreshSidebar()
{
    if (m_sidebarEmptyState) {
        // The placeholder may be rebuilt while the click that led here runs.
        m_sidebarLayout->removeWidget(m_sidebarEmptyState);
        m_sidebarEmptyState->hide();
        m_sidebarEmptyState->deleteLater();
        m_sidebarEmptyState = nullptr;
    }
    m_projectRows.clear();

    const QList<ProjectProfile>& projects = m_parts.store.projects();
    if (projects.isEmpty()) {
        if (QWidget* old = m_sidebarScroll->takeWidget())
            old->deleteLater();
        m_sidebarScroll->hide();
        m_sidebarEmptyState = new ProjectsEmptyState(QStringLiteral("folder.badge.plus"), text("projects.empty"),
                                                     QString(), m_sidebarScroll->parentWidget());
        m_sidebarLayout->addWidget(m_sidebarEmptyState, 1);
        return;
    }

    const int scrollValue = m_sidebarScroll->verticalScrollBar()->value();
    auto* host = new QWidget;
    host->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(host);
    list->setContentsMargins(0, 4, 0, 4);
    list->setSpacing(6);

    const auto selected = m_state->selectedProject();
    const auto active = m_parts.store.activeProjectId();
    for (const ProjectProfile& project : projects) {
        const QUuid id = project.id;
        auto* row = new ProjectListRow(project,
                                       selected && selected->id == id ? ProjectListRow::Selection::Selected
                                                                      : ProjectListRow::Selection::NotSelected,
                                       active == id ? ProjectListRow::Activity::Active
                                                    : ProjectListRow::Activity::Inactive,
                                       m_parts.store.isIndexing(id) ? ProjectListRow::Indexing::Running
                                                                    : ProjectListRow::Indexing::Idle,
                                       language(), host);
        connect(row, &ProjectListRow::selectRequested, m_state, [this, id] { m_state->selectProject(id); });
        connect(row, &ProjectListRow::refreshIndexRequested, m_state, [this, id] { m_state->refreshIndex(id); });
        connect(row, &ProjectListRow::setActiveRequested, m_state, [this, id] { m_state->setActiveProject(id); });
        connect(row, &ProjectListRow::removeRequested, m_state, [this, id] { m_state->removeProject(id); });
        list->addWidget(row);
        m_projectRows.append(row);
    }
    list->addStretch(1);
    // The old rows may hold the click or the menu that led here.
    if (QWidget* old = m_sidebarScroll->takeWidget())
        old->deleteLater();
    m_sidebarScroll->setWidget(host);
    m_sidebarScroll->show();
    m_sidebarScroll->verticalScrollBar()->setValue(scrollValue);
}

void ProjectsView::refreshHeader()
{
    const auto project = m_state->selectedProject();
    const bool pathSelected = m_state->hasPathSelection();
    const bool excluded = m_state->isSelectedPathExcluded();
    m_exclusionButton->setEnabled(pathSelected);
    m_exclusionButton->setSymbol(QStringLiteral("folder"), 13, Palette::red());
    m_exclusionButton->setText(excluded ? text("projects.include") : text("projects.exclude"));
    m_exclusionButton->setToolTip(excluded ? text("projects.remove_exclusion") : text("projects.exclude"));

    const auto node = m_state->selectedNode();
    const bool fileSelected = node && !node->isDirectory;
    const bool favorite = m_state->isSelectedPathFavorite();
    m_favoriteButton->setEnabled(fileSelected);
    m_favoriteButton->setSymbol(QStringLiteral("star.fill"), 11, kFavoriteYellow);
    m_favoriteButton->setText(favorite ? text("projects.remove_favorite") : text("projects.to_favorites"));
    m_favoriteButton->setToolTip(favorite ? text("projects.remove_favorite") : text("projects.add_favorite"));

    const bool indexing = project && m_parts.store.isIndexing(project->id);
    m_refreshButton->setVisible(project.has_value());
    m_refreshButton->setEnabled(!indexing);
    m_refreshButton->setSymbol(indexing ? QStringLiteral("arrow.triangle.2.circlepath")
                                        : QStringLiteral("arrow.clockwise"),
                               12, Palette::accent(this));

    for (QToolButton* button : {m_treeButton, m_favoritesButton}) {
        const bool current = (button == m_favoritesButton) == (m_state->fileDisplayMode() == Mode::Favorites);
        button->setChecked(current);
        button->setIcon(symbolIcon(button->property("symbol").toString(),
                                   current ? Palette::inkOnColor() : Palette::secondary(this), 11));
        button->setStyleSheet(current
                                  ? QStringLiteral("QToolButton { background: %1; border-radius: 5px; border: none; }")
                                        .arg(Palette::css(Palette::accent(this)))
                                  : QStringLiteral("QToolButton { background: transparent; border: none; }"));
    }

    m_setActiveButton->setVisible(project && project->id != m_parts.store.activeProjectId());
    fitHeader();
}

void ProjectsView::fitHeader()
{
    const QList<ProjectsHeaderButton*> shrinkOrder{m_refreshButton, m_favoriteButton, m_exclusionButton};
    for (ProjectsHeaderButton* button : shrinkOrder)
        button->setSymbolOnly(false);
    const int available = width() - kSidebarWidth - 1 - 2 * kPadding;
    const auto needed = [this] {
        int total = 0;
        int count = 0;
        for (QWidget* item :
             {static_cast<QWidget*>(m_exclusionButton), static_cast<QWidget*>(m_favoriteButton),
              static_cast<QWidget*>(m_refreshButton), m_modeSwitch, static_cast<QWidget*>(m_setActiveButton)}) {
            if (item->isHidden())
                continue;
            total += item->sizeHint().width();
            ++count;
        }
        return total + 10 * std::max(count - 1, 0);
    };
    for (ProjectsHeaderButton* button : shrinkOrder) {
        if (needed() <= available)
            break;
        button->setSymbolOnly(true);
    }
}

void ProjectsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitHeader();
}

// ---------------------------------------------------------------- actions

void ProjectsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    m_state->ensureSelection();
}

void ProjectsView::chooseFolder()
{
    if (const std::optional<QString> folder = m_parts.folderChooser.chooseFolder(window(),
                                                                                 text("projects.select_folder")))
        m_state->addProject(*folder);
}

void ProjectsView::showError()
{
    const QString& message = m_state->errorMessage();
    m_errorLine->setText(message);
    m_errorLine->setVisible(!message.isEmpty());
}

ProjectListRow* ProjectsView::projectRow(const QUuid& id) const
{
    for (ProjectListRow* row : m_projectRows) {
        if (row->projectID() == id)
            return row;
    }
    return nullptr;
}

} // namespace qrv

#include "moc_ProjectsView.cpp"
