// SPDX-License-Identifier: MIT
// The quick-insert panel's animations: the search's selection moving from
// row to row and the list scrolling it to the middle, the hints that more
// results lie above or below, the "inserted" check mark, the search field,
// and the rows' hoverOver fills. Each animation is checked by its state, curve,
// duration and end value and driven by hand (paused, then set to a time),
// never by waiting; with reduced motion each end state shows at once.
#include "QuickInsertPanelFixture.h"

#include "projects/ui/QuickInsertFileRow.h"
#include "projects/ui/QuickInsertFolderRow.h"
#include "projects/ui/QuickInsertSearchField.h"
#include "projects/ui/QuickInsertSearchResultRow.h"
#include "support/TestUtil.h"
#include "widgets/LazyRowColumn.h"
#include "widgets/Palette.h"
#include "widgets/RowHighlight.h"
#include "widgets/ScaleFadeEffect.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace qrv;

namespace {

// Stops the clock of a running animation and moves it to a point of its own.
void driveAnimationTo(QVariantAnimation& animation, int milliseconds)
{
    animation.pause();
    animation.setCurrentTime(milliseconds);
}

void driveFlagToEnd(QVariantAnimation& animation)
{
    driveAnimationTo(animation, animation.duration());
}

void driveFlagToEnd(AnimatedFlag& flag)
{
    driveFlagToEnd(flag.animation());
}

// The animation runs towards `end` over `milliseconds` along `curve`.
void expectRunning(const QVariantAnimation& animation, double end, int milliseconds, QEasingCurve::Type curve)
{
    EXPECT_EQ(animation.state(), QAbstractAnimation::Running);
    EXPECT_EQ(animation.duration(), milliseconds);
    EXPECT_EQ(animation.easingCurve().type(), curve);
    EXPECT_DOUBLE_EQ(animation.endValue().toDouble(), end);
}

void hoverOver(QWidget& widget)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&widget, &enter);
}

class QuickInsertPanelMotion : public test::QuickInsertPanelFixture {
protected:
    void SetUp() override
    {
        QuickInsertPanelFixture::SetUp();
        motion::setReduced(false);
    }
    // 40 files a search for "entry" finds, more than the list shows at once.
    void addManyFiles()
    {
        for (int i = 0; i < 40; ++i)
            test::writeTreeFile(root, QStringLiteral("many/entry%1.txt").arg(i, 2, 10, QLatin1Char('0')));
        store.refreshActiveProjectIndex();
        waitIndexed();
    }
    void showShown()
    {
        show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(presenter.window(), test::kWindowWaitMs));
        QCoreApplication::processEvents();
    }
    QuickInsertSearchResultRow* resultRow(int index)
    {
        auto* column = presenter.view()->findChild<LazyRowColumn*>();
        return column ? qobject_cast<QuickInsertSearchResultRow*>(column->builtRow(index)) : nullptr;
    }
    QuickInsertFileRow* fileRow(const QString& path)
    {
        for (QuickInsertFileRow* row : rows<QuickInsertFileRow>()) {
            if (row->relativePath() == path)
                return row;
        }
        return nullptr;
    }
    QScrollBar* scrollBar() { return presenter.view()->listArea()->verticalScrollBar(); }
    // Where the middle of the result's row is in the list's viewport.
    int rowMiddleInViewport(int index)
    {
        auto* column = presenter.view()->findChild<LazyRowColumn*>();
        const QRect row = column->rowRect(index);
        return column->mapTo(presenter.view()->listArea()->viewport(), row.center()).y();
    }
};

} // namespace

TEST_F(QuickInsertPanelMotion, MovingTheSelectionEasesBothRowsAndScrollsTheNewOneToTheMiddle)
{
    addManyFiles();
    showShown();
    QuickInsertPanelView* view = presenter.view();
    presenter.handleSearchKeyDown(typed("entry"));
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter.searchState().resultCount(), 40);
    QPointer<QuickInsertSearchResultRow> first = resultRow(0);
    QPointer<QuickInsertSearchResultRow> second = resultRow(1);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isSelected());
    EXPECT_DOUBLE_EQ(first->returnSymbolOpacity(), 1.0) << "a row built selected shows it at once";

    presenter.handleSearchKeyDown(key(ProjectQuickInsertSearchState::kDownKey));
    ASSERT_TRUE(first && second) << "moving the selection keeps the rows";
    EXPECT_EQ(resultRow(0), first.data());
    expectRunning(first->highlight().selection().animation(), 0.0, 120, QEasingCurve::InOutQuad);
    expectRunning(second->highlight().selection().animation(), 1.0, 120, QEasingCurve::InOutQuad);
    driveAnimationTo(second->highlight().selection().animation(), 60);
    const qreal halfway = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(0.5);
    EXPECT_NEAR(second->returnSymbolOpacity(), halfway, 1e-9);
    EXPECT_NEAR(second->highlight().fillOpacity(0.16, 0.10), 0.16 * halfway, 1e-9);
    driveFlagToEnd(first->highlight().selection());
    driveFlagToEnd(second->highlight().selection());
    EXPECT_DOUBLE_EQ(first->returnSymbolOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(first->highlight().fillOpacity(0.16, 0.10), 0.0);
    EXPECT_DOUBLE_EQ(second->returnSymbolOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(second->highlight().fillOpacity(0.16, 0.10), 0.16);
    EXPECT_EQ(scrollBar()->value(), 0) << "the second row is near the top: nothing to scroll";

    // Further down, past the rows in view: the list scrolls the selected row
    // to its middle over 0.12 s, and the row comes into being on the way.
    for (int i = 0; i < 19; ++i)
        presenter.handleSearchKeyDown(key(ProjectQuickInsertSearchState::kDownKey));
    ASSERT_EQ(presenter.searchState().selectedIndex(), 20);
    QVariantAnimation& scroll = view->scrollMotion();
    ASSERT_EQ(scroll.state(), QAbstractAnimation::Running);
    EXPECT_EQ(scroll.duration(), 120);
    EXPECT_EQ(scroll.easingCurve().type(), QEasingCurve::InOutQuad);
    driveFlagToEnd(scroll);
    QCoreApplication::processEvents();
    EXPECT_EQ(scrollBar()->value(), scroll.endValue().toInt());
    const int viewportMiddle = view->listArea()->viewport()->height() / 2;
    EXPECT_NEAR(rowMiddleInViewport(20), viewportMiddle, 1);
    ASSERT_NE(resultRow(20), nullptr);
    EXPECT_TRUE(resultRow(20)->isSelected());

    // New text: the best result at the top, at once.
    presenter.handleSearchKeyDown(typed("1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(scrollBar()->value(), 0);
}

TEST_F(QuickInsertPanelMotion, TheScrollHintsFadeInAndOutWithTheSelectionAndTakeNoClicks)
{
    addManyFiles();
    showShown();
    QuickInsertPanelView* view = presenter.view();
    EXPECT_DOUBLE_EQ(view->scrollUpHintOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(view->scrollDownHintOpacity(), 0.0);

    // The first result selected, more below: the down hint fades in.
    presenter.handleSearchKeyDown(typed("entry"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->showsScrollUpHint());
    ASSERT_TRUE(view->showsScrollDownHint());
    expectRunning(view->scrollDownHintLook().animation(), 1.0, 120, QEasingCurve::InOutQuad);
    driveAnimationTo(view->scrollDownHintLook().animation(), 60);
    EXPECT_NEAR(view->scrollDownHintOpacity(), QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(0.5), 1e-9);
    driveFlagToEnd(view->scrollDownHintLook());
    EXPECT_DOUBLE_EQ(view->scrollDownHintOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(view->scrollUpHintOpacity(), 0.0);

    // One down: more on both sides, both show.
    presenter.handleSearchKeyDown(key(ProjectQuickInsertSearchState::kDownKey));
    EXPECT_TRUE(view->showsScrollUpHint());
    EXPECT_TRUE(view->showsScrollDownHint());
    expectRunning(view->scrollUpHintLook().animation(), 1.0, 120, QEasingCurve::InOutQuad);
    driveFlagToEnd(view->scrollUpHintLook());
    EXPECT_DOUBLE_EQ(view->scrollUpHintOpacity(), 1.0);

    // The last result: only the up hint; the down hint fades out and goes.
    for (int i = 0; i < 40; ++i)
        presenter.handleSearchKeyDown(key(ProjectQuickInsertSearchState::kDownKey));
    ASSERT_EQ(presenter.searchState().selectedIndex(), 39);
    EXPECT_TRUE(view->showsScrollUpHint());
    EXPECT_FALSE(view->showsScrollDownHint());
    expectRunning(view->scrollDownHintLook().animation(), 0.0, 120, QEasingCurve::InOutQuad);
    EXPECT_GT(view->scrollDownHintOpacity(), 0.0) << "it fades, it does not vanish";
    driveFlagToEnd(view->scrollDownHintLook());
    EXPECT_DOUBLE_EQ(view->scrollDownHintOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(view->scrollUpHintOpacity(), 1.0);

    // Neither hint takes a click: a click where the up hint shows reaches the
    // row beneath it.
    QLabel* upHint = nullptr;
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (label->isVisible() && label->size() == QSize(28, 18))
            upHint = label;
    }
    ASSERT_NE(upHint, nullptr) << "no hint on screen";
    EXPECT_NE(view->childAt(view->mapFromGlobal(upHint->mapToGlobal(upHint->rect().center()))), upHint);

    // The search closed: no hint.
    presenter.handleEscape();
    presenter.handleEscape();
    driveFlagToEnd(view->scrollUpHintLook());
    EXPECT_DOUBLE_EQ(view->scrollUpHintOpacity(), 0.0);
    EXPECT_FALSE(upHint->isVisible());
}

TEST_F(QuickInsertPanelMotion, APickedFilesMarkGrowsAsItFadesInAndGoesWithAnEaseIn)
{
    QuickInsertPanelPlacement::saveDisplayMode(QuickInsertPanelPlacement::DisplayMode::Tree);
    showShown();
    QuickInsertMarks& marks = presenter.view()->marks();
    QPointer<QuickInsertFileRow> readme = fileRow("README.md");
    ASSERT_TRUE(readme);

    // The link button: the mark comes in over its icon with an ease-out of
    // 0.18 s, from 90 % of its size.
    readme->pathButton()->click();
    EXPECT_EQ(picks, QStringList{"path:README.md"});
    ASSERT_TRUE(readme) << "a pick builds no list anew";
    expectRunning(marks.comingIn(), 1.0, 180, QEasingCurve::OutCubic);
    EXPECT_TRUE(readme->showsMarkOnPath());
    EXPECT_FALSE(readme->showsMarkOnName());
    ASSERT_NE(readme->pathMarkLook(), nullptr);
    driveAnimationTo(marks.comingIn(), 0);
    EXPECT_DOUBLE_EQ(readme->pathMarkLook()->scale(), 0.9);
    EXPECT_DOUBLE_EQ(readme->pathMarkLook()->opacity(), 0.0);
    driveAnimationTo(marks.comingIn(), 90);
    const qreal halfway = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5);
    EXPECT_NEAR(readme->pathMarkLook()->opacity(), halfway, 1e-9);
    EXPECT_NEAR(readme->pathMarkLook()->scale(), 0.9 + 0.1 * halfway, 1e-9);

    // A list built anew in the middle of the fade: the new row joins it there.
    presenter.expansionState().toggle("docs");
    QCoreApplication::processEvents();
    EXPECT_FALSE(readme) << "the list was built anew";
    QuickInsertFileRow* rebuilt = fileRow("README.md");
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_TRUE(rebuilt->showsMarkOnPath());
    ASSERT_NE(rebuilt->pathMarkLook(), nullptr);
    EXPECT_NEAR(rebuilt->pathMarkLook()->opacity(), halfway, 1e-9);
    driveFlagToEnd(marks.comingIn());
    EXPECT_DOUBLE_EQ(rebuilt->pathMarkLook()->scale(), 1.0);
    EXPECT_DOUBLE_EQ(rebuilt->pathMarkLook()->opacity(), 1.0);

    // Another file picked: its mark comes in while the first goes with it.
    QuickInsertFileRow* makefile = fileRow("Makefile");
    ASSERT_NE(makefile, nullptr);
    makefile->nameButton()->click();
    EXPECT_EQ(presenter.view()->insertFeedback(), (QuickInsertFeedback{"Makefile", false}));
    expectRunning(marks.comingIn(), 1.0, 180, QEasingCurve::OutCubic);
    expectRunning(marks.going(), 0.0, 180, QEasingCurve::OutCubic);
    EXPECT_TRUE(rebuilt->showsMarkOnPath()) << "the first mark fades, it does not vanish";
    driveFlagToEnd(marks.going());
    driveFlagToEnd(marks.comingIn());
    EXPECT_FALSE(rebuilt->showsMarkOnPath());
    EXPECT_EQ(marks.goingMark(), std::nullopt);
    EXPECT_TRUE(makefile->showsMarkOnName());
    ASSERT_NE(makefile->nameMarkLook(), nullptr);
    EXPECT_DOUBLE_EQ(makefile->nameMarkLook()->opacity(), 1.0);

    // Its second is over: it goes with an ease-in of 0.22 s, shrinking back.
    presenter.view()->clearFeedbackIfStill(QuickInsertFeedback{"Makefile", false});
    EXPECT_EQ(presenter.view()->insertFeedback(), std::nullopt);
    expectRunning(marks.going(), 0.0, 220, QEasingCurve::InCubic);
    driveAnimationTo(marks.going(), 110);
    const qreal left = 1.0 - QEasingCurve(QEasingCurve::InCubic).valueForProgress(0.5);
    EXPECT_NEAR(makefile->nameMarkLook()->opacity(), left, 1e-9);
    EXPECT_NEAR(makefile->nameMarkLook()->scale(), 0.9 + 0.1 * left, 1e-9);
    driveFlagToEnd(marks.going());
    EXPECT_FALSE(makefile->showsMarkOnName());
    EXPECT_EQ(marks.goingMark(), std::nullopt);
}

TEST_F(QuickInsertPanelMotion, TheSearchFieldEasesWhenItsTextChangesAndOtherwiseShowsAtOnce)
{
    showShown();
    QuickInsertSearchField* field = presenter.view()->searchField();
    EXPECT_DOUBLE_EQ(field->fillOpacity(), QuickInsertSearchField::kClosedFillOpacity);
    EXPECT_DOUBLE_EQ(field->borderOpacity(), QuickInsertSearchField::kClosedBorderOpacity);
    EXPECT_DOUBLE_EQ(field->escHintOpacity(), 0.0);

    // The first letter opens the search: fill, border, hint and text colour
    // ease over 0.14 s.
    presenter.handleSearchKeyDown(typed("r"));
    expectRunning(field->openLook().animation(), 1.0, 140, QEasingCurve::InOutQuad);
    expectRunning(field->typedLook().animation(), 1.0, 140, QEasingCurve::InOutQuad);
    EXPECT_EQ(field->textLabel()->text(), "r");
    driveAnimationTo(field->openLook().animation(), 70);
    const qreal halfway = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(0.5);
    EXPECT_NEAR(field->fillOpacity(), 0.62 + (0.88 - 0.62) * halfway, 1e-9);
    EXPECT_NEAR(field->escHintOpacity(), halfway, 1e-9);
    driveFlagToEnd(field->openLook());
    driveFlagToEnd(field->typedLook());
    EXPECT_DOUBLE_EQ(field->fillOpacity(), QuickInsertSearchField::kOpenFillOpacity);
    EXPECT_DOUBLE_EQ(field->borderOpacity(), QuickInsertSearchField::kOpenBorderOpacity);
    EXPECT_DOUBLE_EQ(field->escHintOpacity(), 1.0);
    EXPECT_EQ(field->textLabel()->palette().color(QPalette::WindowText), Palette::primary(field));

    // Escape empties the text: the placeholder's colour comes back eased,
    // the open look stays.
    presenter.handleEscape();
    expectRunning(field->typedLook().animation(), 0.0, 140, QEasingCurve::InOutQuad);
    EXPECT_EQ(field->openLook().animation().state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(field->textLabel()->text(), localizedString("projects.search_placeholder", InterfaceLanguage::english));
    driveFlagToEnd(field->typedLook());
    EXPECT_EQ(field->textLabel()->palette().color(QPalette::WindowText), Palette::secondary(field));

    // Escape on the empty search hides it, and a click opens it again: no
    // text changes, so both show at once.
    presenter.handleEscape();
    EXPECT_EQ(field->openLook().animation().state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(field->fillOpacity(), QuickInsertSearchField::kClosedFillOpacity);
    EXPECT_FALSE(field->escHint()->isVisible());
    presenter.searchState().openSearch();
    EXPECT_EQ(field->openLook().animation().state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(field->fillOpacity(), QuickInsertSearchField::kOpenFillOpacity);
    EXPECT_DOUBLE_EQ(field->escHintOpacity(), 1.0);
}

TEST_F(QuickInsertPanelMotion, RowsEaseTheirHoverFillSearchResultsFasterThanFilesAndFolders)
{
    QuickInsertPanelPlacement::saveDisplayMode(QuickInsertPanelPlacement::DisplayMode::Tree);
    showShown();
    const auto expectHoverEases = [](QuickInsertRowBase* row, int milliseconds) {
        ASSERT_NE(row, nullptr);
        row->repaint(); // on screen: from now on the pointer's moves ease
        hoverOver(*row);
        expectRunning(row->highlight().hover().animation(), 1.0, milliseconds, QEasingCurve::InOutQuad);
        driveFlagToEnd(row->highlight().hover());
        EXPECT_DOUBLE_EQ(row->highlight().fillOpacity(0.16, 0.10), 0.10);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row, &leave);
        expectRunning(row->highlight().hover().animation(), 0.0, milliseconds, QEasingCurve::InOutQuad);
    };
    {
        SCOPED_TRACE("folder");
        expectHoverEases(rows<QuickInsertFolderRow>().value(0), 140);
    }
    {
        SCOPED_TRACE("file");
        expectHoverEases(fileRow("README.md"), 140);
    }
    presenter.handleSearchKeyDown(typed("read"));
    QCoreApplication::processEvents();
    {
        SCOPED_TRACE("search result");
        expectHoverEases(resultRow(1), 120);
    }
}

TEST_F(QuickInsertPanelMotion, WithReducedMotionEveryChangeShowsItsEndAtOnce)
{
    motion::setReduced(true);
    addManyFiles();
    showShown();
    QuickInsertPanelView* view = presenter.view();
    presenter.handleSearchKeyDown(typed("entry"));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(view->searchField()->fillOpacity(), QuickInsertSearchField::kOpenFillOpacity);
    EXPECT_DOUBLE_EQ(view->scrollDownHintOpacity(), 1.0);
    for (int i = 0; i < 20; ++i)
        presenter.handleSearchKeyDown(key(ProjectQuickInsertSearchState::kDownKey));
    EXPECT_EQ(view->scrollMotion().state(), QAbstractAnimation::Stopped);
    QCoreApplication::processEvents();
    EXPECT_NEAR(rowMiddleInViewport(20), view->listArea()->viewport()->height() / 2, 1);
    ASSERT_NE(resultRow(20), nullptr);
    EXPECT_DOUBLE_EQ(resultRow(20)->returnSymbolOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(view->scrollUpHintOpacity(), 1.0);

    presenter.handleSearchKeyDown(key(ProjectQuickInsertSearchState::kReturnKey));
    QCoreApplication::processEvents();
    const QString picked = picks.value(0).mid(QStringLiteral("path:").size());
    EXPECT_EQ(view->marks().comingIn().state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(view->marks().progress(picked, true), 1.0);
}
