// SPDX-License-Identifier: MIT
// The window host on a real X server with a window manager, with the
// auxiliary windows. The test also runs on a screen larger than every window
// and on one smaller than the help window (see CMakeLists.txt).
#include "shell/WindowHost.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "widgets/ScreenFit.h"

#include "support/TestUtil.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

QRect screenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Where the frame's top-left corner lies once the window manager has
// placed the window.
bool waitShown(QWidget* window)
{
    return QTest::qWaitForWindowExposed(window, qrv::test::kWindowWaitMs);
}

class Registry : public ::testing::Test {
protected:
    Registry()
    {
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        registry = std::make_unique<WindowHost>(*settings);
    }

    // Presents `id`; counts contents built and closes.
    void present(AppWindow id)
    {
        registry->show(
            id,
            [this, id] {
                builds[id] += 1;
                return new QLabel(QStringLiteral("content"));
            },
            [this, id] { closes[id] += 1; });
    }

    static QString title(AppWindow id)
    {
        return localizedString(QString::fromLatin1(appWindowSpec(id).titleKey), InterfaceLanguage::english);
    }

    std::map<AppWindow, int> builds;
    std::map<AppWindow, int> closes;
    std::unique_ptr<AppSettings> settings;
    // Last, so that the windows it still holds close before the counts go.
    std::unique_ptr<WindowHost> registry;
};

const std::vector<AppWindow> kAllIds = {AppWindow::help, AppWindow::permissionsSheet, AppWindow::openAIKeyHelp,
                                        AppWindow::licenseAgreement, AppWindow::thirdPartyNotices};

std::string name(AppWindow id)
{
    return std::to_string(static_cast<int>(id));
}

} // namespace

TEST_F(Registry, EachIdOpensOneWindowOfItsSizeAndAskingAgainOnlyBringsItForward)
{
    for (const AppWindow id : kAllIds) {
        const AppWindowSpec& spec = appWindowSpec(id);
        present(id);
        HostedWindow* window = registry->window(id);
        ASSERT_NE(window, nullptr) << name(id);
        ASSERT_TRUE(waitShown(window)) << name(id);
        EXPECT_EQ(window->windowTitle(), title(id));
        EXPECT_NE(window->windowTitle(), QString::fromLatin1(spec.titleKey)) << "the title is localised";
        EXPECT_EQ(window->minimumSize(), *spec.minimumSize) << name(id);
        if (screenArea().height() >= spec.size.height() + 60) {
            EXPECT_EQ(window->size(), spec.size) << name(id);
        }

        settings->setInterfaceLanguage(InterfaceLanguage::russian);
        EXPECT_EQ(window->windowTitle(),
                  localizedString(QString::fromLatin1(spec.titleKey), InterfaceLanguage::russian))
            << "an open window's title follows the interface language";
        present(id);
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        EXPECT_EQ(registry->window(id), window) << name(id);
        EXPECT_EQ(window->windowTitle(), title(id));
        EXPECT_EQ(builds[id], 1) << "a second content is never built";
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_EQ(registry->openWindows().size(), kAllIds.size()) << "the windows of different ids are open together";

    // Closing runs the first caller's onClose, once; the second one is gone.
    HostedWindow* help = registry->window(AppWindow::help);
    help->close();
    EXPECT_FALSE(registry->isOpen(AppWindow::help));
    EXPECT_EQ(closes[AppWindow::help], 1);
    QTRY_VERIFY_WITH_TIMEOUT(registry->window(AppWindow::help) == nullptr, qrv::test::kWindowWaitMs);
}

TEST_F(Registry, AClosedWindowIsForgottenAndTheNextRequestBuildsItAnew)
{
    present(AppWindow::licenseAgreement);
    QPointer<HostedWindow> first = registry->window(AppWindow::licenseAgreement);
    ASSERT_TRUE(waitShown(first));

    first->close(); // the window's own close button
    EXPECT_FALSE(registry->isOpen(AppWindow::licenseAgreement));
    EXPECT_EQ(closes[AppWindow::licenseAgreement], 1);
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), qrv::test::kWindowWaitMs); // released once forgotten

    present(AppWindow::licenseAgreement);
    EXPECT_EQ(builds[AppWindow::licenseAgreement], 2);
    registry->close(AppWindow::licenseAgreement);
    EXPECT_EQ(closes[AppWindow::licenseAgreement], 2);
    EXPECT_TRUE(registry->openWindows().empty());

    registry->close(AppWindow::help); // never opened
    EXPECT_TRUE(registry->openWindows().empty());
    EXPECT_EQ(closes[AppWindow::help], 0);
}

TEST_F(Registry, AMinimisedWindowIsClosedAndReplacedWhenAskedForAgain)
{
    present(AppWindow::help);
    QPointer<HostedWindow> first = registry->window(AppWindow::help);
    ASSERT_TRUE(waitShown(first));
    first->showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(first->isMinimized(), qrv::test::kWindowWaitMs);

    present(AppWindow::help);
    EXPECT_EQ(closes[AppWindow::help], 1) << "the old window's onClose ran";
    EXPECT_EQ(builds[AppWindow::help], 2) << "the new window has fresh content";
    ASSERT_NE(registry->window(AppWindow::help), nullptr);
    EXPECT_NE(registry->window(AppWindow::help), first.data());
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), qrv::test::kWindowWaitMs);
}

TEST_F(Registry, AWindowOpensCentredOnTheActiveWindowWithinTheScreen)
{
    const QRect area = screenArea();
    QWidget anchor;
    anchor.setWindowTitle(QStringLiteral("anchor"));
    anchor.resize(300, 200);
    anchor.move(area.x() + 40, area.y() + 40);
    anchor.show();
    // The window manager does not always focus a new window on its own (a
    // window of an earlier case may still hold the focus): ask for it.
    anchor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&anchor, qrv::test::kWindowWaitMs));
    const QRect anchorFrame = anchor.frameGeometry();

    present(AppWindow::permissionsSheet);
    HostedWindow* window = registry->window(AppWindow::permissionsSheet);
    ASSERT_TRUE(waitShown(window));
    const QSize size = window->size();
    const QPoint expected = ScreenFit::clampedWindowOrigin(QPoint(anchorFrame.center().x() - size.width() / 2,
                                                                  anchorFrame.center().y() - size.height() / 2),
                                                           size, area);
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
    const QRect area = screenArea();
    present(AppWindow::help);
    HostedWindow* window = registry->window(AppWindow::help);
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, qrv::test::kWindowWaitMs));
    const QPoint before = window->frameGeometry().topLeft();
    const QSize border = window->frameGeometry().size() - window->size();
    present(AppWindow::help);
    QCoreApplication::processEvents();
    EXPECT_NEAR(window->frameGeometry().x(), before.x(), 2 + border.width());
    EXPECT_NEAR(window->frameGeometry().y(), before.y(), 2 + border.height());
    EXPECT_GE(window->frameGeometry().top(), area.top());
}

TEST(AppWindows, EachLegalDocumentHasAWindowOfItsOwn)
{
    EXPECT_EQ(legalDocumentWindow(LegalDocument::licenseAgreement), AppWindow::licenseAgreement);
    EXPECT_EQ(legalDocumentWindow(LegalDocument::thirdPartyNotices), AppWindow::thirdPartyNotices);
}
