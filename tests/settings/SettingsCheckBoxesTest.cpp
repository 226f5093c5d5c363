// SPDX-License-Identifier: MIT
// Every check box of the settings window, driven as a screen reader drives
// it: through the accessible Toggle action, which flips the box without a
// click. What the box then shows must be what is stored.
#include "SettingsFixture.h"
#include "core/AnalyticsService.h"
#include "core/LoginItemSetting.h"
#include "platform/XdgAutostartLoginItem.h"
#include "processing/AliasDictionaryCategory.h"
#include "settings/ui/HoverHighlightButton.h"
#include "settings/ui/WhisperModelsSection.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/TestUtil.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace qrv;
using namespace qrv::test;

namespace {

// What a screen reader does to a check box: its Toggle action.
void toggle(QAbstractButton* box)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

struct PageRow {
    const char* name;
    SettingsPage page;
};

class AccessibleToggle : public SettingsFixture, public ::testing::WithParamInterface<PageRow> {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Every page and every box shows: the developer page, the login
        // entry, analytics, the default application rules.
        settings->setDeveloperModeEnabled(true);
        m_login = std::make_unique<LoginItemSetting>(&m_entry, *settings);
        m_analytics = std::make_unique<AnalyticsService>(*settings, m_analyticsClient);
        loginItem = m_login.get();
        analytics = m_analytics.get();
        settings->setHotkeyAppRules(HotkeyAppRule::defaultRules());
    }

    // What is stored for the box `key` names, or nothing when no row of this
    // table knows the box.
    std::optional<bool> stored(const QString& key) const
    {
        const std::map<QString, std::function<bool()>> fixed{
            {"qrv-launch-at-login", [this] { return m_login->launchAtLogin(); }},
            {"qrv-analytics", [this] { return settings->analyticsEnabled(); }},
            {"qrv-hotkeys-clipboard-insertion", [this] { return settings->clipboardInsertionEnabled(); }},
            {"qrv-hotkeys-auto-paste", [this] { return settings->autoPasteEnabled(); }},
            {"qrv-hotkeys-auto-copy", [this] { return settings->autoCopyResult(); }},
            {"qrv-always-local-translation", [this] { return settings->alwaysUseLocalTranslation(); }},
            {"qrv-auto-ai-fix", [this] { return settings->autoAIFixAfterTranscription(); }},
            {"qrv-exclusion-notifications", [this] { return settings->showExclusionNotifications(); }},
            {"qrv-developer-mode", [this] { return settings->developerModeEnabled(); }},
            {"qrv-developer-pinned-files", [this] { return settings->developerShowPinnedFilesPanel(); }},
        };
        if (const auto found = fixed.find(key); found != fixed.end())
            return found->second();
        const QString dictionary = QStringLiteral("qrv-dictionary-");
        if (key.startsWith(dictionary)) {
            const QString id = AliasDictionaryCategory::canonicalID(key.mid(dictionary.size()));
            return settings->enabledDictionaryIDs().contains(id);
        }
        // An application row: every id of the application carries the flag
        // the page's mode shows.
        const QString application = QStringLiteral("qrv-hotkey-app-");
        if (key.startsWith(application)) {
            const QStringList ids = box(key)->parentWidget()->property("appIds").toStringList();
            const bool allowList = settings->hotkeyAppActivationMode() == HotkeyAppActivationMode::selectedOnly;
            int flagged = 0;
            for (const HotkeyAppRule& rule : settings->hotkeyAppRules()) {
                if (ids.contains(rule.appId) && (allowList ? rule.isEnabled : rule.isBlocked))
                    ++flagged;
            }
            EXPECT_TRUE(flagged == 0 || flagged == ids.size()) << "only some ids of " << key.toStdString();
            return flagged == ids.size();
        }
        return std::nullopt;
    }

    // A box's name: its own, or its application row's.
    static QString keyOf(const QCheckBox* box)
    {
        if (box->objectName() == QLatin1String("qrv-hotkey-app-check"))
            return box->parentWidget()->objectName();
        return box->objectName();
    }

    // The box named `key` on the page now shown; the page is shown again
    // when it went (locking developer mode leaves its page).
    QCheckBox* box(const QString& key) const
    {
        const auto find = [&]() -> QCheckBox* {
            for (QCheckBox* box : view->page()->findChildren<QCheckBox*>()) {
                if (keyOf(box) == key && box->isVisibleTo(view->page()))
                    return box;
            }
            return nullptr;
        };
        if (QCheckBox* found = find())
            return found;
        view->selectPage(GetParam().page);
        return find();
    }

private:
    XdgAutostartLoginItem m_entry{QStringLiteral("quorvellantis"), QStringLiteral("Quorvellantis"),
                                  QStringLiteral("/usr/bin/quorvellantis")};
    RecordingAnalyticsClient m_analyticsClient;
    std::unique_ptr<LoginItemSetting> m_login;
    std::unique_ptr<AnalyticsService> m_analytics;
};

TEST_P(AccessibleToggle, TheAccessibleToggleStoresWhatEveryBoxShows)
{
    makeView(GetParam().page);
    view->show();
    ASSERT_EQ(view->selectedPage(), GetParam().page);
    QStringList keys;
    for (QCheckBox* found : view->page()->findChildren<QCheckBox*>()) {
        if (found->isVisibleTo(view->page()))
            keys << keyOf(found);
    }
    ASSERT_FALSE(keys.isEmpty());
    for (const QString& key : std::as_const(keys)) {
        SCOPED_TRACE(key.toStdString());
        const std::optional<bool> before = stored(key);
        ASSERT_TRUE(before.has_value()) << "a check box this table does not know";
        ASSERT_EQ(box(key)->isChecked(), *before) << "the page shows what is stored";
        // Off and on again (or on and off), each through the Toggle action.
        for (const bool expected : {!*before, *before}) {
            ASSERT_NO_FATAL_FAILURE(toggle(box(key)));
            QCoreApplication::processEvents();
            QCheckBox* shown = box(key);
            ASSERT_NE(shown, nullptr) << "the box went";
            EXPECT_EQ(shown->isChecked(), expected) << "the box shows the toggle";
            EXPECT_EQ(stored(key), expected) << "the toggle was not stored";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, AccessibleToggle,
                         ::testing::Values(PageRow{"general", SettingsPage::general},
                                           PageRow{"speech_recognition", SettingsPage::speechRecognition},
                                           PageRow{"hotkeys", SettingsPage::hotkeys},
                                           PageRow{"developer", SettingsPage::developer}),
                         [](const auto& info) { return std::string(info.param.name); });

// The local models' marks are a choice of one: the Toggle action on a mark
// chooses its model, as a click does; on the chosen one it changes nothing.
class ModelMarks : public SettingsFixture {};

TEST_F(ModelMarks, TheToggleActionChoosesTheModelAsAClickDoes)
{
    settings->setWhisperModel(QStringLiteral("openai_whisper-small"));
    makeView(SettingsPage::speechRecognition);
    auto* models = view->page()->findChild<WhisperModelsSection*>();
    ASSERT_NE(models, nullptr);
    ASSERT_TRUE(models->isListShown());
    ASSERT_NO_FATAL_FAILURE(toggle(models->radioButton(WhisperModel::base)));
    EXPECT_EQ(settings->whisperModel(), QStringLiteral("openai_whisper-base"));
    EXPECT_TRUE(models->radioButton(WhisperModel::base)->isChecked());
    EXPECT_FALSE(models->radioButton(WhisperModel::small)->isChecked());

    ASSERT_NO_FATAL_FAILURE(toggle(models->radioButton(WhisperModel::base)));
    EXPECT_EQ(settings->whisperModel(), QStringLiteral("openai_whisper-base"));
    EXPECT_TRUE(models->radioButton(WhisperModel::base)->isChecked()) << "the chosen mark springs back";
    EXPECT_TRUE(questions.isEmpty());
}

// The pages without a check box have none, so that a box added to one
// cannot go untested here.
class PagesWithoutCheckBoxes : public SettingsFixture {};

TEST_F(PagesWithoutCheckBoxes, TheMicrophoneAndProjectsPagesHaveNoCheckBox)
{
    for (const SettingsPage page : {SettingsPage::microphone, SettingsPage::projects}) {
        makeView(page);
        EXPECT_TRUE(view->page()->findChildren<QCheckBox*>().isEmpty()) << settingsPageRawValue(page).toStdString();
    }
}

} // namespace
