// SPDX-License-Identifier: MIT
// The settings window's frame (offscreen): which page opens, navigation by
// click, by request, by key and through the accessibility actions, the
// sidebar's actions, the update row, the hidden developer unlock, closing,
// the full reset through every store (the feedback queue in the app's own
// feedback parts), and the shared controls (hover highlight, help icon).
#include "SettingsFixture.h"

#include "core/LoginItemSetting.h"
#include "core/OpenAIKeyEntry.h"
#include "feedback/FeedbackService.h"
#include "permissions/PermissionsService.h"
#include "platform/XdgAutostartLoginItem.h"
#include "settings/ui/DeveloperUnlock.h"
#include "settings/ui/HoverHighlightButton.h"
#include "settings/ui/TooltipHelpIcon.h"
#include "shell/AppFeedback.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::test;

namespace {

class SettingsViewTest : public SettingsFixture {};

struct InitialPageCase {
    const char* name;
    std::optional<SettingsPage> initialPage;
    SettingsPage expected;
};

class InitialPage : public SettingsFixture, public ::testing::WithParamInterface<InitialPageCase> {};

QStringList rowNames(const SettingsView& view)
{
    QStringList names;
    for (TextHoverButton* row : view.pageRows())
        names << row->objectName().mid(QStringLiteral("qrv-settings-page-").size());
    return names;
}

} // namespace

TEST_P(InitialPage, OpensOnTheAskedPageOrOnGeneral)
{
    const InitialPageCase c = GetParam();
    makeView(c.initialPage);
    EXPECT_EQ(view->selectedPage(), c.expected);
    EXPECT_EQ(view->headerTitle()->text(),
              localizedString(c.expected == SettingsPage::general ? QStringLiteral("general_settings")
                                                                  : QStringLiteral("speech_recognition"),
                              settings->interfaceLanguage()));
}

INSTANTIATE_TEST_SUITE_P(Pages, InitialPage,
                         ::testing::Values(InitialPageCase{"NoPageOpensGeneral", std::nullopt, SettingsPage::general},
                                           InitialPageCase{"GeneralOpensGeneral", SettingsPage::general,
                                                           SettingsPage::general},
                                           InitialPageCase{"APageOpensItsPage", SettingsPage::speechRecognition,
                                                           SettingsPage::speechRecognition}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsViewTest, TheViewOpensAt960By760AndGetsLowerOnALowScreenWithTheCloseButtonShown)
{
    makeView(SettingsPage::speechRecognition);
    EXPECT_EQ(view->size(), QSize(960, 760));
    EXPECT_EQ(view->minimumSize(), QSize(960, 520));
    EXPECT_EQ(view->maximumSize(), QSize(960, 760));
    // As low as a 768-pixel screen less a panel and a title bar leaves: the
    // footer keeps its Close button inside the view, the page scrolls.
    view->resize(960, 520);
    view->show();
    QCoreApplication::processEvents();
    const QRect close(view->closeButton()->mapTo(view.get(), QPoint(0, 0)), view->closeButton()->size());
    EXPECT_TRUE(view->rect().contains(close)) << close.y() << " " << close.height();
    EXPECT_GT(view->scrollArea()->widget()->height(), view->scrollArea()->viewport()->height())
        << "the speech recognition page scrolls";
}

TEST_F(SettingsViewTest, TheDeveloperPageOpensOnRequestEvenWhileItIsNotListed)
{
    makeView(SettingsPage::developer);
    EXPECT_EQ(view->selectedPage(), SettingsPage::developer);
    EXPECT_EQ(rowNames(*view), QStringList({"general", "speechRecognition", "microphone", "hotkeys", "projects"}));
    for (TextHoverButton* row : view->pageRows())
        EXPECT_FALSE(row->isChecked()) << "no row is marked as selected";
}

TEST_F(SettingsViewTest, ClickingARowShowsItsPageAndMarksOnlyThatRow)
{
    makeView();
    for (SettingsPage page : {SettingsPage::speechRecognition, SettingsPage::microphone, SettingsPage::hotkeys,
                              SettingsPage::projects, SettingsPage::general}) {
        TextHoverButton* row = view->pageRow(page);
        ASSERT_NE(row, nullptr);
        row->click();
        EXPECT_EQ(view->selectedPage(), page);
        EXPECT_EQ(view->page()->objectName(), QStringLiteral("qrv-page-") + settingsPageRawValue(page));
        for (TextHoverButton* other : view->pageRows()) {
            EXPECT_EQ(other->isChecked(), other == view->pageRow(page));
            // The selected row carries no hover tint; the others do.
            EXPECT_EQ(other->isHighlightEnabled(), other != view->pageRow(page));
        }
    }
}

TEST_F(SettingsViewTest, TheSidebarIsOneChoiceThatAssistiveToolsAndTheKeyboardCanMake)
{
    makeView();
    const InterfaceLanguage language = settings->interfaceLanguage();
    auto element = [this](SettingsPage page) { return QAccessible::queryAccessibleInterface(view->pageRow(page)); };
    auto checkedRows = [&] {
        QStringList checked;
        for (TextHoverButton* row : view->pageRows())
            if (QAccessible::queryAccessibleInterface(row)->state().checked)
                checked << QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name);
        return checked;
    };
    QAccessibleInterface* hotkeys = element(SettingsPage::hotkeys);
    ASSERT_NE(hotkeys, nullptr);
    // Radio buttons named by their titles, not check boxes.
    EXPECT_EQ(hotkeys->role(), QAccessible::RadioButton);
    EXPECT_EQ(hotkeys->text(QAccessible::Name), localizedString(QStringLiteral("hotkeys"), language));
    EXPECT_EQ(checkedRows(), QStringList{localizedString(QStringLiteral("general_settings"), language)});

    // Checking "Hotkeys" as a screen reader does (its toggle action).
    hotkeys->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(view->selectedPage(), SettingsPage::hotkeys);
    EXPECT_EQ(view->page()->objectName(), QStringLiteral("qrv-page-hotkeys"));
    EXPECT_EQ(checkedRows(), QStringList{localizedString(QStringLiteral("hotkeys"), language)});
    EXPECT_FALSE(element(SettingsPage::general)->state().checked);
    // Toggling the chosen row again leaves it chosen.
    hotkeys->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(view->selectedPage(), SettingsPage::hotkeys);
    EXPECT_TRUE(view->pageRow(SettingsPage::hotkeys)->isChecked());

    // Its press action, as the default action of a tool.
    element(SettingsPage::microphone)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([this] { return view->selectedPage() == SettingsPage::microphone; }));
    EXPECT_EQ(view->page()->objectName(), QStringLiteral("qrv-page-microphone"));
    EXPECT_EQ(checkedRows(), QStringList{localizedString(QStringLiteral("microphone"), language)});

    // Space on a row.
    QTest::keyClick(view->pageRow(SettingsPage::projects), Qt::Key_Space);
    EXPECT_EQ(view->selectedPage(), SettingsPage::projects);
    EXPECT_EQ(checkedRows(), QStringList{localizedString(QStringLiteral("projects"), language)});

    // The unlisted developer page leaves no row chosen, and a row can be
    // chosen again from there.
    view->selectPage(SettingsPage::developer);
    EXPECT_EQ(checkedRows(), QStringList());
    element(SettingsPage::general)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(view->selectedPage(), SettingsPage::general);
    EXPECT_EQ(checkedRows(), QStringList{localizedString(QStringLiteral("general_settings"), language)});
}

TEST_F(SettingsViewTest, ANavigationRequestSwitchesThePageTheUnlistedDeveloperPageToo)
{
    makeView();
    view->selectPage(SettingsPage::speechRecognition);
    EXPECT_EQ(view->selectedPage(), SettingsPage::speechRecognition);
    EXPECT_EQ(view->page()->objectName(), QStringLiteral("qrv-page-speechRecognition"));
    view->selectPage(SettingsPage::projects);
    EXPECT_EQ(view->selectedPage(), SettingsPage::projects);
    view->selectPage(SettingsPage::developer);
    EXPECT_EQ(view->selectedPage(), SettingsPage::developer);
    EXPECT_EQ(view->headerTitle()->text(),
              localizedString(QStringLiteral("developer_settings"), settings->interfaceLanguage()));
}

TEST_F(SettingsViewTest, TheSidebarActionsReachTheirWindows)
{
    makeView();
    view->actionEntry(QStringLiteral("feedback.open"))->click();
    view->actionEntry(QStringLiteral("help"))->click();
    view->actionEntry(QStringLiteral("check_for_updates"))->click();
    EXPECT_EQ(navigator.calls, QStringList({"feedback", "help", "checkForUpdates"}));
    EXPECT_EQ(closeRequests, 0);
    view->actionEntry(QStringLiteral("onboarding.repeat"))->click();
    EXPECT_EQ(navigator.calls.last(), QStringLiteral("repeatMainOnboarding"));
    EXPECT_EQ(closeRequests, 1) << "the tour is shown in the main window, so settings closes";

    view->pageRow(SettingsPage::projects)->click();
    view->findChild<QPushButton*>(QStringLiteral("qrv-settings-open-projects"))->click();
    EXPECT_EQ(navigator.calls.last(), QStringLiteral("projects"));

    view->websiteButton()->click();
    EXPECT_EQ(openedUrls, QStringList({website}));
    EXPECT_EQ(view->websiteButton()->toolTip(), website);
}

TEST_F(SettingsViewTest, WithoutAConfiguredWebSiteTheFooterShowsNoLinkToOne)
{
    website.clear();
    makeView();
    EXPECT_FALSE(view->websiteButton()->isVisibleTo(view.get()));
    view->websiteButton()->click();
    EXPECT_TRUE(openedUrls.isEmpty());
}

TEST_F(SettingsViewTest, TheUpdateButtonShowsUpBesideTheVersionWhileAnUpdateIsAvailable)
{
    makeView();
    view->show();
    EXPECT_FALSE(view->updateButton()->isVisible());
    view->setUpdateAvailable(true);
    EXPECT_TRUE(view->updateButton()->isVisible());
    view->updateButton()->click();
    EXPECT_EQ(navigator.calls, QStringList({"checkForUpdates"}));
    view->setUpdateAvailable(false);
    EXPECT_FALSE(view->updateButton()->isVisible());
}

TEST(SettingsVersionText, AVIsPutInFrontOnlyWhenMissing)
{
    const struct {
        const char* version;
        const char* expected;
    } rows[] = {
        {"1.4.2", "Quorvellantis (v1.4.2)"},  {"V2.0", "Quorvellantis (V2.0)"}, {"v3.1", "Quorvellantis (v3.1)"},
        {"  1.0 \n", "Quorvellantis (v1.0)"}, {"", "Quorvellantis (vunknown)"}, {"  ", "Quorvellantis (vunknown)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SettingsView::versionText(QStringLiteral("Quorvellantis"), QString::fromLatin1(row.version)),
                  QString::fromLatin1(row.expected))
            << row.version;
}

TEST_F(SettingsViewTest, EscapeAndTheCloseButtonCloseTheWindow)
{
    makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), qrv::test::kWindowWaitMs));
    view->activateWindow();
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(closeRequests, 1);
    view->closeButton()->click();
    EXPECT_EQ(closeRequests, 2);
}

TEST_F(SettingsViewTest, SevenPressedElevenTimesUnlocksDeveloperModeAndEveryPressReachesTheField)
{
    makeView(SettingsPage::speechRecognition);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), qrv::test::kWindowWaitMs));
    QApplication::setActiveWindow(view.get());
    auto* field = view->findChild<QLineEdit*>(QStringLiteral("qrv-openai-key-field"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }));

    for (int i = 0; i < DeveloperUnlock::kPressCount - 1; ++i) {
        QTest::keyClick(field, Qt::Key_7);
        QTest::keyClick(field, Qt::Key_A); // other keys neither count nor start again
    }
    EXPECT_FALSE(settings->developerModeUnlocked());
    EXPECT_EQ(field->text(), QStringLiteral("7a").repeated(DeveloperUnlock::kPressCount - 1));
    QTest::keyClick(field, Qt::Key_7);
    EXPECT_TRUE(settings->developerModeUnlocked());
    EXPECT_TRUE(settings->developerModeEnabled());
    EXPECT_EQ(rowNames(*view).last(), QStringLiteral("developer"));
}

TEST_F(SettingsViewTest, TheUnlockCountStartsAgainWithANewWindow)
{
    makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), qrv::test::kWindowWaitMs));
    QApplication::setActiveWindow(view.get());
    // Keys go where the keyboard focus is, as typing would send them.
    auto focused = [&] { return QApplication::focusWidget() ? QApplication::focusWidget() : view->window(); };
    for (int i = 0; i < DeveloperUnlock::kPressCount - 1; ++i)
        QTest::keyClick(focused(), Qt::Key_7);
    EXPECT_EQ(view->developerUnlock().count(), DeveloperUnlock::kPressCount - 1);
    view.reset();

    makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), qrv::test::kWindowWaitMs));
    QApplication::setActiveWindow(view.get());
    QTest::keyClick(focused(), Qt::Key_7);
    EXPECT_FALSE(settings->developerModeUnlocked());
    EXPECT_EQ(view->developerUnlock().count(), 1);
}

TEST_F(SettingsViewTest, LockingDeveloperModeLeavesTheDeveloperPage)
{
    settings->setDeveloperModeUnlocked(true);
    makeView(SettingsPage::developer);
    EXPECT_EQ(rowNames(*view).last(), QStringLiteral("developer"));
    settings->setDeveloperModeUnlocked(false);
    EXPECT_EQ(view->selectedPage(), SettingsPage::general);
    EXPECT_FALSE(rowNames(*view).contains(QStringLiteral("developer")));
}

TEST_F(SettingsViewTest, TheResetAsksFirstAndACancelChangesNothing)
{
    settings->setDeveloperModeUnlocked(true);
    settings->setMarkdownFormattingMode(MarkdownFormattingMode::plain);
    makeView(SettingsPage::developer);
    answer = Answer::cancel;
    view->findChild<QPushButton*>(QStringLiteral("qrv-settings-reset"))->click();
    EXPECT_EQ(questions, QStringList({text("developer.reset_settings.confirm_title")}));
    EXPECT_EQ(settings->markdownFormattingMode(), MarkdownFormattingMode::plain);
    EXPECT_EQ(view->selectedPage(), SettingsPage::developer);
    EXPECT_FALSE(navigator.calls.contains(QStringLiteral("setup")));
}

TEST_F(SettingsViewTest, EachAppearanceReadsTheLoginEntryAndThePermissionsAgain)
{
    // The autostart entry and the session's abilities, changed behind the
    // window's back while it was away.
    XdgAutostartLoginItem entry{QStringLiteral("quorvellantis"), QStringLiteral("Quorvellantis"),
                                QStringLiteral("/usr/bin/quorvellantis")};
    LoginItemSetting login(&entry, *settings);
    bool canPaste = false;
    ManualClock clock;
    PermissionsService session(PermissionProbes{[&] {
                                                    return InputCapabilities{canPaste, true};
                                                },
                                                [](const QString&) { return MicrophoneAuthorization::authorized; },
                                                [](const QString&) { return false; }},
                               clock);
    session.refresh();
    loginItem = &login;
    permissions = &session;
    makeView(SettingsPage::general);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), kWindowWaitMs));
    const bool entryBefore = login.launchAtLogin();
    ASSERT_FALSE(session.isAccessibilityGranted());
    view->hide();

    if (entryBefore)
        ASSERT_FALSE(entry.unregisterItem().has_value());
    else
        ASSERT_FALSE(entry.registerItem().has_value());
    canPaste = true;
    EXPECT_EQ(login.launchAtLogin(), entryBefore) << "nothing is read while the window is away";

    view->show();
    EXPECT_EQ(login.launchAtLogin(), !entryBefore);
    EXPECT_TRUE(session.isAccessibilityGranted());
    view.reset();
}

TEST_F(SettingsViewTest, OnlyAConfirmedResetTellsTheHostToCloseWhatTheSettingsDoNotOwn)
{
    settings->setDeveloperModeUnlocked(true);
    makeView(SettingsPage::developer);
    QSignalSpy resetting(view.get(), &SettingsView::resettingAllSettings);
    answer = Answer::cancel;
    view->findChild<QPushButton*>(QStringLiteral("qrv-settings-reset"))->click();
    EXPECT_EQ(resetting.count(), 0);
    answer = Answer::confirm;
    view->findChild<QPushButton*>(QStringLiteral("qrv-settings-reset"))->click();
    EXPECT_EQ(resetting.count(), 1);
}

TEST_F(SettingsViewTest, AConfirmedResetGoesThroughEveryStore)
{
    // A stored key, a dictation with its recording, a rule of the user's own,
    // a changed preference.
    storeKey(QStringLiteral("sk-reset-me-0123456789"));
    const QString audioFolder = m_dataHome + QStringLiteral("/Quorvellantis/audio");
    QDir().mkpath(audioFolder);
    const QString recording = audioFolder + QStringLiteral("/dictation.wav");
    {
        QFile file(recording);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }
    ASSERT_TRUE(history->add(QStringLiteral("raw"), QStringLiteral("text"), RecognitionLanguage::english,
                             QUrl::fromLocalFile(recording), {}, 3));
    rules->addRule(QStringLiteral("my own phrase"), TranscriptionExclusionMatchMode::fullMatchOnly,
                   TranscriptionExclusionAction::cancelResult);
    ASSERT_TRUE(rules->save());
    settings->setMarkdownFormattingMode(MarkdownFormattingMode::plain);
    settings->setDeveloperModeUnlocked(true);
    // A report waiting in the feedback queue for its retry, in the app's
    // feedback parts as the app makes them (the address is never reached:
    // the retry is ten minutes ahead).
    qputenv("QRV_FEEDBACK_BASE_URL", "http://127.0.0.1:9");
    AppFeedback feedback(*settings, *m_keys, proMachine());
    qunsetenv("QRV_FEEDBACK_BASE_URL");
    FeedbackQueueStore& queue = feedback.service().queueStore();
    FeedbackRequestPayload report;
    report.message = QStringLiteral("Queued before the reset.");
    queue.save({QueuedFeedback{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), report}});
    queue.setNextRetryAt(QDateTime::currentDateTimeUtc().addSecs(600));
    feedback.startRetryLoop();
    ASSERT_TRUE(feedback.service().hasPendingRetryTimer());

    makeView(SettingsPage::developer);
    answer = Answer::confirm;
    view->findChild<QPushButton*>(QStringLiteral("qrv-settings-reset"))->click();

    EXPECT_TRUE(history->items().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(recording)) << "the recordings go with the history";
    EXPECT_EQ(TranscriptionFilterStore::loadRules(rules->filePath()), TranscriptionFilterStore::defaultRules());
    EXPECT_TRUE(queue.load().isEmpty()) << "the queued feedback goes";
    EXPECT_EQ(queue.nextRetryAt(), std::nullopt);
    EXPECT_FALSE(feedback.service().hasPendingRetryTimer()) << "no retry is left waiting for it";
    EXPECT_EQ(settings->markdownFormattingMode(), MarkdownFormattingMode::markdownRich);
    EXPECT_FALSE(settings->developerModeUnlocked());
    ASSERT_TRUE(waitUntil([&] { return !m_keys->isStored(); }));
    EXPECT_EQ(storedKey(), QString());
    EXPECT_EQ(m_whisper->modelName(), settings->whisperModel());
    ASSERT_TRUE(waitUntil([&] { return view->keyEntry().input().isEmpty(); }));
    EXPECT_EQ(view->selectedPage(), SettingsPage::general);
    EXPECT_EQ(navigator.calls.last(), QStringLiteral("setup")) << "the first-run setup follows";
}

TEST_F(SettingsViewTest, TheHoverTintFadesAndFollowsWhetherItIsEnabled)
{
    makeView();
    view->show(); // a hidden window's tint takes its end state at once
    TextHoverButton* row = view->pageRow(SettingsPage::hotkeys);
    row->setHovered(true);
    EXPECT_EQ(row->fade().duration(), 120);
    EXPECT_EQ(row->fade().endValue().toReal(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return row->hoverLevel() == 1.0; }));
    EXPECT_TRUE(row->isHighlightShown());
    // Selected while the pointer rests on it: no tint; another page
    // selected: the tint is back without a new movement.
    row->click();
    EXPECT_FALSE(row->isHighlightShown());
    view->pageRow(SettingsPage::general)->click();
    EXPECT_TRUE(row->isHighlightShown());
    row->setHovered(false);
    ASSERT_TRUE(waitUntil([&] { return row->hoverLevel() == 0.0; }));
    EXPECT_FALSE(row->isHighlightShown());
}

TEST_F(SettingsViewTest, TheHelpIconShowsItsTextAsTooltipAndInAPopupThatWraps)
{
    const QString help = QStringLiteral("A long help text. ").repeated(30);
    QWidget host;
    auto* icon = new TooltipHelpIcon(help, &host);
    host.show();
    EXPECT_EQ(icon->toolTip(), help);
    EXPECT_EQ(icon->size(), QSize(24, 24));
    icon->click();
    ASSERT_TRUE(icon->isShowingHelp());
    EXPECT_EQ(icon->popup()->width(), TooltipHelpIcon::kPopupWidth);
    EXPECT_GT(icon->popup()->height(), 100) << "the text wraps and the popup grows";
    icon->popup()->close();
    ASSERT_TRUE(waitUntil([&] { return !icon->isShowingHelp(); }));
}

namespace {

// Records what the settings window asks of the quick-insert panel.
class RecordingQuickInsertPanel final : public QuickInsertPanel {
public:
    bool hasActiveProject() const override { return true; }
    void show(InterfaceLanguage language, SelectionHandler) override
    {
        showing = true;
        calls << QStringLiteral("show ") + rawValue(language);
    }
    void close() override
    {
        showing = false;
        calls << QStringLiteral("close");
    }
    bool isShowing() const override { return showing; }
    bool handleSearchKeyDown(const KeyEvent&) override { return false; }
    bool handleEscape() override { return false; }

    bool showing = false;
    QStringList calls;
};

} // namespace

TEST_F(SettingsViewTest, ThePinnedFilesPanelShowsOnlyWhileDeveloperModeAndItsSwitchAreBothOn)
{
    RecordingQuickInsertPanel panel;
    pinnedFilesPanel = &panel;
    settings->setDeveloperModeUnlocked(true);
    settings->setDeveloperModeEnabled(true);
    settings->setDeveloperShowPinnedFilesPanel(true);
    makeView();
    view->show();
    EXPECT_TRUE(panel.showing) << "both flags are on when the window appears";

    settings->setDeveloperModeEnabled(false);
    EXPECT_FALSE(panel.showing) << "developer mode off closes it";
    settings->setDeveloperShowPinnedFilesPanel(true);
    EXPECT_FALSE(panel.showing) << "the switch alone shows nothing";
    settings->setDeveloperModeEnabled(true);
    EXPECT_TRUE(panel.showing);

    settings->setInterfaceLanguage(InterfaceLanguage::ukrainian);
    EXPECT_TRUE(panel.showing);
    EXPECT_EQ(panel.calls.last(), QStringLiteral("show uk")) << "a language change shows it anew in that language";

    settings->setDeveloperShowPinnedFilesPanel(false);
    EXPECT_FALSE(panel.showing) << "the switch off closes it";

    settings->setDeveloperShowPinnedFilesPanel(true);
    view->hide();
    view.reset();
    EXPECT_TRUE(panel.showing) << "closing the window leaves a shown panel alone";
}
