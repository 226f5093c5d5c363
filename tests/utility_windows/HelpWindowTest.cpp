// SPDX-License-Identifier: MIT
// The help window over the app's real permission checks on this test's own
// X server and sound server. The test runs on a full session and on one
// whose X server lacks XTEST and that has no sound server (CMakeLists.txt
// says which rows must then be missing, through QRV_TEST_EXPECT_MISSING).
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "permissions/PermissionsService.h"
#include "permissions/ui/PermissionRow.h"
#include "shell/AppUtilityWindows.h"
#include "shell/WindowHost.h"
#include "utility_windows/ui/HelpView.h"
#include "utility_windows/ui/LegalDocumentView.h"

#include "support/FakeAppNavigator.h"
#include "support/SessionServices.h"
#include "support/TestUtil.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

// The permissions this session lacks, as the test's registration says.
QStringList expectedMissing()
{
    return qEnvironmentVariable("QRV_TEST_EXPECT_MISSING").split(QLatin1Char(','), Qt::SkipEmptyParts);
}

class Help : public ::testing::Test {
protected:
    Help()
    {
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        registry = std::make_unique<WindowHost>(*settings);
        windows = std::make_unique<AppUtilityWindows>(*settings, permissions, *registry, navigator);
    }

    HelpView* openHelp()
    {
        windows->showHelp([this] { ++helpClosed; });
        HostedWindow* window = registry->window(AppWindow::help);
        return window ? qobject_cast<HelpView*>(window->content()) : nullptr;
    }

    int feedbackOpened() const { return int(navigator.calls.count(QStringLiteral("feedback"))); }

    std::unique_ptr<AppSettings> settings;
    PermissionsService& permissions = test::sessionPermissions();
    test::FakeAppNavigator navigator;
    int helpClosed = 0;
    // Destroyed right after the registry: the windows it closed are deleted
    // later, and their permission rows listen to the process-wide permission
    // monitor, so they must be gone before the settings they read.
    struct FlushDeferredDeletes {
        ~FlushDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    } flushDeferredDeletes;
    // Last, so that the windows it still holds close before the rest goes.
    std::unique_ptr<WindowHost> registry;
    std::unique_ptr<AppUtilityWindows> windows;
};

} // namespace

TEST_F(Help, TheSectionsComeInOrderWithThePermissionsBetweenPrivacyAndTips)
{
    HelpView* view = openHelp();
    ASSERT_NE(view, nullptr);
    const auto text = [](const char* key) {
        return localizedString(QString::fromLatin1(key), InterfaceLanguage::english);
    };
    EXPECT_EQ(view->shownSectionTitles(),
              (QStringList{text("help.quick_start.title"), text("help.hotkeys.title"), text("help.vocabulary.title"),
                           text("help.projects.title"), text("help.ai_fix.title"), text("help.privacy.title"),
                           QString(), text("help.tips.title")}));
    EXPECT_EQ(view->shownRows(text("help.quick_start.title")).size(), 4);
    EXPECT_EQ(view->shownRows(text("help.quick_start.title")).first(), text("help.quick_start.1"));
    EXPECT_EQ(view->websiteButton(), nullptr) << "no web site address ships, so no link is shown";
}

TEST_F(Help, ThePermissionRowsShowWhatThisSessionReallyAllows)
{
    HelpView* view = openHelp();
    ASSERT_NE(view, nullptr);
    const QStringList missing = expectedMissing();
    const QList<PermissionRow*> rows = view->permissionRows();
    ASSERT_EQ(rows.size(), 3);
    for (PermissionRow* row : rows) {
        const QString name = titleKey(row->kind());
        const bool granted = !missing.contains(name);
        EXPECT_EQ(row->showsGranted(), granted) << name.toStdString();
        EXPECT_EQ(row->reasonLabel()->isVisibleTo(row), !granted)
            << name.toStdString() << ": only a missing one says why";
        // A button only where a settings program is there to open.
        const QString pane = settingsPane(row->kind());
        EXPECT_EQ(row->actionButton()->isVisibleTo(row),
                  !granted && !pane.isEmpty() && permissions.canOpenSystemSettings(pane))
            << name.toStdString();
        EXPECT_EQ(row->actionButton()->text(),
                  localizedString(openSettingsKey(row->kind()), InterfaceLanguage::english));
    }
    auto* checkAgain = view->findChild<QPushButton*>(QStringLiteral("qrv-help-check-again"));
    ASSERT_NE(checkAgain, nullptr);
    EXPECT_TRUE(checkAgain->isEnabled());
    QSignalSpy readings(&permissions, &PermissionsService::accessibilityGrantedChanged);
    checkAgain->click();
    EXPECT_EQ(readings.count(), 1) << "check again reads the permissions anew";
}

TEST_F(Help, WhatThisSessionLacksIsSaidWithTheReasonAndNoPaneToOpen)
{
    const QStringList missing = expectedMissing();
    if (missing.isEmpty())
        GTEST_SKIP() << "this session has XTEST and a sound server";
    HelpView* view = openHelp();
    ASSERT_NE(view, nullptr);
    const QList<PermissionRow*> rows = view->permissionRows();
    ASSERT_EQ(rows.at(0)->kind(), PermissionKind::accessibility);
    ASSERT_EQ(rows.at(2)->kind(), PermissionKind::microphone);
    if (missing.contains(QStringLiteral("accessibility"))) {
        // An X server started without XTest: the row names the extension.
        EXPECT_EQ(rows.at(0)->reasonLabel()->text(),
                  localizedString(QStringLiteral("permission.missing.no_xtest"), InterfaceLanguage::english));
        EXPECT_FALSE(rows.at(0)->actionButton()->isVisibleTo(rows.at(0))) << "no settings program turns XTest on";
    }
    if (missing.contains(QStringLiteral("microphone"))) {
        EXPECT_EQ(rows.at(2)->reasonLabel()->text(),
                  localizedString(QStringLiteral("permission.missing.no_sound_server"), InterfaceLanguage::english));
    }
    settings->setInterfaceLanguage(InterfaceLanguage::ukrainian); // the help draws its content anew
    if (missing.contains(QStringLiteral("accessibility"))) {
        EXPECT_EQ(view->permissionRows().at(0)->reasonLabel()->text(),
                  QStringLiteral("X-сервер не має розширення XTest: увімкніть його в налаштуваннях X-сервера."));
    }
}

TEST_F(Help, ChangingTheLanguageRedrawsTheContentAndTheWindowTitle)
{
    HelpView* view = openHelp();
    ASSERT_NE(view, nullptr);
    HostedWindow* window = registry->window(AppWindow::help);
    settings->setInterfaceLanguage(InterfaceLanguage::russian);
    EXPECT_EQ(view->shownSectionTitles().first(),
              localizedString(QStringLiteral("help.quick_start.title"), InterfaceLanguage::russian));
    EXPECT_EQ(view->permissionRows().first()->titleLabel()->text(), QStringLiteral("Вставка в приложения"));
    EXPECT_EQ(window->windowTitle(), localizedString(QStringLiteral("help_title"), InterfaceLanguage::russian));
}

TEST_F(Help, TheFooterOpensEachLegalDocumentOnceAndTheFeedbackForm)
{
    HelpView* view = openHelp();
    ASSERT_NE(view, nullptr);
    const auto buttons = view->findChildren<QPushButton*>();
    auto button = [&](const char* key) -> QPushButton* {
        const QString text = localizedString(QString::fromLatin1(key), InterfaceLanguage::english);
        for (QPushButton* b : buttons) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    };
    ASSERT_NE(button("legal.license_agreement"), nullptr);
    button("legal.license_agreement")->click();
    button("legal.license_agreement")->click();
    button("legal.third_party_notices")->click();
    EXPECT_TRUE(registry->isOpen(AppWindow::licenseAgreement));
    EXPECT_TRUE(registry->isOpen(AppWindow::thirdPartyNotices));
    EXPECT_EQ(registry->openWindows().size(), 3u) << "one window per document, beside the help";
    auto* license = qobject_cast<LegalDocumentView*>(registry->window(AppWindow::licenseAgreement)->content());
    ASSERT_NE(license, nullptr);
    EXPECT_TRUE(license->documentText().contains(QStringLiteral("Quorvellantis")));

    button("feedback.open")->click();
    EXPECT_EQ(feedbackOpened(), 1);
    EXPECT_TRUE(registry->isOpen(AppWindow::help)) << "the help stays open";
}

TEST_F(Help, ReturnPressesCloseWhichClosesTheHelpWindow)
{
    HelpView* view = openHelp();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window(), qrv::test::kWindowWaitMs));
    QTest::keyClick(view->window(), Qt::Key_Return);
    EXPECT_FALSE(registry->isOpen(AppWindow::help));
    EXPECT_EQ(helpClosed, 1);
}

TEST_F(Help, AConfiguredWebSiteIsShownAsALinkAndThePermissionsCanBeScrolledTo)
{
    HelpView view(permissions, *settings, QUrl(QStringLiteral("https://example.org/quorvellantis")));
    view.resize(540, 560);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, qrv::test::kWindowWaitMs));
    ASSERT_NE(view.websiteButton(), nullptr);
    EXPECT_EQ(view.websiteButton()->text(), QStringLiteral("https://example.org/quorvellantis"));
    EXPECT_EQ(view.websiteButton()->toolTip(), view.websiteButton()->text());

    EXPECT_EQ(view.scrollArea()->verticalScrollBar()->value(), 0);
    view.revealPermissions();
    auto* block = view.findChild<QWidget*>(QStringLiteral("qrv-help-permissions"));
    ASSERT_NE(block, nullptr);
    const QRect shown = block->geometry().translated(0, -view.scrollArea()->verticalScrollBar()->value());
    EXPECT_GE(shown.top(), 0) << "the permissions block's top is in view";
    EXPECT_LT(shown.top(), view.scrollArea()->viewport()->height());
}
