// SPDX-License-Identifier: MIT
// The projects window on a real X display over a real project store and
// real folders: adding through the (scripted) folder chooser, selecting,
// activating, refreshing and removing projects, the tree and favourites with
// their toggles reaching the store and the quick-insert panel, expansion
// across new indexes and project switches, revealing through a recording
// file-manager service on the test's private bus, and store failures shown
// in the window.
#include "ProjectsViewFixture.h"

#include "projects/ProjectRelativePath.h"
#include "projects/QuickInsertPanelPlacement.h"
#include "projects/ui/QuickInsertPanelPresenter.h"
#include "projects/ui/QuickInsertPanelView.h"
#include "support/RecordingFileManager.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>

using namespace qrv;
using namespace qrv::test;

namespace {

// Chooses the item titled `title` from the row's context menu.
template <typename Row>
bool chooseFromMenu(Row* row, const QString& title, bool* enabled = nullptr)
{
    if (!row)
        return false;
    const auto menu = row->makeContextMenu();
    for (QAction* action : menu->actions()) {
        if (action->text() != title)
            continue;
        if (enabled)
            *enabled = action->isEnabled();
        if (action->isEnabled())
            action->trigger();
        return true;
    }
    return false;
}

template <typename Row>
QStringList menuTitles(Row* row)
{
    QStringList titles;
    const auto menu = row->makeContextMenu();
    for (QAction* action : menu->actions())
        titles << action->text();
    return titles;
}

QString uri(const QString& path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

const QStringList kDemoFiles{"README.md",  "docs/guide.md",  "docs/api/index.md",
                             "src/main.c", "src/app/view.c", "Makefile"};

class ProjectsViewTest : public ProjectsViewFixture {};

} // namespace

TEST_F(ProjectsViewTest, WithoutProjectsBothPlaceholdersShowAndTheHeaderOffersNoProjectAction)
{
    showView();
    ASSERT_NE(view->sidebarEmptyState(), nullptr);
    EXPECT_EQ(view->sidebarEmptyState()->title(), text("projects.empty"));
    EXPECT_TRUE(view->projectRows().isEmpty());
    ASSERT_NE(files().emptyState(), nullptr);
    EXPECT_EQ(files().emptyState()->title(), text("projects.select_project"));
    EXPECT_EQ(files().emptyState()->subtitle(), text("projects.files_available_during_dictation"));
    EXPECT_FALSE(view->refreshButton()->isVisible());
    EXPECT_FALSE(view->setActiveButton()->isVisible());
    EXPECT_FALSE(view->exclusionButton()->isEnabled());
    EXPECT_FALSE(view->favoriteButton()->isEnabled());
    EXPECT_EQ(view->state().selectedProject(), std::nullopt);

    // The mode switch works without a project and is stored.
    view->favoritesModeButton()->click();
    EXPECT_EQ(view->state().fileDisplayMode(), ProjectsFileDisplayMode::Mode::Favorites);
    EXPECT_EQ(ProjectsFileDisplayMode::load(), ProjectsFileDisplayMode::Mode::Favorites);
    EXPECT_TRUE(view->favoritesModeButton()->isChecked());
    EXPECT_FALSE(view->treeModeButton()->isChecked());
}

TEST_F(ProjectsViewTest, AddingThroughTheChooserRegistersActivatesSelectsAndIndexesTheFolder)
{
    const QString alpha = makeFolder("alpha", kDemoFiles);
    const QString beta = makeFolder("beta", {"notes.txt"});
    showView();

    chooser.answers = {alpha};
    view->addButton()->click();
    ASSERT_EQ(store->projects().size(), 1);
    const QUuid a = store->projects()[0].id;
    EXPECT_EQ(chooser.titles, QStringList{text("projects.select_folder")});
    EXPECT_EQ(store->activeProjectId(), a);
    EXPECT_EQ(view->state().selectedProjectID(), a);
    ASSERT_NE(view->projectRow(a), nullptr);
    EXPECT_TRUE(view->projectRow(a)->isActiveRow());
    EXPECT_TRUE(view->projectRow(a)->isSelectedRow());
    EXPECT_EQ(view->projectRow(a)->symbol(), "checkmark.circle.fill");
    // Its walk runs: both refresh entry points wait for it.
    EXPECT_TRUE(store->isIndexing(a));
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    bool refreshEnabled = true;
    EXPECT_TRUE(chooseFromMenu(view->projectRow(a), text("projects.refresh_index"), &refreshEnabled));
    EXPECT_FALSE(refreshEnabled);
    ASSERT_NE(files().emptyState(), nullptr);
    EXPECT_EQ(files().emptyState()->title(), text("projects.indexing"));
    waitIndexed(a);
    EXPECT_TRUE(view->refreshButton()->isEnabled());
    EXPECT_EQ(shownTree(), (QStringList{"docs", "src", "Makefile", "README.md"}));

    // A second folder goes to the end of the list, active and selected.
    chooser.answers = {beta};
    view->addButton()->click();
    ASSERT_EQ(store->projects().size(), 2);
    const QUuid b = store->projects()[1].id;
    EXPECT_EQ(store->activeProjectId(), b);
    EXPECT_EQ(view->state().selectedProjectID(), b);
    EXPECT_EQ(view->projectRows().last()->projectID(), b);
    EXPECT_FALSE(view->projectRow(a)->isActiveRow());
    EXPECT_EQ(view->projectRow(a)->symbol(), "folder");
    waitIndexed(b);

    // The first folder again (written differently): no second project; it
    // becomes active and selected, and the selected file is cleared.
    view->state().selectPath("notes.txt");
    chooser.answers = {alpha + "/./"};
    view->addButton()->click();
    EXPECT_EQ(store->projects().size(), 2);
    EXPECT_EQ(store->activeProjectId(), a);
    EXPECT_EQ(view->state().selectedProjectID(), a);
    EXPECT_EQ(view->state().selectedRelativePath(), std::nullopt);
    EXPECT_TRUE(view->state().errorMessage().isEmpty());
}

TEST_F(ProjectsViewTest, ACancelledChooserChangesNothingAndAFolderThatCannotBeAProjectIsExplained)
{
    const QUuid a = addProject(makeFolder("alpha", kDemoFiles));
    const QUuid b = addProject(makeFolder("beta", {"notes.txt"}));
    showView();
    view->projectRow(a)->click();
    view->state().selectPath("README.md");
    const auto projectsBefore = store->projects();

    chooser.answers = {std::nullopt};
    view->addButton()->click();
    EXPECT_EQ(chooser.titles.size(), 1);
    EXPECT_EQ(store->projects(), projectsBefore);
    EXPECT_EQ(store->activeProjectId(), b);
    EXPECT_EQ(view->state().selectedProjectID(), a);
    EXPECT_EQ(view->state().selectedRelativePath(), QString("README.md"));
    EXPECT_TRUE(view->state().errorMessage().isEmpty());

    // A folder gone by the time it is added, and a file, are refused with the reason.
    const QString gone = m_folders.path() + "/gone";
    const QString file = makeFolder("gamma", {"only.txt"}) + "/only.txt";
    const struct {
        QString path;
        AddProjectError error;
    } refused[] = {{gone, AddProjectError::FolderMissing}, {file, AddProjectError::NotAFolder}};
    for (const auto& row : refused) {
        chooser.answers = {row.path};
        view->addButton()->click();
        EXPECT_EQ(store->projects(), projectsBefore);
        EXPECT_EQ(view->state().selectedProjectID(), a);
        EXPECT_EQ(view->state().errorMessage(),
                  ProjectProfileStore::addProjectErrorText(row.error, row.path, InterfaceLanguage::english));
    }
    bool shown = false;
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == view->state().errorMessage())
            shown = true;
    }
    EXPECT_TRUE(shown) << "the reason is on screen";
}

TEST_F(ProjectsViewTest, ARowClickSelectsWithoutActivatingAndSetActiveActivates)
{
    const QUuid a = addProject(makeFolder("alpha", kDemoFiles));
    const QUuid b = addProject(makeFolder("beta", {"notes.txt"}));
    showView();
    // Opening selects the active project.
    EXPECT_EQ(view->state().selectedProjectID(), b);
    EXPECT_TRUE(view->projectRow(b)->isSelectedRow());
    EXPECT_FALSE(view->setActiveButton()->isVisible());
    EXPECT_EQ(view->projectRow(b)->toolTip(), text("projects.active"));
    EXPECT_EQ(view->projectRow(a)->toolTip(), text("projects.set_active"));

    view->state().selectPath("notes.txt");
    view->projectRow(a)->click();
    EXPECT_EQ(view->state().selectedProjectID(), a);
    EXPECT_EQ(view->state().selectedRelativePath(), std::nullopt);
    EXPECT_EQ(store->activeProjectId(), b);
    EXPECT_TRUE(view->projectRow(b)->isActiveRow());
    EXPECT_TRUE(view->projectRow(a)->isSelectedRow());
    EXPECT_TRUE(view->setActiveButton()->isVisible());
    EXPECT_EQ(shownTree(), (QStringList{"docs", "src", "Makefile", "README.md"}));

    view->setActiveButton()->click();
    EXPECT_EQ(store->activeProjectId(), a);
    EXPECT_TRUE(view->projectRow(a)->isActiveRow());
    EXPECT_FALSE(view->setActiveButton()->isVisible());

    // The menu's "set active" stays enabled on the active project and sets it again.
    const QDateTime before = store->project(a)->updatedAt;
    bool enabled = false;
    now = now.addSecs(60);
    EXPECT_TRUE(chooseFromMenu(view->projectRow(a), text("projects.set_active"), &enabled));
    EXPECT_TRUE(enabled);
    EXPECT_GT(store->project(a)->updatedAt, before);
    // And from another row's menu it activates that project, the selection staying.
    EXPECT_TRUE(chooseFromMenu(view->projectRow(b), text("projects.set_active")));
    EXPECT_EQ(store->activeProjectId(), b);
    EXPECT_EQ(view->state().selectedProjectID(), a);
    EXPECT_EQ(menuTitles(view->projectRow(a)),
              (QStringList{text("projects.refresh_index"), text("projects.set_active"), text("projects.remove")}));
}

TEST_F(ProjectsViewTest, RefreshingFromTheHeaderOrTheRowMenuReadsTheFolderAgain)
{
    const QString root = makeFolder("alpha", kDemoFiles);
    const QUuid a = addProject(root);
    showView();
    ASSERT_EQ(shownTree(), (QStringList{"docs", "src", "Makefile", "README.md"}));

    writeTreeFile(root, "CHANGELOG.md");
    view->refreshButton()->click();
    EXPECT_TRUE(store->isIndexing(a));
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    // The old tree stays on screen while the folder is read again.
    EXPECT_EQ(shownTree(), (QStringList{"docs", "src", "Makefile", "README.md"}));
    waitIndexed(a);
    EXPECT_EQ(shownTree(), (QStringList{"docs", "src", "CHANGELOG.md", "Makefile", "README.md"}));

    QFile::remove(root + "/Makefile");
    EXPECT_TRUE(chooseFromMenu(view->projectRow(a), text("projects.refresh_index")));
    EXPECT_TRUE(store->isIndexing(a));
    waitIndexed(a);
    EXPECT_EQ(shownTree(), (QStringList{"docs", "src", "CHANGELOG.md", "README.md"}));
}

TEST_F(ProjectsViewTest, AFolderRemovedWhileTheWindowIsOpenIsSaidAtOnceAndItsReturnBringsTheTreeBack)
{
    const QString root = makeFolder("alpha", kDemoFiles);
    const QUuid a = addProject(root);
    showView();
    ASSERT_EQ(shownTree(), (QStringList{"docs", "src", "Makefile", "README.md"}));
    const QString gone = text("projects.folder_missing_message").arg(root);
    const auto saysGone = [&] {
        return shownTree().isEmpty() && files().emptyState() && files().emptyState()->title() == gone;
    };

    // The folder goes while the window shows it: the tree goes with it and
    // the window says why, without a press of Refresh.
    ASSERT_TRUE(QDir(root).removeRecursively());
    EXPECT_TRUE(waitUntil(saysGone)) << shownTree().join(',').toStdString();

    // Refresh reads it again and still says why, never an empty list alone.
    view->refreshButton()->click();
    waitIndexed(a);
    EXPECT_TRUE(saysGone());

    // The folder comes back (restored from the trash, say): the message goes
    // and the tree is shown again.
    const QString restored = makeFolder("alpha-restored", kDemoFiles);
    ASSERT_TRUE(QDir().rename(restored, root));
    EXPECT_TRUE(waitUntil([&] {
        return shownTree() == QStringList{"docs", "src", "Makefile", "README.md"};
    })) << shownTree().join(',').toStdString();
    EXPECT_EQ(files().emptyState(), nullptr);
}

TEST_F(ProjectsViewTest, RemovingTheSelectedProjectSelectsTheActiveOneAndRemovingAnotherKeepsTheSelection)
{
    const QUuid a = addProject(makeFolder("alpha", kDemoFiles));
    const QUuid b = addProject(makeFolder("beta", {"notes.txt"}));
    const QUuid c = addProject(makeFolder("gamma", {"todo.txt"}));
    showView();
    ASSERT_EQ(store->activeProjectId(), c);

    // Another project goes: the selection and the selected file stay.
    view->projectRow(a)->click();
    view->state().selectPath("README.md");
    EXPECT_TRUE(chooseFromMenu(view->projectRow(b), text("projects.remove")));
    EXPECT_EQ(store->projects().size(), 2);
    EXPECT_EQ(view->projectRow(b), nullptr);
    EXPECT_EQ(view->state().selectedProjectID(), a);
    EXPECT_EQ(view->state().selectedRelativePath(), QString("README.md"));

    // The selected one goes: the active project is selected, the file cleared.
    EXPECT_TRUE(chooseFromMenu(view->projectRow(a), text("projects.remove")));
    EXPECT_EQ(view->state().selectedProjectID(), c);
    EXPECT_EQ(view->state().selectedRelativePath(), std::nullopt);
    EXPECT_TRUE(view->projectRow(c)->isSelectedRow());

    // The selected active one goes while another remains: that one is active and selected.
    const QUuid d = addProject(makeFolder("delta", {"d.txt"}));
    view->projectRow(c)->click();
    store->setActiveProject(c);
    QCoreApplication::processEvents();
    EXPECT_TRUE(chooseFromMenu(view->projectRow(c), text("projects.remove")));
    EXPECT_EQ(store->activeProjectId(), d);
    EXPECT_EQ(view->state().selectedProjectID(), d);

    // The last one goes: both placeholders again.
    EXPECT_TRUE(chooseFromMenu(view->projectRow(d), text("projects.remove")));
    EXPECT_TRUE(store->projects().isEmpty());
    EXPECT_EQ(view->state().selectedProjectID(), std::nullopt);
    EXPECT_NE(view->sidebarEmptyState(), nullptr);
    ASSERT_NE(files().emptyState(), nullptr);
    EXPECT_EQ(files().emptyState()->title(), text("projects.select_project"));
    EXPECT_FALSE(view->refreshButton()->isVisible());
}

TEST_F(ProjectsViewTest, FavouriteAndExclusionTogglesReachTheStoreAndTheQuickInsertPanel)
{
    const QUuid a = addProject(makeFolder("alpha", kDemoFiles));
    showView();
    QuickInsertPanelPlacement::saveDisplayMode(QuickInsertPanelPlacement::DisplayMode::Favorites);
    QuickInsertPanelPresenter panel(*store, fileManager, nullptr);
    panel.show(InterfaceLanguage::english, {});
    QCoreApplication::processEvents();
    const auto panelRows = [&] {
        QStringList out;
        for (QWidget* row : panel.view()->listRows())
            out << row->toolTip();
        return out;
    };
    ASSERT_TRUE(panelRows().isEmpty());

    // The star of a file row adds it; the header button removes it again.
    ASSERT_NE(treeRow("README.md"), nullptr);
    EXPECT_EQ(treeRow("docs")->star(), nullptr) << "folders are never favourites";
    treeRow("README.md")->star()->click();
    EXPECT_EQ(store->favoriteFiles(a).size(), 1);
    ASSERT_NE(treeRow("README.md"), nullptr);
    EXPECT_TRUE(treeRow("README.md")->isFavorite());
    EXPECT_DOUBLE_EQ(treeRow("README.md")->starOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(treeRow("Makefile")->starOpacity(), 0.65);
    QCoreApplication::processEvents();
    EXPECT_EQ(panelRows(), QStringList{"README.md"});

    clickName(treeRow("Makefile"));
    EXPECT_EQ(view->state().selectedRelativePath(), QString("Makefile"));
    EXPECT_TRUE(view->favoriteButton()->isEnabled());
    EXPECT_EQ(view->favoriteButton()->text(), text("projects.to_favorites"));
    view->favoriteButton()->click();
    EXPECT_EQ(view->favoriteButton()->text(), text("projects.remove_favorite"));
    QCoreApplication::processEvents();
    EXPECT_EQ(panelRows(), (QStringList{"Makefile", "README.md"}));
    view->favoriteButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(panelRows(), QStringList{"README.md"});

    // A folder: no favourite, but it can be excluded, which dims it and all below.
    clickName(treeRow("docs"));
    EXPECT_FALSE(view->favoriteButton()->isEnabled());
    EXPECT_EQ(view->favoriteButton()->text(), text("projects.to_favorites"));
    EXPECT_EQ(view->exclusionButton()->text(), text("projects.exclude"));
    view->exclusionButton()->click();
    EXPECT_EQ(store->project(a)->excludedPaths, QStringList{"docs"});
    EXPECT_TRUE(treeRow("docs")->isDimmed());
    EXPECT_FALSE(treeRow("src")->isDimmed());
    treeRow("docs")->chevron()->click();
    treeRow("docs/api")->chevron()->click();
    EXPECT_TRUE(treeRow("docs/guide.md")->isDimmed());
    EXPECT_TRUE(treeRow("docs/api/index.md")->isDimmed());
    EXPECT_EQ(treeRow("docs/api/index.md")->depth(), 2);
    EXPECT_EQ(treeRow("docs/api/index.md")->layout()->contentsMargins().left(), 36);
    // The panel's tree no longer lists the folder.
    panel.view()->setDisplayMode(QuickInsertPanelPlacement::DisplayMode::Tree);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panelRows().contains("docs"));
    EXPECT_TRUE(panelRows().contains("src"));

    // A file inside the excluded folder reads "include"; including it
    // includes the whole folder again.
    clickName(treeRow("docs/guide.md"));
    EXPECT_EQ(view->exclusionButton()->text(), text("projects.include"));
    EXPECT_EQ(view->exclusionButton()->toolTip(), text("projects.remove_exclusion"));
    EXPECT_EQ(menuTitles(treeRow("docs/guide.md")),
              (QStringList{text("projects.show_in_finder"), text("projects.remove_exclusion")}));
    view->exclusionButton()->click();
    EXPECT_TRUE(store->project(a)->excludedPaths.isEmpty());
    EXPECT_FALSE(treeRow("docs")->isDimmed());
    EXPECT_FALSE(treeRow("docs/guide.md")->isDimmed());
    QCoreApplication::processEvents();
    EXPECT_TRUE(panelRows().contains("docs"));

    // The row menu excludes a file; the panel's favourites drop it, while the
    // window's favourites still list it, dimmed.
    EXPECT_TRUE(chooseFromMenu(treeRow("README.md"), text("projects.exclude")));
    EXPECT_EQ(store->project(a)->excludedPaths, QStringList{"README.md"});
    panel.view()->setDisplayMode(QuickInsertPanelPlacement::DisplayMode::Favorites);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panelRows().isEmpty());
    view->favoritesModeButton()->click();
    EXPECT_EQ(shownFavorites(), QStringList{"README.md"});
    ASSERT_NE(files().favoriteRow("README.md"), nullptr);
    EXPECT_TRUE(files().favoriteRow("README.md")->isDimmed());
    // Its star removes it, and the empty list says so.
    files().favoriteRow("README.md")->star()->click();
    EXPECT_TRUE(store->favoriteFiles(a).isEmpty());
    ASSERT_NE(files().emptyState(), nullptr);
    EXPECT_EQ(files().emptyState()->title(), text("projects.no_favorites"));
    panel.close();
}

TEST_F(ProjectsViewTest, ExpandedFoldersSurviveANewIndexAndAProjectSwitch)
{
    const QString root = makeFolder("alpha", kDemoFiles);
    const QUuid a = addProject(root);
    const QUuid b = addProject(makeFolder("beta", {"src/other.c", "docs/x.md"}));
    showView();
    view->projectRow(a)->click();

    // The chevron expands without selecting; the name selects without expanding.
    treeRow("src")->chevron()->click();
    EXPECT_TRUE(view->state().expandedNodeIDs().contains("src"));
    EXPECT_EQ(view->state().selectedRelativePath(), std::nullopt);
    clickName(treeRow("docs"));
    EXPECT_EQ(view->state().selectedRelativePath(), QString("docs"));
    EXPECT_FALSE(view->state().expandedNodeIDs().contains("docs"));
    // A double click on the name does both.
    QTest::mouseDClick(treeRow("docs"), Qt::LeftButton, {}, treeRow("docs")->rect().center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->state().expandedNodeIDs().contains("docs"));
    clickName(treeRow("src/main.c"));
    EXPECT_EQ(shownTree(), (QStringList{"docs", "docs/api", "docs/guide.md", "src", "src/app", "src/main.c", "Makefile",
                                        "README.md"}));

    // A new index keeps the expanded folders and the selection, and shows what is new.
    writeTreeFile(root, "src/added.c");
    view->refreshButton()->click();
    waitIndexed(a);
    EXPECT_EQ(shownTree(), (QStringList{"docs", "docs/api", "docs/guide.md", "src", "src/app", "src/added.c",
                                        "src/main.c", "Makefile", "README.md"}));
    EXPECT_TRUE(treeRow("src")->isExpanded());
    EXPECT_EQ(view->state().selectedRelativePath(), QString("src/main.c"));
    EXPECT_TRUE(treeRow("src/main.c")->isSelected());
    EXPECT_TRUE(view->favoriteButton()->isEnabled());

    // The same folder names show expanded in another project.
    view->projectRow(b)->click();
    EXPECT_EQ(shownTree(), (QStringList{"docs", "docs/x.md", "src", "src/other.c"}));
    // And a folder collapsed there is collapsed back in the first.
    treeRow("docs")->chevron()->click();
    view->projectRow(a)->click();
    EXPECT_EQ(shownTree(),
              (QStringList{"docs", "src", "src/app", "src/added.c", "src/main.c", "Makefile", "README.md"}));

    // A selected file deleted and re-indexed: the favourite button gives up,
    // the exclusion button still acts on the stored path.
    clickName(treeRow("src/added.c"));
    QFile::remove(root + "/src/added.c");
    view->refreshButton()->click();
    waitIndexed(a);
    EXPECT_EQ(view->state().selectedRelativePath(), QString("src/added.c"));
    EXPECT_FALSE(view->favoriteButton()->isEnabled());
    EXPECT_TRUE(view->exclusionButton()->isEnabled());
    view->exclusionButton()->click();
    EXPECT_EQ(store->project(a)->excludedPaths, QStringList{"src/added.c"});
}

struct ModeCase {
    const char* name;
    const char* stored; // nullptr: nothing stored
    ProjectsFileDisplayMode::Mode mode;
};

class StoredDisplayMode : public ProjectsViewFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(StoredDisplayMode, ChoosesTheListAndIsNotWrittenBackUntilASwitchIsPressed)
{
    const ModeCase& row = GetParam();
    const QUuid a = addProject(makeFolder("alpha", kDemoFiles));
    store->setFavorite(a, "Makefile", false, true);
    if (row.stored)
        AppPaths::openSettings()->setValue(QLatin1String(ProjectsFileDisplayMode::kKey),
                                           QString::fromLatin1(row.stored));
    showView();
    const bool favorites = row.mode == ProjectsFileDisplayMode::Mode::Favorites;
    EXPECT_EQ(view->state().fileDisplayMode(), row.mode);
    EXPECT_EQ(view->favoritesModeButton()->isChecked(), favorites);
    EXPECT_EQ(view->treeModeButton()->isChecked(), !favorites);
    const QStringList expected = favorites ? QStringList{"Makefile"}
                                           : QStringList{"docs", "src", "Makefile", "README.md"};
    EXPECT_EQ(favorites ? shownFavorites() : shownTree(), expected);
    const QVariant stored = AppPaths::openSettings()->value(QLatin1String(ProjectsFileDisplayMode::kKey));
    EXPECT_EQ(stored.isValid() ? stored.toString() : QString(),
              row.stored ? QString::fromLatin1(row.stored) : QString());

    view->treeModeButton()->click();
    EXPECT_EQ(AppPaths::openSettings()->value(QLatin1String(ProjectsFileDisplayMode::kKey)).toString(), "tree");
    EXPECT_EQ(shownTree(), (QStringList{"docs", "src", "Makefile", "README.md"}));

    // A screen reader's Toggle chooses a mode as a click does; on the mode
    // shown it changes nothing.
    const auto toggle = [](QToolButton* button) {
        QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
            QAccessibleActionInterface::toggleAction());
    };
    toggle(view->favoritesModeButton());
    EXPECT_EQ(view->state().fileDisplayMode(), ProjectsFileDisplayMode::Mode::Favorites);
    EXPECT_EQ(AppPaths::openSettings()->value(QLatin1String(ProjectsFileDisplayMode::kKey)).toString(), "favorites");
    EXPECT_EQ(shownFavorites(), QStringList{"Makefile"});
    toggle(view->favoritesModeButton());
    EXPECT_TRUE(view->favoritesModeButton()->isChecked());
    EXPECT_FALSE(view->treeModeButton()->isChecked());
    EXPECT_EQ(view->state().fileDisplayMode(), ProjectsFileDisplayMode::Mode::Favorites);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StoredDisplayMode,
    ::testing::Values(ModeCase{"favorites_shows_the_favourites", "favorites", ProjectsFileDisplayMode::Mode::Favorites},
                      ModeCase{"tree_shows_the_tree", "tree", ProjectsFileDisplayMode::Mode::Tree},
                      ModeCase{"an_unknown_value_shows_the_tree", "Favorites", ProjectsFileDisplayMode::Mode::Tree},
                      ModeCase{"nothing_stored_shows_the_tree", nullptr, ProjectsFileDisplayMode::Mode::Tree}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectsViewTest, AFolderOfFiveThousandFilesBuildsOnlyTheRowsInViewAndEveryRowCanBeReached)
{
    QStringList paths{"notes.md"};
    for (int i = 0; i < 5000; ++i)
        paths << QStringLiteral("big/file%1.txt").arg(i, 4, 10, QLatin1Char('0'));
    const QUuid a = addProject(makeFolder("alpha", paths));
    showView();
    ASSERT_NE(treeRow("big"), nullptr);
    treeRow("big")->chevron()->click();
    QCoreApplication::processEvents();
    QScrollArea* area = files().scrollArea();
    QScrollBar* bar = area->verticalScrollBar();
    QWidget* viewport = area->viewport();
    // Every tree row widget in existence, rows waiting for their deletion included.
    const auto rowWidgets = [this] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view->findChildren<ProjectFileTreeRow*>().size();
    };
    const auto shownInView = [&](QWidget* row) {
        const QRect inViewport(row->mapTo(viewport, QPoint(0, 0)), row->size());
        return row->isVisibleTo(view.get()) && viewport->rect().contains(inViewport);
    };
    ASSERT_NE(treeRow("big/file0000.txt"), nullptr);
    const int rowHeight = treeRow("big/file0000.txt")->height();
    ASSERT_GT(rowHeight, 0);
    // What fits in the viewport twice over, and a few more.
    const qsizetype bound = 2 * viewport->height() / rowHeight + 4;
    EXPECT_LE(rowWidgets(), bound) << "the 5,000 rows of the folder are not all built";
    EXPECT_EQ(shownTree().first(), QStringLiteral("big"));
    EXPECT_GT(bar->maximum(), 5000 * rowHeight - viewport->height()) << "the list is as long as all its rows";

    // At the end of the list: its last rows are built and in view, and they
    // select, star and dim as anywhere.
    bar->setValue(bar->maximum());
    EXPECT_LE(rowWidgets(), bound);
    EXPECT_EQ(shownTree().last(), QStringLiteral("notes.md"));
    ASSERT_NE(treeRow("big/file4999.txt"), nullptr);
    EXPECT_TRUE(shownInView(treeRow("big/file4999.txt")));
    clickName(treeRow("big/file4999.txt"));
    EXPECT_EQ(view->state().selectedRelativePath(), QString("big/file4999.txt"));
    EXPECT_TRUE(treeRow("big/file4999.txt")->isSelected());
    treeRow("big/file4999.txt")->star()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(store->favoriteFiles(a).size(), 1);
    EXPECT_EQ(store->favoriteFiles(a).first().relativePath, QString("big/file4999.txt"));
    store->addExclusion(a, "big");
    QCoreApplication::processEvents();
    ASSERT_NE(treeRow("big/file4999.txt"), nullptr) << "a new index keeps the scroll position";
    EXPECT_TRUE(treeRow("big/file4999.txt")->isDimmed());
    EXPECT_TRUE(treeRow("big/file4999.txt")->isFavorite());
    EXPECT_TRUE(treeRow("big/file4999.txt")->isSelected());
    EXPECT_FALSE(treeRow("notes.md")->isDimmed());
    EXPECT_LE(rowWidgets(), bound);
}

TEST_F(ProjectsViewTest, RevealGoesThroughTheFileManagerAndAStaleFolderIsOnlyRevealed)
{
    qRegisterMetaType<DesktopFileManager::Route>();
    RecordingFileManager service;
    ASSERT_TRUE(service.registerOnBus());
    const QString root = makeFolder("alpha", kDemoFiles);
    const QUuid a = addProject(root);
    store->setFavorite(a, "src/main.c", false, true);
    showView();
    QSignalSpy finished(&fileManager, &DesktopFileManager::finished);
    const auto waitForCalls = [&](qsizetype count) {
        EXPECT_TRUE(waitUntil([&] { return finished.size() >= count; }));
        return service.calls;
    };

    EXPECT_TRUE(chooseFromMenu(treeRow("docs"), text("projects.show_in_finder")));
    EXPECT_TRUE(chooseFromMenu(treeRow("README.md"), text("projects.show_in_finder")));
    waitForCalls(2);

    // "docs" becomes a file after the tree was read: the click finds out.
    ASSERT_TRUE(QDir(root + "/docs").removeRecursively());
    writeTreeFile(root, "docs");
    ASSERT_NE(treeRow("docs"), nullptr);
    ASSERT_TRUE(treeRow("docs")->isDirectory()) << "the tree is stale";
    EXPECT_TRUE(chooseFromMenu(treeRow("docs"), text("projects.show_in_finder")));
    waitForCalls(3);

    view->favoritesModeButton()->click();
    EXPECT_TRUE(chooseFromMenu(files().favoriteRow("src/main.c"), text("projects.show_in_finder")));
    EXPECT_EQ(waitForCalls(4),
              (QStringList{"ShowFolders " + uri(root + "/docs"), "ShowItems " + uri(root + "/README.md"),
                           "ShowItems " + uri(root + "/docs"), "ShowItems " + uri(root + "/src/main.c")}));
}

TEST_F(ProjectsViewTest, AStoreWriteThatFailsIsShownInTheWindowUntilALaterChangeIsSaved)
{
    const QUuid a = addProject(makeFolder("alpha", kDemoFiles));
    showView();
    const QString profile = ProjectProfileFiles::storageDirectory() + "/" + store->project(a)->profileFileName();
    // The profile's file name taken by a folder: the write cannot replace it.
    ASSERT_TRUE(QFile::remove(profile));
    ASSERT_TRUE(QDir().mkpath(profile));

    treeRow("README.md")->star()->click();
    EXPECT_EQ(store->favoriteFiles(a).size(), 1) << "the change holds in memory";
    EXPECT_TRUE(view->state().errorMessage().contains(profile)) << view->state().errorMessage().toStdString();
    EXPECT_EQ(view->state().errorMessage(), text("projects.error.save_failed").arg(profile));
    bool shown = false;
    for (QLabel* label : view->findChildren<QLabel*>())
        shown = shown || (label->isVisible() && label->text() == view->state().errorMessage());
    EXPECT_TRUE(shown);

    // A change that is not written anywhere leaves the message up.
    view->state().selectPath("README.md");
    EXPECT_FALSE(view->state().errorMessage().isEmpty());

    // Once the disk lets it, the next change saves both and the message goes.
    ASSERT_TRUE(QDir(profile).removeRecursively());
    treeRow("Makefile")->star()->click();
    EXPECT_TRUE(view->state().errorMessage().isEmpty());
    const auto reloaded = ProjectProfileFiles::loadProjects();
    ASSERT_EQ(reloaded.profiles.size(), 1);
    EXPECT_EQ(reloaded.profiles[0].favoriteFiles.size(), 2);
}

TEST_F(ProjectsViewTest, ChangesMadeElsewhereAndTheLanguageShowAtOnce)
{
    const QUuid a = addProject(makeFolder("alpha", kDemoFiles));
    const QUuid b = addProject(makeFolder("beta", {"notes.txt"}));
    showView();
    view->projectRow(a)->click();
    // The quick-insert panel makes another project active.
    store->setActiveProject(a);
    EXPECT_TRUE(waitUntil([&] { return view->projectRow(a) && view->projectRow(a)->isActiveRow(); }));
    EXPECT_FALSE(view->projectRow(b)->isActiveRow());

    settings->setInterfaceLanguage(InterfaceLanguage::russian);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->addButton()->text(), localizedString("projects.add", InterfaceLanguage::russian));
    EXPECT_EQ(view->titleLabel()->text(), localizedString("projects.files", InterfaceLanguage::russian));
    EXPECT_EQ(view->refreshButton()->toolTip(), localizedString("projects.refresh_index", InterfaceLanguage::russian));
}
