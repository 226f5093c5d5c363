// SPDX-License-Identifier: MIT
// The main window over the real coordinator: what the state area shows in
// each state, the header, the record pill, and the menus' choices reaching
// the stored preferences. The result card's actions and the history popup
// are in ResultActionsTest.
#include "MainViewFixture.h"

#include "core/LocalizedText.h"
#include "history/ui/TranscriptionTextView.h"
#include "shell/mainview/MainHeader.h"
#include "shell/mainview/OptionsBar.h"
#include "shell/mainview/ProjectMenuClickArea.h"
#include "shell/mainview/RecordingIndicatorView.h"
#include "shell/mainview/ResultCard.h"
#include "shell/mainview/StateArea.h"
#include "widgets/Palette.h"
#include "widgets/PillButton.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

class MainView : public ::testing::Test, public test::MainViewFixture {
protected:
    StateArea::Content content() { return view->stateArea()->content(); }
    QString labelText(const char* name)
    {
        auto* label = view->stateArea()->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    QPushButton* button(const char* name) { return view->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QAction* menuAction(QMenu& menu, const QString& name)
    {
        for (QAction* action : menu.findChildren<QAction*>())
            if (action->objectName() == name)
                return action;
        return nullptr;
    }
};

} // namespace

TEST_F(MainView, TheIdleHintQuotesTheToggleHotkeyAndAnErrorReplacesIt)
{
    installModel();
    makeView();
    EXPECT_EQ(content(), StateArea::Content::hint);
    // The name a PC keyboard gives the stored key, not the stored name.
    EXPECT_TRUE(labelText("hintText").contains(QStringLiteral("Right Alt")));
    EXPECT_FALSE(labelText("hintText").contains(settings->toggleHotkey().displayName));

    settings->setToggleHotkey(
        KeyCombo{vk::kRightCommand, vk::kCommandFlag, QStringLiteral("Right Command"), std::nullopt});
    EXPECT_TRUE(labelText("hintText").contains(QStringLiteral("Right Super")));

    // A failed start leaves an error message; the area shows it until it clears.
    backend->refuseStreams = true;
    vm->startRecording();
    ASSERT_TRUE(test::waitUntil([&] { return vm->errorMessage().has_value(); }));
    EXPECT_EQ(content(), StateArea::Content::error);
    EXPECT_EQ(labelText("errorMessage"), *vm->errorMessage());
    vm->resetToIdle();
    EXPECT_EQ(content(), StateArea::Content::hint);
}

struct DownloadRow {
    const char* name;
    double progress;
    int barValue; // per mille
    QString percent;
    InterfaceLanguage language = InterfaceLanguage::english;
};

class ModelDownload : public ::testing::TestWithParam<DownloadRow>, public test::MainViewFixture {};

TEST_P(ModelDownload, ShowsTheClampedProgressOfTheSelectedModel)
{
    const DownloadRow& row = GetParam();
    settings->setInterfaceLanguage(row.language);
    modelStatus[QStringLiteral("openai_whisper-small")] = LocalModelStatus{false, row.progress};
    settings->setWhisperModel(QStringLiteral("openai_whisper-small"));
    makeView();
    ASSERT_EQ(view->stateArea()->content(), StateArea::Content::download);
    auto* bar = view->findChild<QProgressBar*>(QStringLiteral("downloadProgress"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), row.barValue);
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("downloadPercent"))->text(), row.percent);
    bool named = false;
    for (auto* label : view->stateArea()->findChildren<QLabel*>())
        named = named || label->text().contains(QStringLiteral("Whisper Small"));
    EXPECT_TRUE(named);
}

INSTANTIATE_TEST_SUITE_P(Rows, ModelDownload,
                         ::testing::Values(DownloadRow{"a_third_and_more", 0.376, 376, QStringLiteral("37%")},
                                           DownloadRow{"above_one_is_full", 1.7, 1000, QStringLiteral("100%")},
                                           DownloadRow{"negative_is_empty", -0.2, 0, QStringLiteral("0%")},
                                           DownloadRow{"not_a_number_is_empty", std::nan(""), 0, QStringLiteral("0%")},
                                           // Written as the notices of the same download write it.
                                           DownloadRow{"russian_sets_the_sign_apart", 0.376, 376,
                                                       QStringLiteral("37\u00a0%"), InterfaceLanguage::russian},
                                           DownloadRow{"ukrainian_sets_the_sign_apart", 0.5, 500,
                                                       QStringLiteral("50\u00a0%"), InterfaceLanguage::ukrainian}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainView, AnUnusableEngineOffersTheSettingsAndForTheCloudTheKeyHelp)
{
    makeView();
    // Local engine, no installed model: one button to the recognition settings.
    EXPECT_EQ(content(), StateArea::Content::engineNotReady);
    EXPECT_EQ(labelText("engineMessage"), text("local_model_required"));
    ASSERT_NE(button("settingsShortcut"), nullptr);
    EXPECT_EQ(button("settingsShortcut")->text(), text("choose"));
    EXPECT_EQ(button("openAIKeyHelpLink"), nullptr);
    button("settingsShortcut")->click();
    EXPECT_EQ(navigator.calls, QStringList{QStringLiteral("settings:speechRecognition")});

    // Cloud engine without a key: the settings button and the key-help link.
    settings->setTranscriptionEngine(TranscriptionEngine::openai);
    EXPECT_EQ(labelText("engineMessage"), text("openai_key_required"));
    EXPECT_EQ(button("settingsShortcut")->text(), text("go_to_settings"));
    ASSERT_NE(button("openAIKeyHelpLink"), nullptr);
    button("openAIKeyHelpLink")->click();
    EXPECT_TRUE(view->showOpenAIKeyHelp());
    EXPECT_TRUE(openWindows.contains(AppWindow::openAIKeyHelp));
    closeWindow(AppWindow::openAIKeyHelp);
    EXPECT_FALSE(view->showOpenAIKeyHelp());

    // Storing a key makes the engine usable: the hint returns.
    storeKey(QStringLiteral("sk-test-key-1234567890"));
    EXPECT_EQ(content(), StateArea::Content::hint);
}

TEST_F(MainView, RecordingTranscribingAndResultEachHaveTheirView)
{
    installModel();
    makeView();
    startRecording();
    EXPECT_EQ(content(), StateArea::Content::recording);
    RecordingIndicatorView* indicator = view->stateArea()->recordingIndicator();
    ASSERT_NE(indicator, nullptr);

    vm->stopRecording();
    if (vm->state().isTranscribing()) {
        EXPECT_EQ(content(), StateArea::Content::transcribing);
        ASSERT_NE(button("cancelTranscription"), nullptr);
        button("cancelTranscription")->click();
        EXPECT_TRUE(vm->state().isIdle());
        EXPECT_EQ(content(), StateArea::Content::hint);
    }

    finishWithText(QStringLiteral("The dictated text"));
    EXPECT_EQ(content(), StateArea::Content::result);
    ResultCard* card = view->stateArea()->resultCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->textView()->text(), QStringLiteral("The dictated text"));
    EXPECT_TRUE(card->hasActionsRow());
}

TEST_F(MainView, APressTakenShowsTheStartUntilTheRecordingBeginsAndAStartGivenUpSaysWhy)
{
    installModel();
    makeView();
    vm->startRecording();
    ASSERT_TRUE(vm->isStartingRecording());
    EXPECT_EQ(content(), StateArea::Content::starting);
    EXPECT_EQ(labelText("workingCaption"), text("starting_recording"));
    ASSERT_TRUE(test::waitUntil([&] { return vm->state().isRecording(); }));
    EXPECT_EQ(content(), StateArea::Content::recording);
    vm->cancelRecording();

    // No sound server: the start ends with the reason in place of the ring.
    backend->serverRunning = false;
    vm->startRecording();
    EXPECT_EQ(content(), StateArea::Content::starting);
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isStartingRecording(); }));
    EXPECT_TRUE(vm->state().isIdle());
    ASSERT_TRUE(vm->errorMessage().has_value());
    EXPECT_EQ(content(), StateArea::Content::error);
    EXPECT_EQ(labelText("errorMessage"), *vm->errorMessage());
}

TEST_F(MainView, AnEngineThatBreaksDuringRecordingOrTranscriptionNeverHidesTheCancelControl)
{
    installModel();
    makeView();
    startRecording();
    speak(1.0);
    test::waitUntil([&] { return recorder->speechDuration() > 0.3; }, 5s);
    // The model disappears while the recording runs.
    modelStatus.clear();
    emit localModels.changed();
    EXPECT_EQ(content(), StateArea::Content::recording);
    EXPECT_TRUE(view->optionsBar()->recordButton()->isEnabled()); // stop stays reachable

    vm->stopRecording();
    ASSERT_TRUE(vm->state().isTranscribing());
    EXPECT_EQ(content(), StateArea::Content::transcribing);
    ASSERT_NE(button("cancelTranscription"), nullptr);
    button("cancelTranscription")->click();
    EXPECT_TRUE(vm->state().isIdle());
    EXPECT_EQ(content(), StateArea::Content::engineNotReady);
}

TEST_F(MainView, TheHeaderShowsTheVersionAndLocksItsButtonsOnlyWhileRecording)
{
    struct Row {
        QString version;
        QString shown;
    };
    for (const Row& row :
         {Row{QStringLiteral(" 1.4.2\n"), QStringLiteral("(v1.4.2)")},
          Row{QStringLiteral("V2.0"), QStringLiteral("(V2.0)")}, Row{QStringLiteral("v3"), QStringLiteral("(v3)")},
          Row{QStringLiteral("  "), QStringLiteral("(vunknown)")},
          Row{QStringLiteral("unknown"), QStringLiteral("(vunknown)")}})
        EXPECT_EQ(MainHeader::versionLabel(row.version), row.shown) << row.version.toStdString();

    installModel();
    makeView();
    MainHeader* header = view->header();
    view->setUpdateAvailable(true);
    EXPECT_TRUE(header->updateButton()->isVisibleTo(view.get()));
    header->settingsButton()->click();
    header->projectsButton()->click();
    header->updateButton()->click();
    EXPECT_EQ(navigator.calls,
              (QStringList{QStringLiteral("settings"), QStringLiteral("projects"), QStringLiteral("checkForUpdates")}));
    startRecording();
    EXPECT_FALSE(header->settingsButton()->isEnabled());
    EXPECT_FALSE(header->projectsButton()->isEnabled());
    EXPECT_FALSE(header->updateButton()->isEnabled());
    vm->stopRecording();
    if (vm->state().isTranscribing()) {
        EXPECT_TRUE(header->settingsButton()->isEnabled());
    }
    view->setUpdateAvailable(false);
    EXPECT_FALSE(header->updateButton()->isVisibleTo(view.get()));
}

TEST_F(MainView, EveryButtonIsNamedForAssistiveToolsInTheInterfaceLanguage)
{
    installModel();
    makeView();
    view->show();
    auto name = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
    // Every button shown, by the name a screen reader reads.
    auto unnamed = [&] {
        QStringList found;
        for (QAbstractButton* button : view->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(view.get()) && name(button).trimmed().isEmpty())
                found << button->objectName();
        return found;
    };
    finishWithText(QStringLiteral("hello"));
    ASSERT_TRUE(vm->state().isResult());
    for (const InterfaceLanguage language :
         {InterfaceLanguage::russian, InterfaceLanguage::english, InterfaceLanguage::ukrainian}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        settings->setInterfaceLanguage(language);
        QCoreApplication::processEvents();
        EXPECT_EQ(unnamed(), QStringList());
        // The symbol-only buttons carry the texts of what they do.
        EXPECT_EQ(name(view->header()->settingsButton()), text("settings"));
        EXPECT_EQ(name(view->header()->projectsButton()), text("projects"));
        EXPECT_EQ(name(view->optionsBar()->recordButton()), text("record"));
        EXPECT_EQ(name(view->optionsBar()->historyButton()), text("history"));
        EXPECT_EQ(name(view->optionsBar()->projectSegment()), text("projects.start_file_dictation"));
        EXPECT_EQ(name(view->findChild<QAbstractButton*>(QStringLiteral("resultDelete"))), text("delete_history_item"));
    }
}

TEST_F(MainView, TheTranslationSwitchAndTheProjectSegmentWorkWithoutAPointer)
{
    installModel();
    makeView();
    // The translation button is a switch whose state is the preference.
    QAccessibleInterface* translation = QAccessible::queryAccessibleInterface(view->optionsBar()->translationButton());
    EXPECT_TRUE(translation->state().checkable);
    EXPECT_FALSE(translation->state().checked);
    translation->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(settings->translateToEnglish());
    EXPECT_TRUE(translation->state().checked);
    settings->setTranslateToEnglish(false);
    EXPECT_FALSE(translation->state().checked);

    // The project segment's press starts what its menu item starts.
    QAccessibleInterface* segment = QAccessible::queryAccessibleInterface(view->optionsBar()->projectSegment());
    ASSERT_TRUE(segment->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    segment->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(test::waitUntil([&] { return vm->state().isRecording(); }));
    EXPECT_TRUE(vm->isTemporaryProjectFileMode());
    vm->stopRecording();
}

TEST_F(MainView, TheWarningRowFollowsTheTwoKeyboardPermissions)
{
    capabilities = {true, false};
    permissions->refresh();
    makeView();
    EXPECT_TRUE(view->warningRow()->isVisibleTo(view.get()));
    capabilities = {true, true};
    permissions->refresh();
    EXPECT_FALSE(view->warningRow()->isVisibleTo(view.get()));
}

TEST_F(MainView, TheRecordButtonExplainsAnUnusableEngineAndStartsDictationsThatAreNeverPasted)
{
    makeView();
    OptionsBar* bar = view->optionsBar();
    EXPECT_FALSE(bar->recordButton()->isEnabled());
    EXPECT_EQ(bar->recordButton()->toolTip(), text("local_model_required"));
    settings->setTranscriptionEngine(TranscriptionEngine::openai);
    EXPECT_EQ(bar->recordButton()->toolTip(), text("openai_key_required"));

    settings->setTranscriptionEngine(TranscriptionEngine::local);
    installModel();
    EXPECT_TRUE(bar->recordButton()->isEnabled());
    EXPECT_EQ(bar->recordButton()->toolTip(), text("record") + QStringLiteral(" (Right Alt)"));
    bar->recordButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return vm->state().isRecording(); }));
    EXPECT_EQ(bar->recordButton()->look().symbol, QStringLiteral("stop.fill"));
    EXPECT_EQ(bar->recordButton()->toolTip(), text("stop"));
    EXPECT_FALSE(bar->historyButton()->isEnabled());
    EXPECT_FALSE(bar->formatButton()->isEnabled());
    EXPECT_DOUBLE_EQ(bar->projectSegment()->look().opacity, 0.55);
}

TEST_F(MainView, TheProjectMenuReportsItsPressAndStartsOnlyWhenItsItemIsChosen)
{
    installModel();
    makeView();
    view->show();
    ProjectMenuClickArea* area = view->optionsBar()->projectClickArea();
    QList<bool> pressed;
    bool chooseItem = false;
    QObject::connect(area, &ProjectMenuClickArea::menuShown, area, [&](QMenu* menu) {
        pressed.append(view->isProjectRecordMenuPressed());
        EXPECT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().first()->text(), text("projects.start_file_dictation"));
        QTimer::singleShot(0, menu, [menu, &chooseItem] {
            if (chooseItem)
                menu->actions().first()->trigger();
            menu->close();
        });
    });
    QTest::mousePress(area, Qt::LeftButton);
    EXPECT_EQ(pressed, QList<bool>{true});
    EXPECT_FALSE(view->isProjectRecordMenuPressed());
    EXPECT_TRUE(vm->state().isIdle());

    chooseItem = true;
    QTest::mousePress(area, Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return vm->state().isRecording(); }));
    EXPECT_TRUE(vm->isTemporaryProjectFileMode());
}

TEST_F(MainView, FormatLanguageAndTranslationChoicesAreStoredAtOnce)
{
    installModel();
    makeView();
    OptionsBar* bar = view->optionsBar();
    struct FormatRow {
        MarkdownFormattingMode mode;
        const char* stored;
        bool accent;
    };
    for (const FormatRow& row : {FormatRow{MarkdownFormattingMode::markdown, "markdown", true},
                                 FormatRow{MarkdownFormattingMode::markdownRich, "markdownRich", true},
                                 FormatRow{MarkdownFormattingMode::plain, "plain", false}}) {
        QMenu menu;
        bar->buildFormatMenu(menu);
        ASSERT_EQ(menu.actions().size(), 3);
        menuAction(menu, QStringLiteral("format:") + QString::fromLatin1(row.stored))->trigger();
        EXPECT_EQ(stored(QStringLiteral("markdownFormattingMode")).toString(), QString::fromLatin1(row.stored));
        EXPECT_EQ(bar->formatButton()->look().text, localizedShortTitle(row.mode, InterfaceLanguage::english));
        EXPECT_EQ(bar->formatButton()->look().fill(bar) == Palette::accent(bar), row.accent);
    }
    struct LanguageRow {
        const char* stored;
        const char* label;
    };
    QMenu languages;
    bar->buildLanguageMenu(languages);
    ASSERT_EQ(languages.actions().size(), 4);
    EXPECT_EQ(languages.actions().first()->text(), text("automatic"));
    for (const LanguageRow& row :
         {LanguageRow{"ru", "Ru"}, LanguageRow{"uk", "Uk"}, LanguageRow{"en", "En"}, LanguageRow{"auto", "Auto"}}) {
        menuAction(languages, QStringLiteral("language:") + QString::fromLatin1(row.stored))->trigger();
        EXPECT_EQ(stored(QStringLiteral("recognitionLanguage")).toString(), QString::fromLatin1(row.stored));
        EXPECT_EQ(bar->languageButton()->look().text, QString::fromLatin1(row.label));
    }
    settings->setInterfaceLanguage(InterfaceLanguage::russian);
    EXPECT_EQ(bar->languageButton()->look().text, QStringLiteral("Auto"));
    EXPECT_EQ(bar->translationButton()->look().text, QStringLiteral("EN"));

    bar->translationButton()->click();
    EXPECT_EQ(stored(QStringLiteral("translateToEnglish")).toBool(), true);
    EXPECT_TRUE(bar->translationButton()->look().fill(bar) == Palette::accent(bar));
    bar->translationButton()->click();
    EXPECT_EQ(stored(QStringLiteral("translateToEnglish")).toBool(), false);
}

TEST_F(MainView, TheEngineMenuListsInstalledModelsInDisplayOrderAndStoresTheChoice)
{
    modelStatus[QStringLiteral("openai_whisper-large-v3")] = {true, std::nullopt};
    modelStatus[QStringLiteral("openai_whisper-large-v3_turbo")] = {true, std::nullopt};
    modelStatus[QStringLiteral("openai_whisper-tiny")] = {true, std::nullopt};
    modelStatus[QStringLiteral("openai_whisper-small")] = {false, 0.4}; // still downloading
    settings->setTranscriptionEngine(TranscriptionEngine::openai);
    makeView();
    OptionsBar* bar = view->optionsBar();
    EXPECT_TRUE(bar->engineButton()->isVisibleTo(view.get()));
    EXPECT_EQ(bar->engineButton()->look().text, text("engine.cloud_label"));
    QList<WhisperModel> expected{WhisperModel::tiny, WhisperModel::turbo, WhisperModel::largeV3};
    EXPECT_EQ(bar->installedWhisperModels(), expected);

    QMenu menu;
    bar->buildEngineMenu(menu);
    // The provider stands in the menu's right-hand column, not after a run
    // of spaces.
    QAction* cloudItem = menuAction(menu, QStringLiteral("engineCloud"));
    ASSERT_NE(cloudItem, nullptr);
    EXPECT_EQ(cloudItem->text().split(QLatin1Char('\t')),
              (QStringList{text("engine.cloud_label"), QStringLiteral("(OpenAI)")}));
    QAction* local = menuAction(menu, QStringLiteral("engineLocal"));
    ASSERT_NE(local, nullptr);
    // The stored base model is not installed; the title still names it.
    EXPECT_TRUE(local->text().endsWith(QStringLiteral("(Whisper Base)")));
    menuAction(*local->menu(), QStringLiteral("model:openai_whisper-large-v3_turbo"))->trigger();
    EXPECT_EQ(stored(QStringLiteral("whisperModel")).toString(), QStringLiteral("openai_whisper-large-v3_turbo"));
    EXPECT_EQ(stored(QStringLiteral("transcriptionEngine")).toString(), QStringLiteral("local"));
    EXPECT_EQ(selectedModels, QStringList{QStringLiteral("openai_whisper-large-v3_turbo")});
    EXPECT_FALSE(vm->errorMessage().has_value());

    bar->selectCloudEngine();
    EXPECT_EQ(stored(QStringLiteral("transcriptionEngine")).toString(), QStringLiteral("openai"));
    EXPECT_EQ(vm->errorMessage(), text("openai_key_required")); // stored all the same
    QMenu again;
    bar->buildEngineMenu(again);
    menuAction(*menuAction(again, QStringLiteral("engineLocal"))->menu(), QStringLiteral("engineSettings"))->trigger();
    EXPECT_EQ(navigator.calls.last(), QStringLiteral("settings:speechRecognition"));

    // A stored legacy turbo name reads as turbo.
    settings->setWhisperModel(QStringLiteral("openai_whisper-large-v3-v20240930_turbo"));
    EXPECT_EQ(bar->selectedModel(), WhisperModel::turbo);
}

TEST_F(MainView, WithoutLocalModelsTheOptionsBarHasNoEngineMenu)
{
    makeView();
    view.reset();
    MainViewEnvironment env = environment();
    env.hardwareProfile = HardwareProfile{};
    env.hardwareProfile.chipFamily = ChipFamily::intel;
    view = std::make_unique<ContentView>(env);
    EXPECT_FALSE(view->optionsBar()->engineButton()->isVisibleTo(view.get()));
    EXPECT_EQ(view->onboardingSteps().size(), 9);
}
