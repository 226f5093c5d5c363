// SPDX-License-Identifier: MIT
// The projects window's tree rows ease their hover and selection fills and
// their dimming when excluded over 0.14 s (ease-in-out), the star's emphasis
// with them; the favourite rows change at once. Each animation is checked by
// its state, curve, duration and end value and driven by hand (paused, then
// set to a time), never by waiting.
#include "ProjectsViewFixture.h"

#include "projects/ui/ProjectsHeaderButton.h"

#include <QEnterEvent>
#include <QPointer>
#include <QToolButton>

using namespace qrv;
using namespace qrv::test;

namespace {

const QStringList kFiles{"README.md", "docs/guide.md", "docs/api/index.md", "src/main.c", "Makefile"};

void driveTo(QVariantAnimation& animation, int milliseconds)
{
    if (animation.state() == QAbstractAnimation::Running)
        animation.pause();
    animation.setCurrentTime(milliseconds);
}

void driveToEnd(AnimatedFlag& flag)
{
    driveTo(flag.animation(), flag.animation().duration());
}

// The look eases towards `end` over 0.14 s, ease-in-out.
void expectEasing(const AnimatedFlag& flag, double end)
{
    const QVariantAnimation& animation = flag.animation();
    // On a loaded machine the window can take longer than the 0.14 s to
    // settle: an animation already run to its end eased there all the same,
    // while a look that changes at once never starts one.
    const bool started = animation.state() == QAbstractAnimation::Running
                         || (animation.state() == QAbstractAnimation::Stopped
                             && animation.currentTime() == animation.duration());
    EXPECT_TRUE(started) << "state " << animation.state() << " at " << animation.currentTime() << " ms";
    EXPECT_EQ(animation.duration(), 140);
    EXPECT_EQ(animation.easingCurve().type(), QEasingCurve::InOutQuad);
    EXPECT_DOUBLE_EQ(animation.endValue().toDouble(), end);
}

void hover(QWidget& widget)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&widget, &enter);
}

class ProjectsViewMotion : public ProjectsViewFixture {
protected:
    void SetUp() override
    {
        ProjectsViewFixture::SetUp();
        motion::setReduced(false);
    }
    // The store's changes reach the window on the next turn of the event
    // loop, and its new rows are built on the turn after.
    void settle()
    {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
};

} // namespace

TEST_F(ProjectsViewMotion, ATreeRowEasesItsSelectionAndHoverFillsAndItsStarWithThem)
{
    addProject(makeFolder("alpha", kFiles));
    showView();
    QPointer<ProjectFileTreeRow> makefile = treeRow("Makefile");
    QPointer<ProjectFileTreeRow> readme = treeRow("README.md");
    ASSERT_TRUE(makefile && readme);
    EXPECT_DOUBLE_EQ(makefile->drawnStarOpacity(), 0.65);

    clickName(makefile);
    ASSERT_TRUE(makefile) << "selecting builds no list anew";
    expectEasing(makefile->highlight().selection(), 1.0);
    driveTo(makefile->highlight().selection().animation(), 70);
    const qreal halfway = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(0.5);
    EXPECT_NEAR(makefile->highlight().fillOpacity(0.18, 0.10), 0.18 * halfway, 1e-9);
    EXPECT_NEAR(makefile->drawnStarOpacity(), 0.65 + 0.35 * halfway, 1e-9);
    driveToEnd(makefile->highlight().selection());
    EXPECT_DOUBLE_EQ(makefile->highlight().fillOpacity(0.18, 0.10), 0.18);
    EXPECT_DOUBLE_EQ(makefile->drawnStarOpacity(), 1.0);

    // Another row selected: one fades out while the other fades in.
    clickName(readme);
    expectEasing(makefile->highlight().selection(), 0.0);
    expectEasing(readme->highlight().selection(), 1.0);
    driveToEnd(makefile->highlight().selection());
    EXPECT_DOUBLE_EQ(makefile->highlight().fillOpacity(0.18, 0.10), 0.0);
    EXPECT_DOUBLE_EQ(makefile->drawnStarOpacity(), 0.65);

    // The pointer over a row on screen: its fill and star ease in and out.
    makefile->repaint();
    hover(*makefile);
    expectEasing(makefile->highlight().hover(), 1.0);
    driveToEnd(makefile->highlight().hover());
    EXPECT_DOUBLE_EQ(makefile->highlight().fillOpacity(0.18, 0.10), 0.10);
    EXPECT_DOUBLE_EQ(makefile->drawnStarOpacity(), 1.0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(makefile, &leave);
    expectEasing(makefile->highlight().hover(), 0.0);
}

TEST_F(ProjectsViewMotion, ExcludingAFolderDimsItAndItsRowsOverTheSameTimeAndIncludingItUndimsThem)
{
    const QUuid id = addProject(makeFolder("alpha", kFiles));
    showView();
    treeRow("docs")->chevron()->click();
    settle();
    clickName(treeRow("docs"));

    view->exclusionButton()->click();
    settle();
    ASSERT_EQ(store->project(id)->excludedPaths, QStringList{"docs"});
    for (const char* path : {"docs", "docs/guide.md"}) {
        SCOPED_TRACE(path);
        ProjectFileTreeRow* row = treeRow(path);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isDimmed());
        expectEasing(row->dimLook(), 1.0);
        driveTo(row->dimLook().animation(), 0);
        EXPECT_DOUBLE_EQ(row->drawnOpacity(), 1.0) << "it starts from the look shown before";
        driveToEnd(row->dimLook());
        EXPECT_DOUBLE_EQ(row->drawnOpacity(), 0.42);
    }
    ProjectFileTreeRow* src = treeRow("src");
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->dimLook().animation().state(), QAbstractAnimation::Stopped) << "a row whose look stays";
    EXPECT_DOUBLE_EQ(src->drawnOpacity(), 1.0);

    // Included again: back to full opacity over the same time.
    view->exclusionButton()->click();
    settle();
    ASSERT_TRUE(store->project(id)->excludedPaths.isEmpty());
    ProjectFileTreeRow* docs = treeRow("docs");
    ASSERT_NE(docs, nullptr);
    EXPECT_FALSE(docs->isDimmed());
    expectEasing(docs->dimLook(), 0.0);
    driveTo(docs->dimLook().animation(), 0);
    EXPECT_DOUBLE_EQ(docs->drawnOpacity(), 0.42);
    driveToEnd(docs->dimLook());
    EXPECT_DOUBLE_EQ(docs->drawnOpacity(), 1.0);
    EXPECT_TRUE(docs->isSelected()) << "the selection stays on the rebuilt row";
    EXPECT_EQ(docs->highlight().selection().animation().state(), QAbstractAnimation::Stopped);
}

TEST_F(ProjectsViewMotion, FavouriteRowsChangeAtOnce)
{
    const QUuid id = addProject(makeFolder("alpha", kFiles));
    store->setFavorite(id, "README.md", false, true);
    store->setFavorite(id, "Makefile", false, true);
    store->addExclusion(id, "Makefile");
    showView();
    view->favoritesModeButton()->click();
    settle();
    ProjectFavoriteFileRow* makefile = files().favoriteRow("Makefile");
    ProjectFavoriteFileRow* readme = files().favoriteRow("README.md");
    ASSERT_TRUE(makefile && readme);
    EXPECT_DOUBLE_EQ(makefile->drawnOpacity(), 0.42);

    clickName(readme);
    EXPECT_TRUE(readme->isSelected());
    EXPECT_EQ(readme->highlight().selection().animation().state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(readme->highlight().fillOpacity(0.18, 0.10), 0.18);
    makefile->repaint();
    hover(*makefile);
    EXPECT_EQ(makefile->highlight().hover().animation().state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(makefile->highlight().fillOpacity(0.18, 0.10), 0.10);
}
