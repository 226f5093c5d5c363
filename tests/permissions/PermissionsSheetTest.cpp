// SPDX-License-Identifier: MIT
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "permissions/PermissionsService.h"
#include "permissions/ui/PermissionRow.h"
#include "permissions/ui/PermissionsOnboardingView.h"
#include "shell/AppUtilityWindows.h"
#include "shell/WindowHost.h"
#include "shell/mainview/OpenedUtilityWindows.h"

#include "support/FakeAppNavigator.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

// The session as the permission probes read it; tests change it.
struct Session {
    InputCapabilities capabilities{true, true};
    MicrophoneAuthorization microphone = MicrophoneAuthorization::authorized;
    int reads = 0;

    PermissionProbes probes()
    {
        return PermissionProbes{[this] {
                                    ++reads;
                                    return capabilities;
                                },
                                [this] { return microphone; }, [](const QString&) { return false; }};
    }
};

class Sheet : public ::testing::Test {
protected:
    Sheet()
    {
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setInterfaceLanguage(InterfaceLanguage::english);
    }

    Session session;
    test::ManualClock clock;
    PermissionsService permissions{session.probes(), clock};
    std::unique_ptr<AppSettings> settings;
};

} // namespace

TEST_F(Sheet, DoneCallsItsHostEvenWithAPermissionMissing)
{
    session.microphone = MicrophoneAuthorization::denied;
    permissions.refresh();
    int done = 0;
    PermissionsOnboardingView view(permissions, *settings);
    QObject::connect(&view, &PermissionsOnboardingView::done, [&] { ++done; });
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, qrv::test::kWindowWaitMs));
    EXPECT_FALSE(view.rows().at(2)->showsGranted());
    view.doneButton()->click();
    EXPECT_EQ(done, 1);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(done, 2) << "Return is the Done button";
    EXPECT_TRUE(view.isVisible()) << "the sheet never closes itself";
}

TEST_F(Sheet, EachRowFollowsItsPermissionAndOnlyTheMissingOnesCanBeAskedFor)
{
    PermissionsOnboardingView view(permissions, *settings);
    const QList<PermissionRow*> rows = view.rows();
    ASSERT_EQ(rows.size(), 3);
    for (PermissionRow* row : rows) {
        EXPECT_TRUE(row->showsGranted());
        EXPECT_FALSE(row->actionButton()->isEnabled()) << "granted: nothing to ask for";
        EXPECT_EQ(row->actionButton()->text(),
                  QStringLiteral("Open ") + localizedString(titleKey(row->kind()), InterfaceLanguage::english));
        EXPECT_EQ(row->actionButton()->toolTip(), row->actionButton()->text());
    }
    EXPECT_TRUE(view.checkAgainButton()->isEnabled());
    EXPECT_TRUE(view.doneButton()->isEnabled());

    struct Case {
        const char* sentence;
        MicrophoneAuthorization microphone;
    };
    for (const Case& c : {Case{"a microphone not asked for yet is missing", MicrophoneAuthorization::notDetermined},
                          Case{"a refused microphone is missing", MicrophoneAuthorization::denied},
                          Case{"a microphone without a sound server is missing", MicrophoneAuthorization::restricted}}) {
        session.microphone = c.microphone;
        session.capabilities = {false, true};
        view.checkAgainButton()->click(); // reads the session anew
        EXPECT_FALSE(rows.at(0)->showsGranted()) << c.sentence;
        EXPECT_TRUE(rows.at(0)->actionButton()->isEnabled()) << c.sentence;
        EXPECT_TRUE(rows.at(1)->showsGranted()) << c.sentence;
        EXPECT_FALSE(rows.at(2)->showsGranted()) << c.sentence;
        EXPECT_TRUE(rows.at(2)->actionButton()->isEnabled()) << c.sentence;
    }
}

TEST_F(Sheet, ShowingTheSheetReadsThePermissionsOnce)
{
    PermissionsOnboardingView view(permissions, *settings);
    session.capabilities = {false, false}; // changed while nothing looked
    const int before = session.reads;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, qrv::test::kWindowWaitMs));
    EXPECT_EQ(session.reads, before + 1);
    EXPECT_FALSE(view.rows().at(0)->showsGranted());
    view.hide();
    view.show();
    EXPECT_EQ(session.reads, before + 1);
}

TEST_F(Sheet, TheMainWindowsDoneRecordsTheSheetAsSeenAndClosesIt)
{
    session.microphone = MicrophoneAuthorization::denied;
    permissions.refresh();
    WindowHost registry(*settings);
    test::FakeAppNavigator navigator;
    AppUtilityWindows host(*settings, permissions, registry, navigator);
    OpenedUtilityWindows windows(*settings, &permissions, host);
    QSignalSpy ended(&windows, &OpenedUtilityWindows::permissionsWindowEnded);

    windows.openPermissions();
    HostedWindow* window = registry.window(AppWindow::permissionsSheet);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(500, 390));
    EXPECT_EQ(window->windowTitle(), localizedString(QStringLiteral("permissions_title"), InterfaceLanguage::english));
    EXPECT_TRUE(windows.isPermissionsShown());
    auto* view = qobject_cast<PermissionsOnboardingView*>(window->content());
    ASSERT_NE(view, nullptr);

    view->doneButton()->click();
    EXPECT_TRUE(settings->hasSeenPermissionsOnboarding());
    EXPECT_FALSE(registry.isOpen(AppWindow::permissionsSheet));
    EXPECT_FALSE(windows.isPermissionsShown());
    EXPECT_EQ(ended.count(), 1);
}
