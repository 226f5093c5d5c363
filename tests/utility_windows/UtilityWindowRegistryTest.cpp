// SPDX-License-Identifier: MIT
// The registry of auxiliary windows on a real X server with a window
// manager. The test also runs on a screen larger than every window and on
// one smaller than the help window (see CMakeLists.txt).
#include "utility_windows/UtilityWindowSpec.h"
#include "utility_windows/WindowPlacement.h"
#include "utility_windows/ui/UtilityWindowRegistry.h"

#include "support/TestUtil.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

QRect availableArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Where the frame's top-left corner lies once the window manager has
// placed the window.
bool waitShown(QWidget* window)
{
    return QTest::qWaitForWindowExposed(window);
}

class Registry : public ::testing::Test {
protected:
    // Presents `id` with its table spec; counts contents built and closes.
    void present(const QString& id, const QString& title = {})
    {
        const UtilityWindowSpec spec = *utilityWindowSpec(id);
        registry.present(
            id, title.isEmpty() ? id : title, spec.minimumSize, spec.size, [this, id] { closes[id] += 1; },
            [this, id] {
                builds[id] += 1;
                return new QLabel(id);
            });
    }

    QHash<QString, int> builds;
    QHash<QString, int> closes;
    // Last, so that the windows it still holds close before the counts go.
    UtilityWindowRegistry registry;
};

const QStringList kAllIds = {UtilityWindowId::help, UtilityWindowId::permissions, UtilityWindowId::openAIKeyHelp,
                             UtilityWindowId::licenseAgreement, UtilityWindowId::thirdPartyNotices};

} // namespace

TEST(WindowPlacement, AnOriginIsMovedIntoTheVisibleFrameAndATooLargeWindowKeepsItsTitleBarInside)
{
    const QRect frame(0, 30, 800, 570); // a panel along the top
    struct Case {
        const char* sentence;
        QPoint origin;
        QSize size;
        QPoint expected;
    };
    const Case cases[] = {
        {"a window inside stays where it is", {100, 100}, {300, 200}, {100, 100}},
        {"left of the frame goes to its left edge", {-50, 100}, {300, 200}, {0, 100}},
        {"above the frame goes below the panel", {100, 0}, {300, 200}, {100, 30}},
        {"past the right edge comes back inside", {700, 100}, {300, 200}, {500, 100}},
        {"past the bottom comes back inside", {100, 500}, {300, 200}, {100, 400}},
        {"wider than the frame keeps its right edge inside", {0, 100}, {900, 200}, {-100, 100}},
        {"taller than the frame keeps its top edge inside", {100, 0}, {300, 700}, {100, 30}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampedWindowOrigin(c.origin, c.size, frame), c.expected) << c.sentence;
    EXPECT_EQ(clampedWindowOrigin(QPoint(-5, -5), QSize(10, 10), QRect()), QPoint(-5, -5))
        << "without a visible frame the origin is left alone";
}

TEST_F(Registry, EachIdOpensOneWindowOfItsSizeAndAskingAgainOnlyBringsItForward)
{
    for (const QString& id : kAllIds) {
        const UtilityWindowSpec spec = *utilityWindowSpec(id);
        present(id, QStringLiteral("first"));
        UtilityWindow* window = registry.window(id);
        ASSERT_NE(window, nullptr) << id.toStdString();
        ASSERT_TRUE(waitShown(window)) << id.toStdString();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("first"));
        EXPECT_EQ(window->minimumSize(), spec.minimumSize) << id.toStdString();
        if (availableArea().height() >= spec.size.height() + 60) {
            EXPECT_EQ(window->size(), spec.size) << id.toStdString();
        }

        present(id, QStringLiteral("second"));
        EXPECT_EQ(registry.window(id), window) << id.toStdString();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("first")) << "a second title is dropped";
        EXPECT_EQ(builds[id], 1) << "a second content is never built";
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_EQ(registry.ids().size(), kAllIds.size()) << "the windows of different ids are open together";

    // Closing runs the first caller's onClose, once; the second one is gone.
    UtilityWindow* help = registry.window(UtilityWindowId::help);
    help->close();
    EXPECT_FALSE(registry.isRegistered(UtilityWindowId::help));
    EXPECT_EQ(closes[UtilityWindowId::help], 1);
    QTRY_VERIFY(registry.window(UtilityWindowId::help) == nullptr);
}

TEST_F(Registry, AClosedWindowIsForgottenAndTheNextRequestBuildsItAnew)
{
    present(UtilityWindowId::licenseAgreement);
    QPointer<UtilityWindow> first = registry.window(UtilityWindowId::licenseAgreement);
    ASSERT_TRUE(waitShown(first));

    first->close(); // the window's own close button
    EXPECT_FALSE(registry.isRegistered(UtilityWindowId::licenseAgreement));
    EXPECT_EQ(closes[UtilityWindowId::licenseAgreement], 1);
    QTRY_VERIFY(first.isNull()); // released once forgotten

    present(UtilityWindowId::licenseAgreement);
    EXPECT_EQ(builds[UtilityWindowId::licenseAgreement], 2);
    registry.close(UtilityWindowId::licenseAgreement);
    EXPECT_EQ(closes[UtilityWindowId::licenseAgreement], 2);
    EXPECT_TRUE(registry.ids().isEmpty());

    registry.close(UtilityWindowId::help); // never opened
    EXPECT_TRUE(registry.ids().isEmpty());
    EXPECT_EQ(closes[UtilityWindowId::help], 0);
}

TEST_F(Registry, AMinimisedWindowIsClosedAndReplacedWhenAskedForAgain)
{
    present(UtilityWindowId::help);
    QPointer<UtilityWindow> first = registry.window(UtilityWindowId::help);
    ASSERT_TRUE(waitShown(first));
    first->showMinimized();
    QTRY_VERIFY(first->isMinimized());

    present(UtilityWindowId::help);
    EXPECT_EQ(closes[UtilityWindowId::help], 1) << "the old window's onClose ran";
    EXPECT_EQ(builds[UtilityWindowId::help], 2) << "the new window has fresh content";
    ASSERT_NE(registry.window(UtilityWindowId::help), nullptr);
    EXPECT_NE(registry.window(UtilityWindowId::help), first.data());
    QTRY_VERIFY(first.isNull());
}

TEST_F(Registry, AWindowOpensCentredOnTheActiveWindowWithinTheScreen)
{
    const QRect area = availableArea();
    QWidget anchor;
    anchor.setWindowTitle(QStringLiteral("anchor"));
    anchor.resize(300, 200);
    anchor.move(area.x() + 40, area.y() + 40);
    anchor.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&anchor));
    const QRect anchorFrame = anchor.frameGeometry();

    present(UtilityWindowId::permissions);
    UtilityWindow* window = registry.window(UtilityWindowId::permissions);
    ASSERT_TRUE(waitShown(window));
    const QSize size = window->size();
    const QPoint expected = clampedWindowOrigin(
        QPoint(anchorFrame.center().x() - size.width() / 2, anchorFrame.center().y() - size.height() / 2), size, area);
    // The frame's corner is where it was put. Placement counts the window's
    // own size, so on a screen hardly taller than the window the window
    // manager may push it up by its title bar to keep it on screen.
    const QSize border = window->frameGeometry().size() - size;
    EXPECT_NEAR(window->frameGeometry().x(), expected.x(), 2);
    EXPECT_NEAR(window->frameGeometry().y(), expected.y(), 2 + border.height());
    EXPECT_GE(window->frameGeometry().left(), area.left()) << "near the screen's corner it is moved inside";
    EXPECT_GE(window->frameGeometry().top(), area.top());
}

TEST_F(Registry, WithoutAnotherWindowItOpensInTheMiddleOfTheScreenWithItsTitleBarReachable)
{
    const QRect area = availableArea();
    present(UtilityWindowId::help);
    UtilityWindow* window = registry.window(UtilityWindowId::help);
    ASSERT_TRUE(waitShown(window));
    const QRect frame = window->frameGeometry();
    EXPECT_GE(frame.top(), area.top()) << "the title bar is on the screen";
    EXPECT_GE(frame.left(), area.left());
    if (area.height() > frame.height() && area.width() > frame.width()) {
        EXPECT_NEAR(frame.center().x(), area.center().x(), 2 + (frame.width() - window->width()));
        EXPECT_LE(frame.bottom(), area.bottom() + (frame.height() - window->height()));
    }

    // Asked again while it is the active window: it is not its own anchor,
    // and it stays where a centred window belongs (give or take the half of
    // the window manager's frame that centring now counts in).
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const QPoint before = window->frameGeometry().topLeft();
    const QSize border = window->frameGeometry().size() - window->size();
    present(UtilityWindowId::help);
    QCoreApplication::processEvents();
    EXPECT_NEAR(window->frameGeometry().x(), before.x(), 2 + border.width());
    EXPECT_NEAR(window->frameGeometry().y(), before.y(), 2 + border.height());
    EXPECT_GE(window->frameGeometry().top(), area.top());
}
