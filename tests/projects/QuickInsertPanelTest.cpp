// SPDX-License-Identifier: MIT
#include "QuickInsertPanelFixture.h"

#include "projects/ui/QuickInsertFileRow.h"
#include "projects/ui/QuickInsertFolderRow.h"
#include "projects/ui/QuickInsertPanelPresenter.h"
#include "projects/ui/QuickInsertPanelView.h"
#include "projects/ui/QuickInsertPanelWindow.h"
#include "projects/ui/QuickInsertRowBase.h"
#include "projects/ui/QuickInsertSearchField.h"
#include "projects/ui/QuickInsertSearchResultRow.h"
#include "support/ScreenshotChecks.h"
#include "support/TestUtil.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::test::writeTreeFile;

namespace {

struct ClampCase {
    const char* name;
    QRect frame;
    QRect visible;
    QRect expected;
};

class PanelPlacement : public ::testing::TestWithParam<ClampCase> {};

TEST_P(PanelPlacement, AStoredFrameIsMovedAndCutIntoTheScreen)
{
    const auto& row = GetParam();
    EXPECT_EQ(QuickInsertPanelPlacement::clampedFrame(row.frame, row.visible), row.expected);
}

struct ClearCase {
    const char* name;
    QRect visible;
    QRect other;
    QRect expected;
};

class PanelBesideTheMainWindow : public ::testing::TestWithParam<ClearCase> {};

TEST_P(PanelBesideTheMainWindow, ThePanelGoesBesideTheMainWindowWhereTheScreenHasRoomAndElseKeepsItsPlace)
{
    const auto& row = GetParam();
    const QRect visible = row.visible;
    const QRect centred(visible.x() + (visible.width() - 640) / 2, visible.y() + (visible.height() - 460) / 2, 640,
                        460);
    const QRect placed = QuickInsertPanelPlacement::clearOf(centred, row.other, visible);
    EXPECT_EQ(placed, row.expected);
    EXPECT_TRUE(visible.contains(placed));
}

INSTANTIATE_TEST_SUITE_P(Rows, PanelBesideTheMainWindow,
                         ::testing::Values(
                             // A wide screen: the centred panel already leaves the main window under the tray alone.
                             ClearCase{"wide_screen_stays_centred", QRect(0, 0, 1920, 1080), QRect(1410, 30, 494, 560),
                                       QRect(640, 310, 640, 460)},
                             // 1366 x 768: beside the main window on its left, wholly clear of it.
                             ClearCase{"laptop_screen_moves_left_of_it", QRect(0, 0, 1366, 768),
                                       QRect(862, 30, 494, 560), QRect(214, 154, 640, 460)},
                             // 1024 x 768: beside it on its left, narrowed to the room there.
                             ClearCase{"small_screen_narrows_it_beside_it", QRect(0, 0, 1024, 768),
                                       QRect(520, 30, 494, 560), QRect(0, 154, 512, 460)},
                             // The main window of a recording under a tray along the top of a
                             // 1024 x 768 screen: under it, at full width, lowered to the room.
                             ClearCase{"under_a_short_main_window", QRect(0, 28, 1024, 740), QRect(526, 32, 494, 300),
                                       QRect(192, 340, 640, 428)},
                             // No strip has room for the panel: it keeps its place (and is raised).
                             ClearCase{"no_room_keeps_its_place", QRect(0, 0, 800, 600), QRect(300, 30, 494, 560),
                                       QRect(80, 70, 640, 460)},
                             // A main window low on the screen: the panel goes over it.
                             ClearCase{"over_a_low_main_window", QRect(0, 0, 1024, 1200), QRect(200, 700, 600, 480),
                                       QRect(192, 232, 640, 460)}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Rows, PanelPlacement,
    ::testing::Values(ClampCase{"a_frame_from_another_display_comes_back_at_most_900_by_760",
                                QRect(-5000, 100, 1200, 900), QRect(0, 25, 1440, 875), QRect(0, 100, 900, 760)},
                      ClampCase{"a_tiny_screen_gives_its_whole_visible_area", QRect(10, 10, 640, 460),
                                QRect(0, 0, 300, 150), QRect(0, 0, 300, 150)},
                      ClampCase{"a_too_small_frame_grows_to_the_minimum", QRect(100, 100, 50, 50),
                                QRect(0, 0, 1280, 800), QRect(100, 100, 320, 180)},
                      ClampCase{"a_frame_past_the_bottom_right_is_moved_not_shrunk", QRect(1200, 700, 640, 460),
                                QRect(0, 0, 1280, 800), QRect(640, 340, 640, 460)},
                      ClampCase{"a_frame_inside_stays_as_it_is", QRect(40, 60, 500, 400), QRect(0, 0, 1280, 800),
                                QRect(40, 60, 500, 400)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelPlacement, OnlyAWholeRectangleWithAreaIsAStoredFrame)
{
    EXPECT_EQ(QuickInsertPanelPlacement::frameFromText("{{10, -20}, {640, 460}}"), QRect(10, -20, 640, 460));
    EXPECT_EQ(QuickInsertPanelPlacement::frameFromText(QuickInsertPanelPlacement::frameText(QRect(1, 2, 3, 4))),
              QRect(1, 2, 3, 4));
    for (const char* bad : {"", "garbage", "{{0, 0}, {0, 460}}", "{{0, 0}, {640, 0}}", "{{0, 0}, {640}}"})
        EXPECT_EQ(QuickInsertPanelPlacement::frameFromText(bad), std::nullopt) << bad;
}

class QuickInsertPanelTest : public test::QuickInsertPanelFixture {};

} // namespace

TEST_F(QuickInsertPanelTest, WithoutAnActiveProjectNoPanelShowsAndTheSearchIsReset)
{
    show();
    ASSERT_TRUE(presenter.isShowing());
    presenter.handleSearchKeyDown(typed("r"));
    store.deleteProject(id);
    show();
    EXPECT_FALSE(presenter.isShowing());
    EXPECT_FALSE(presenter.searchState().isVisible());
    EXPECT_EQ(presenter.searchState().text(), "");
    EXPECT_FALSE(presenter.handleSearchKeyDown(typed("x"))) << "no panel: keys go on to the application";
}

TEST_F(QuickInsertPanelTest, TheFrameStartsCentredIsKeptAndComesBackClamped)
{
    show();
    QuickInsertPanelWindow* window = presenter.window();
    ASSERT_NE(window, nullptr);
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    // The window manager answers the placement in its own time.
    const QDeadlineTimer deadline(5000);
    while (window->geometry().center().x() != visible.center().x() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(window->size(), QSize(640, 460));
    EXPECT_EQ(window->geometry().center().x(), visible.center().x());
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);

    // A second showing keeps the one window.
    show();
    EXPECT_EQ(presenter.window(), window);

    // The frame the panel closes with is the one the window manager has
    // applied: until it answers, an earlier answer can still arrive.
    window->setGeometry(QRect(30, 40, 500, 300));
    test::waitUntil([&] { return window->geometry() == QRect(30, 40, 500, 300); });
    presenter.close();
    EXPECT_EQ(QuickInsertPanelPlacement::loadFrame(), QRect(30, 40, 500, 300));
    EXPECT_EQ(presenter.rememberedFrame(), QRect(30, 40, 500, 300));

    // A later launch restores the stored frame, moved back onto the screen.
    QuickInsertPanelPlacement::saveFrame(QRect(-4000, 40, 2000, 300));
    QuickInsertPanelPresenter relaunched(store, fileManager, nullptr);
    relaunched.show(InterfaceLanguage::english, {});
    ASSERT_NE(relaunched.window(), nullptr);
    // The window manager may first put the new window where it places new
    // windows, then apply the frame the panel asks for after mapping it.
    const QRect clamped = QuickInsertPanelPlacement::clampedFrame(QRect(-4000, 40, 2000, 300), visible);
    test::waitUntil([&] { return relaunched.window()->geometry() == clamped; });
    EXPECT_EQ(relaunched.window()->geometry(), clamped);
    relaunched.close();
}

// How the panel came to stand aside for the main window.
enum class MetTheMainWindow { openedWhileItShows, itAppearedOverThePanel };

class PanelAsideForTheMainWindow : public QuickInsertPanelTest,
                                   public ::testing::WithParamInterface<MetTheMainWindow> {};

TEST_P(PanelAsideForTheMainWindow, KeepsTheFrameTheUserChoseForTheNextTime)
{
    // The user's frame, in the middle of the screen; the main window under
    // a tray at the top right covers part of it.
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect chosen(visible.x() + 600, visible.y() + 100, 500, 400);
    const QRect mainWindow(visible.right() - 500, visible.y() + 30, 494, 560);
    ASSERT_TRUE(chosen.intersects(mainWindow));
    QuickInsertPanelPlacement::saveFrame(chosen);
    std::optional<QRect> mainWindowShown;
    presenter.setKeepClearOf([&] { return mainWindowShown; });

    if (GetParam() == MetTheMainWindow::openedWhileItShows) {
        mainWindowShown = mainWindow;
        show();
    } else {
        show();
        ASSERT_TRUE(test::waitUntil([&] { return presenter.window()->geometry() == chosen; }));
        mainWindowShown = mainWindow;
        presenter.keepClearOfOtherWindow();
    }
    QuickInsertPanelWindow* window = presenter.window();
    ASSERT_NE(window, nullptr);
    const QRect aside = QuickInsertPanelPlacement::clearOf(chosen, mainWindow, visible);
    ASSERT_FALSE(aside.intersects(mainWindow));
    EXPECT_TRUE(test::waitUntil([&] { return window->geometry() == aside; }))
        << "the panel did not stand aside: it is at " << window->geometry().x() << "," << window->geometry().y();
    EXPECT_EQ(presenter.rememberedFrame(), chosen);
    EXPECT_EQ(QuickInsertPanelPlacement::loadFrame(), chosen) << "the place aside was stored";

    // Closed with the main window; the next showing, without it, is where
    // the user put the panel, in this run and in the next.
    presenter.close();
    EXPECT_EQ(QuickInsertPanelPlacement::loadFrame(), chosen) << "the place aside was stored on closing";
    mainWindowShown.reset();
    show();
    EXPECT_TRUE(test::waitUntil([&] { return presenter.window()->geometry() == chosen; }));
    presenter.close();
    QuickInsertPanelPresenter relaunched(store, fileManager, nullptr);
    relaunched.show(InterfaceLanguage::english, {});
    ASSERT_NE(relaunched.window(), nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return relaunched.window()->geometry() == chosen; }));
    relaunched.close();
}

INSTANTIATE_TEST_SUITE_P(Rows, PanelAsideForTheMainWindow,
                         ::testing::Values(MetTheMainWindow::openedWhileItShows,
                                           MetTheMainWindow::itAppearedOverThePanel),
                         [](const auto& info) {
                             return info.param == MetTheMainWindow::openedWhileItShows
                                        ? std::string("opened_while_the_main_window_shows")
                                        : std::string("the_main_window_appeared_over_the_panel");
                         });

TEST_F(QuickInsertPanelTest, TheTreeListsFoldersFirstExpandsInPlaceAndInsertsNameOrPath)
{
    QuickInsertPanelPlacement::saveDisplayMode(QuickInsertPanelPlacement::DisplayMode::Tree);
    show();
    QStringList shown;
    for (QWidget* row : presenter.view()->listRows())
        shown << row->toolTip();
    EXPECT_EQ(shown, (QStringList{"docs", "reader", "src", "отчёты", "Makefile", "README.md"}));

    rows<QuickInsertFolderRow>()[0]->chevron()->click(); // docs
    QCoreApplication::processEvents();
    ASSERT_EQ(rows<QuickInsertFileRow>().size(), 4);
    QuickInsertFileRow* guide = rows<QuickInsertFileRow>()[0];
    EXPECT_EQ(guide->relativePath(), "docs/guide.md");
    guide->pathButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(picks, QStringList{"path:docs/guide.md"});
    EXPECT_TRUE(rows<QuickInsertFileRow>()[0]->showsMarkOnPath());
    EXPECT_FALSE(rows<QuickInsertFileRow>()[0]->showsMarkOnName());
    rows<QuickInsertFileRow>()[0]->nameButton()->click();
    EXPECT_EQ(picks.last(), "name:docs/guide.md");
    // The mark of an earlier pick is not taken away by its own timer.
    presenter.view()->clearFeedbackIfStill(QuickInsertFeedback{"docs/guide.md", true});
    EXPECT_EQ(presenter.view()->insertFeedback(), (QuickInsertFeedback{"docs/guide.md", false}));
    presenter.view()->clearFeedbackIfStill(QuickInsertFeedback{"docs/guide.md", false});
    EXPECT_EQ(presenter.view()->insertFeedback(), std::nullopt);

    // Excluding a folder drops it from the tree and from the search.
    presenter.view()->exclude("docs");
    QCoreApplication::processEvents();
    EXPECT_TRUE(rows<QuickInsertFileRow>().size() == 2);
    presenter.handleSearchKeyDown(typed("guide"));
    EXPECT_TRUE(presenter.view()->searchResults().isEmpty());

    // Expanded folders survive a reopening on the same project.
    presenter.close();
    show();
    EXPECT_TRUE(presenter.expansionState().isExpanded("docs"));
}

TEST_F(QuickInsertPanelTest, TypingSearchesAndReturnInsertsTheSelectedPath)
{
    show();
    for (const char* letter : {"r", "e", "a", "d"})
        EXPECT_TRUE(presenter.handleSearchKeyDown(typed(letter)));
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter.view()->searchResults(),
              (QStringList{"README.md", "docs/readme-old.txt", "src/thread.c", "reader/notes.txt"}));
    EXPECT_EQ(presenter.searchState().resultCount(), 4);
    EXPECT_TRUE(presenter.handleSearchKeyDown(key(125)));
    QCoreApplication::processEvents();
    const auto results = rows<QuickInsertSearchResultRow>();
    ASSERT_EQ(results.size(), 4);
    EXPECT_TRUE(results[1]->isSelected());
    EXPECT_EQ(results[0]->highlightedText(), "READ");
    EXPECT_EQ(results[3]->highlightedText(), "") << "found through its path only";
    EXPECT_TRUE(presenter.handleSearchKeyDown(key(36)));
    QCoreApplication::processEvents();
    EXPECT_EQ(picks, QStringList{"path:docs/readme-old.txt"});
    EXPECT_FALSE(presenter.searchState().isVisible());
    EXPECT_EQ(presenter.view()->insertFeedback(), (QuickInsertFeedback{"docs/readme-old.txt", true}));

    // Cyrillic is searched like any text; Escape empties, then closes.
    presenter.handleSearchKeyDown(typed("ПРИВ"));
    EXPECT_EQ(presenter.view()->searchResults(), QStringList{"отчёты/привет.md"});
    EXPECT_TRUE(presenter.handleEscape());
    EXPECT_EQ(presenter.view()->emptyMessage(),
              localizedString("projects.search_start_typing", InterfaceLanguage::english));
    EXPECT_TRUE(presenter.handleEscape());
    EXPECT_FALSE(presenter.handleEscape());
    presenter.handleSearchKeyDown(typed("zzz"));
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter.view()->emptyMessage(),
              localizedString("projects.search_no_results", InterfaceLanguage::english));
}

TEST_F(QuickInsertPanelTest, ASearchResultWithALongNameGivesWayInItsMiddleAndKeepsItsEnd)
{
    // As long a Cyrillic name as a file may have (255 bytes of UTF-8), with
    // an end of its own; the highlight falls on its head, then on its end.
    const QString name = "годовой-" + QString("очень-").repeated(19) + "итог-7.md";
    const QString path = "отчёты/" + name;
    writeTreeFile(root, path);
    store.startIndexing(id, IndexStart::Forced);
    waitIndexed();
    show(InterfaceLanguage::russian);
    const QString dir = test::artifactsDir(QStringLiteral("projects"));
    const std::pair<QString, QString> queries[] = {{"годовой", "head"}, {"итог-7", "end"}};
    for (const auto& [query, picture] : queries) {
        presenter.handleSearchKeyDown(typed(query));
        QCoreApplication::processEvents();
        const auto results = rows<QuickInsertSearchResultRow>();
        ASSERT_EQ(results.size(), 1) << query.toStdString();
        const QuickInsertSearchResultRow* row = results[0];
        const QString shown = row->shownName();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith("годов")) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith("итог-7.md")) << shown.toStdString();
        EXPECT_EQ(row->highlightedText(), query);
        EXPECT_TRUE(row->toolTip().contains(name.toHtmlEscaped())) << "the whole name is in the tooltip";
        EXPECT_LE(row->geometry().right(), row->parentWidget()->width()) << "the row stays inside the list";
        ASSERT_TRUE(presenter.window()->grab().save(dir + "/panel-search-long-name-" + picture + ".png"));
        EXPECT_TRUE(presenter.handleEscape());
    }
}

TEST_F(QuickInsertPanelTest, TheModeSwitchAnswersAClickAndAScreenReadersToggleAlike)
{
    QuickInsertPanelPlacement::saveDisplayMode(QuickInsertPanelPlacement::DisplayMode::Tree);
    show();
    QuickInsertPanelView* view = presenter.view();
    ASSERT_NE(view, nullptr);
    const auto toggle = [](QToolButton* button) {
        QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
            QAccessibleActionInterface::toggleAction());
    };
    toggle(view->favoritesModeButton());
    EXPECT_EQ(view->displayMode(), QuickInsertPanelPlacement::DisplayMode::Favorites);
    EXPECT_EQ(QuickInsertPanelPlacement::loadDisplayMode(), QuickInsertPanelPlacement::DisplayMode::Favorites);
    EXPECT_FALSE(view->treeModeButton()->isChecked());
    // The mode shown cannot be switched off.
    toggle(view->favoritesModeButton());
    EXPECT_TRUE(view->favoritesModeButton()->isChecked());
    EXPECT_EQ(view->displayMode(), QuickInsertPanelPlacement::DisplayMode::Favorites);
    view->treeModeButton()->click();
    EXPECT_EQ(view->displayMode(), QuickInsertPanelPlacement::DisplayMode::Tree);
    EXPECT_EQ(QuickInsertPanelPlacement::loadDisplayMode(), QuickInsertPanelPlacement::DisplayMode::Tree);
    EXPECT_FALSE(view->favoritesModeButton()->isChecked());
}

TEST_F(QuickInsertPanelTest, EmptyListsAndLostFoldersShowAMessage)
{
    QuickInsertPanelPlacement::saveDisplayMode(QuickInsertPanelPlacement::DisplayMode::Favorites);
    store.setFavorite(id, "src/app/main.c", false, true);
    store.addExclusion(id, "src");
    show();
    EXPECT_EQ(presenter.view()->displayMode(), QuickInsertPanelPlacement::DisplayMode::Favorites);
    EXPECT_EQ(presenter.view()->emptyMessage(), localizedString("projects.no_favorites", InterfaceLanguage::english));
    store.removeExclusion(id, "src");
    QCoreApplication::processEvents();
    ASSERT_EQ(rows<QuickInsertFileRow>().size(), 1);
    EXPECT_EQ(rows<QuickInsertFileRow>()[0]->contextMenuTitles(),
              (QStringList{localizedString("projects.show_in_finder", InterfaceLanguage::english),
                           localizedString("projects.remove_favorite", InterfaceLanguage::english)}));

    presenter.view()->setDisplayMode(QuickInsertPanelPlacement::DisplayMode::Tree);
    ASSERT_TRUE(QDir(root).removeRecursively());
    store.refreshActiveProjectIndex();
    waitIndexed();
    EXPECT_EQ(presenter.view()->emptyMessage(),
              localizedString("projects.folder_missing_message", InterfaceLanguage::english).arg(root));
    QDir().mkpath(root);
    store.refreshActiveProjectIndex();
    waitIndexed();
    EXPECT_EQ(presenter.view()->emptyMessage(),
              localizedString("projects.folder_empty_message", InterfaceLanguage::english));
}

TEST_F(QuickInsertPanelTest, AFileWhoseNameIsNotUtf8IsShownAsSuchAndPickingItSaysWhyInsteadOfInserting)
{
    // Latin-1 bytes, as an old archive leaves them: "café" with é = E9.
    ASSERT_TRUE(qrv::test::makeRawNamedEntry(root, QByteArray("caf\xe9-latin1.txt")));
    store.refreshActiveProjectIndex();
    waitIndexed();
    QuickInsertPanelPlacement::saveDisplayMode(QuickInsertPanelPlacement::DisplayMode::Tree);
    for (const InterfaceLanguage language : {InterfaceLanguage::english, InterfaceLanguage::russian}) {
        SCOPED_TRACE(int(language));
        picks.clear();
        show(language);
        QuickInsertFileRow* latin = nullptr;
        for (QuickInsertFileRow* row : rows<QuickInsertFileRow>()) {
            if (row->relativePath().endsWith(QStringLiteral("-latin1.txt")))
                latin = row;
        }
        ASSERT_NE(latin, nullptr);
        const QString shown = latin->relativePath();
        EXPECT_EQ(shown, QStringLiteral("caf\\xE9-latin1.txt")) << "the unreadable byte is shown as such";
        EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));

        const QString why = localizedString("projects.undecodable_name", language).arg(shown);
        auto problem = [this] {
            auto* label = presenter.view()->findChild<QLabel*>(QStringLiteral("quickInsertPickProblem"));
            return label && label->isVisibleTo(presenter.view()) ? label->text() : QString();
        };
        latin->pathButton()->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(picks, QStringList{}) << "nothing is inserted";
        EXPECT_EQ(problem(), why);
        EXPECT_EQ(presenter.view()->pickProblem(), why);

        // The name alone, and the search's Return, refuse it the same way.
        // A pick rebuilds the rows, so the row is looked up, then clicked.
        QPointer<QuickInsertFileRow> named;
        for (QuickInsertFileRow* row : rows<QuickInsertFileRow>()) {
            if (row->relativePath() == shown)
                named = row;
        }
        ASSERT_TRUE(named);
        named->nameButton()->click();
        presenter.handleSearchKeyDown(typed("latin1"));
        QCoreApplication::processEvents();
        ASSERT_EQ(presenter.view()->searchResults(), QStringList{shown});
        EXPECT_TRUE(presenter.handleSearchKeyDown(key(36)));
        QCoreApplication::processEvents();
        EXPECT_EQ(picks, QStringList{});
        EXPECT_EQ(problem(), why);

        // A file with a readable name is inserted as before, and the message goes.
        for (QuickInsertFileRow* row : rows<QuickInsertFileRow>()) {
            if (row->relativePath() == QStringLiteral("README.md")) {
                row->pathButton()->click();
                break;
            }
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(picks, QStringList{QStringLiteral("path:README.md")});
        EXPECT_EQ(problem(), QString());
        presenter.close();
    }
}

TEST_F(QuickInsertPanelTest, AnotherActiveProjectClosesTheSearchAndFoldsTheTree)
{
    writeTreeFile(m_rootDir.path() + "/other", "b.txt");
    show();
    presenter.expansionState().toggle("docs");
    presenter.handleSearchKeyDown(typed("read"));
    const QUuid other = store.addProject(m_rootDir.path() + "/other").project->id;
    QCoreApplication::processEvents();
    EXPECT_FALSE(presenter.searchState().isVisible());
    EXPECT_TRUE(presenter.expansionState().expandedNodeIDs().isEmpty());
    store.waitForWalks();
    Q_UNUSED(other);
}

TEST_F(QuickInsertPanelTest, AFolderOfFiveThousandFilesBuildsOnlyTheRowsInViewAndEveryRowCanBeReached)
{
    for (int i = 0; i < 5000; ++i)
        writeTreeFile(root, QStringLiteral("big/file%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    store.refreshActiveProjectIndex();
    waitIndexed();
    QuickInsertPanelPlacement::saveDisplayMode(QuickInsertPanelPlacement::DisplayMode::Tree);
    presenter.expansionState().resetIfNeeded(id);
    presenter.expansionState().toggle("big");
    show();
    auto* area = presenter.view()->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    QWidget* viewport = area->viewport();
    // Every row widget in existence, rows waiting for their deletion included.
    const auto rowWidgets = [this] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return presenter.window()->findChildren<QuickInsertRowBase*>().size();
    };
    const auto shownInView = [&](QWidget* row) {
        const QRect inViewport(row->mapTo(viewport, QPoint(0, 0)), row->size());
        return row->isVisibleTo(presenter.window()) && viewport->rect().contains(inViewport);
    };
    ASSERT_FALSE(rows<QuickInsertFileRow>().isEmpty());
    // What fits in the viewport twice over, and a few more.
    const int rowHeight = rows<QuickInsertFileRow>().first()->height();
    ASSERT_GT(rowHeight, 0);
    const qsizetype bound = 2 * viewport->height() / rowHeight + 4;
    EXPECT_LE(rowWidgets(), bound) << "the 5,000 rows of the folder are not all built";
    EXPECT_EQ(listRows().first(), QStringLiteral("big"));
    EXPECT_EQ(listRows().value(1), QStringLiteral("big/file0000.txt"));
    EXPECT_GT(bar->maximum(), 5000 * rowHeight - viewport->height()) << "the list is as long as all its rows";

    // At the end of the list: its last rows are built and in view, and a pick
    // there inserts as anywhere.
    bar->setValue(bar->maximum());
    EXPECT_LE(rowWidgets(), bound);
    EXPECT_EQ(listRows().last(), QStringLiteral("README.md"));
    QuickInsertFileRow* last = nullptr;
    for (QuickInsertFileRow* row : rows<QuickInsertFileRow>()) {
        if (row->relativePath() == QStringLiteral("big/file4999.txt"))
            last = row;
    }
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(shownInView(last));
    last->pathButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(picks, QStringList{"path:big/file4999.txt"});
    EXPECT_TRUE(rows<QuickInsertFileRow>().size() > 0);
    for (QuickInsertFileRow* row : rows<QuickInsertFileRow>())
        EXPECT_EQ(row->showsMarkOnPath(), row->relativePath() == QStringLiteral("big/file4999.txt"));

    // The keyboard moves the search's selection past the rows in view: the
    // selected row is built and brought into view.
    presenter.handleSearchKeyDown(typed("file"));
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter.searchState().resultCount(), 50);
    for (int i = 0; i < 40; ++i)
        presenter.handleSearchKeyDown(key(125));
    QCoreApplication::processEvents();
    EXPECT_LE(rowWidgets(), bound);
    QuickInsertSearchResultRow* selected = nullptr;
    for (QuickInsertSearchResultRow* row : rows<QuickInsertSearchResultRow>()) {
        if (row->isSelected())
            selected = row;
    }
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->relativePath(), presenter.view()->searchResults().at(40));
    EXPECT_TRUE(shownInView(selected));
}

// ---------------------------------------------------------------- the real pointer

namespace {

// Drives the X server's own pointer, as the user's mouse does.
void xdotool(const QStringList& args)
{
    ASSERT_EQ(test::runProgram(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

void pointerTo(const QPoint& at)
{
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

void clickAt(const QPoint& at)
{
    pointerTo(at);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

QPoint centreOf(const QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// Where the X server has the window now. While the window manager moves a
// window it tells the window only at the end, so Qt's idea lags behind.
QPoint placeOnScreen(const QWidget* window)
{
    QByteArray out;
    test::runProgram(QStringLiteral("xdotool"),
                     {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window->winId())},
                     &out);
    QPoint at;
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("X="))
            at.setX(line.mid(2).toInt());
        else if (line.startsWith("Y="))
            at.setY(line.mid(2).toInt());
    }
    return at;
}

// Counts the left-button presses a widget itself receives (not those its
// children take).
class PressCounter final : public QObject {
public:
    explicit PressCounter(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::MouseButtonPress
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            ++presses;
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_widget;
};

} // namespace

class QuickInsertPanelOnScreen : public QuickInsertPanelTest {
protected:
    // Shows the panel and waits until the window manager has put it where
    // the presenter asked (centred, nothing stored).
    void showPlaced()
    {
        QuickInsertPanelPlacement::saveDisplayMode(QuickInsertPanelPlacement::DisplayMode::Tree);
        show();
        window = presenter.window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, test::kWindowWaitMs));
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        ASSERT_TRUE(test::waitUntil([&] { return window->geometry().center() == visible.center(); }))
            << "the panel never came to the middle of the screen";
    }
    QuickInsertPanelWindow* window = nullptr;
};

TEST_F(QuickInsertPanelOnScreen, DraggingTheEmptyBackgroundMovesThePanelAndTheNewFrameIsKept)
{
    showPlaced();
    const QRect start = window->geometry();
    // A point of the list's empty background, below its few rows.
    QScrollArea* list = presenter.view()->listArea();
    QWidget* viewport = list->viewport();
    const QPoint inViewport(viewport->width() / 2, viewport->height() - 30);
    for (QWidget* under = viewport->childAt(inViewport); under; under = under->parentWidget())
        ASSERT_EQ(qobject_cast<QuickInsertRowBase*>(under), nullptr) << "the point lies on a row";
    const QPoint from = viewport->mapToGlobal(inViewport);
    PressCounter background(presenter.view());

    pointerTo(from);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    ASSERT_TRUE(test::waitUntil([&] { return background.presses == 1; })) << "the press never reached the panel";
    // The window manager moves the panel with the pointer once it has taken
    // the drag over; the pointer goes on moving until it has.
    const QPoint by(60, 40);
    const QPoint placed = placeOnScreen(window);
    int nudge = 0;
    const bool followed = test::waitUntil([&] {
        pointerTo(from + by + QPoint(nudge++ % 2, 0));
        return placeOnScreen(window) != placed;
    });
    pointerTo(from + by);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(followed) << "the panel did not follow the pointer";
    EXPECT_TRUE(test::waitUntil([&] { return window->geometry() == start.translated(by); }))
        << "the panel ended at " << window->geometry().x() << "," << window->geometry().y();
    EXPECT_TRUE(test::waitUntil([&] { return presenter.rememberedFrame() == window->geometry(); }));
    EXPECT_EQ(QuickInsertPanelPlacement::loadFrame(), window->geometry()) << "the moved frame is stored";

    // The panel still takes clicks as before: a press on a control or a row
    // is theirs, not a drag.
    QuickInsertFileRow* readme = nullptr;
    for (QuickInsertFileRow* row : rows<QuickInsertFileRow>()) {
        if (row->relativePath() == QStringLiteral("README.md"))
            readme = row;
    }
    ASSERT_NE(readme, nullptr);
    clickAt(centreOf(readme->nameButton()));
    EXPECT_TRUE(test::waitUntil([&] { return picks == QStringList{"name:README.md"}; }));
    EXPECT_EQ(background.presses, 1);
    EXPECT_EQ(window->geometry(), start.translated(by));
}

TEST_F(QuickInsertPanelOnScreen, AClickOnTheSearchFieldOpensTheSearchAndKeepsItsText)
{
    showPlaced();
    QuickInsertPanelView* view = presenter.view();
    clickAt(centreOf(view->searchField()));
    ASSERT_TRUE(test::waitUntil([&] { return presenter.searchState().isVisible(); })) << "the click opened nothing";
    EXPECT_EQ(presenter.searchState().text(), QString());
    EXPECT_EQ(view->emptyMessage(), localizedString("projects.search_start_typing", InterfaceLanguage::english));
    EXPECT_TRUE(view->searchField()->escHint()->isVisible());
    EXPECT_DOUBLE_EQ(view->searchField()->fillOpacity(), QuickInsertSearchField::kOpenFillOpacity);
    EXPECT_DOUBLE_EQ(view->searchField()->borderOpacity(), QuickInsertSearchField::kOpenBorderOpacity);
    EXPECT_FALSE(view->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), nullptr) << "the panel took the keyboard focus";

    // Clicked again with a query and a selection: back to the first result,
    // the query stays.
    for (const char* letter : {"r", "e", "a", "d"})
        presenter.handleSearchKeyDown(typed(letter));
    presenter.handleSearchKeyDown(key(ProjectQuickInsertSearchState::kDownKey));
    ASSERT_EQ(presenter.searchState().selectedIndex(), 1);
    clickAt(centreOf(view->searchField()));
    EXPECT_TRUE(test::waitUntil([&] { return presenter.searchState().selectedIndex() == 0; }));
    EXPECT_EQ(presenter.searchState().text(), "read");
    EXPECT_TRUE(presenter.searchState().isVisible());

    // A click on a result inserts its path and closes the search.
    QCoreApplication::processEvents();
    const auto results = rows<QuickInsertSearchResultRow>();
    ASSERT_GE(results.size(), 2);
    ASSERT_EQ(results[1]->relativePath(), "docs/readme-old.txt");
    clickAt(centreOf(results[1]));
    EXPECT_TRUE(test::waitUntil([&] { return picks == QStringList{"path:docs/readme-old.txt"}; }));
    EXPECT_FALSE(presenter.searchState().isVisible());
}

TEST_F(QuickInsertPanelTest, ChoosingAProjectFromThePanelsMenuMakesItActiveAndClosesTheSearch)
{
    writeTreeFile(m_rootDir.path() + "/other", "b.txt");
    const QUuid other = store.addProject(m_rootDir.path() + "/other").project->id;
    store.waitForWalks();
    store.setActiveProject(id);
    QuickInsertPanelPlacement::saveDisplayMode(QuickInsertPanelPlacement::DisplayMode::Tree);
    show();
    QuickInsertPanelView* view = presenter.view();
    const auto menuItems = [view] {
        QStringList out;
        for (QAction* action : view->projectMenuButton()->menu()->actions())
            out << (action->isChecked() ? "* " : "  ") + action->toolTip();
        return out;
    };
    const auto item = [view](const QString& name) -> QAction* {
        for (QAction* action : view->projectMenuButton()->menu()->actions()) {
            if (action->toolTip() == name)
                return action;
        }
        return nullptr;
    };
    EXPECT_EQ(menuItems(), (QStringList{"* demo", "  other"}));
    EXPECT_EQ(view->projectMenuButton()->toolTip(), "demo");

    // The project already active: nothing changes, the search and the open
    // folders stay.
    presenter.expansionState().toggle("docs");
    presenter.handleSearchKeyDown(typed("read"));
    item("demo")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(store.activeProjectId(), id);
    EXPECT_TRUE(presenter.searchState().isVisible());
    EXPECT_EQ(presenter.searchState().text(), "read");
    EXPECT_TRUE(presenter.expansionState().isExpanded("docs"));

    // Another project: active at once, the search closes, the tree is its own.
    item("other")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(store.activeProjectId(), other);
    EXPECT_FALSE(presenter.searchState().isVisible());
    EXPECT_EQ(presenter.searchState().text(), "");
    EXPECT_TRUE(presenter.expansionState().expandedNodeIDs().isEmpty());
    EXPECT_EQ(view->projectMenuButton()->toolTip(), "other");
    EXPECT_EQ(menuItems(), (QStringList{"  demo", "* other"}));
    store.waitForWalks();
    QCoreApplication::processEvents();
    EXPECT_EQ(listRows(), QStringList{"b.txt"});
}

// ---------------------------------------------------------------- screenshots

class QuickInsertPanelScreenshots : public QuickInsertPanelTest,
                                    public ::testing::WithParamInterface<InterfaceLanguage> {};

TEST_P(QuickInsertPanelScreenshots, TreeFavouritesAndSearch)
{
    const QString dir = test::artifactsDir(QStringLiteral("projects"));
    const QString language = rawValue(GetParam());
    store.setFavorite(id, "src/app/main.c", false, true);
    store.setFavorite(id, "docs/guide.md", false, true);
    QuickInsertPanelPlacement::saveDisplayMode(QuickInsertPanelPlacement::DisplayMode::Tree);
    show(GetParam());
    presenter.expansionState().toggle("src");
    presenter.view()->pick("src/thread.c", true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(presenter.window()->grab().save(dir + "/panel-tree-" + language + ".png"));

    presenter.view()->setDisplayMode(QuickInsertPanelPlacement::DisplayMode::Favorites);
    QCoreApplication::processEvents();
    ASSERT_TRUE(presenter.window()->grab().save(dir + "/panel-favorites-" + language + ".png"));

    presenter.handleSearchKeyDown(typed("read"));
    presenter.handleSearchKeyDown(key(125));
    QCoreApplication::processEvents();
    ASSERT_TRUE(presenter.window()->grab().save(dir + "/panel-search-" + language + ".png"));
    for (QLabel* label : presenter.window()->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty() && !label->wordWrap()
            && label->textFormat() != Qt::RichText) {
            EXPECT_LE(label->sizeHint().width(), label->width() + 1) << label->text().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, QuickInsertPanelScreenshots,
                         ::testing::Values(InterfaceLanguage::russian, InterfaceLanguage::english,
                                           InterfaceLanguage::ukrainian),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });
