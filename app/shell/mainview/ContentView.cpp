// SPDX-License-Identifier: MIT
#include "shell/mainview/ContentView.h"

#include "core/AppNavigator.h"
#include "core/AppSettings.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/DictationCoordinator.h"
#include "history/TranscriptionHistoryStore.h"
#include "permissions/PermissionsService.h"
#include "shell/mainview/CurrentResultActions.h"
#include "shell/mainview/HistoryPopup.h"
#include "shell/mainview/MainHeader.h"
#include "shell/mainview/MainOnboardingOverlay.h"
#include "shell/mainview/MainOnboardingTour.h"
#include "shell/mainview/MainViewText.h"
#include "shell/mainview/OpenedUtilityWindows.h"
#include "shell/mainview/OptionsBar.h"
#include "shell/mainview/ProjectMenuClickArea.h"
#include "shell/mainview/StateArea.h"
#include "widgets/Palette.h"
#include "widgets/PillButton.h"
#include "widgets/SeparatorRule.h"

#include <QEvent>
#include <QFrame>
#include <QHideEvent>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace qrv {
namespace {} // namespace

ContentView::ContentView(MainViewEnvironment environment, QWidget* parent)
    : QWidget(parent), m_env(std::move(environment))
{
    setObjectName(QStringLiteral("contentView"));
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new MainHeader(m_env.settings, m_env.viewModel, this);
    column->addWidget(m_header);
    column->addWidget(makeThinSeparatorRule(this));
    m_warningRow = new HotkeyWarningRow(m_env.settings, this);
    column->addWidget(m_warningRow);
    m_warningDivider = makeThinSeparatorRule(this);
    column->addWidget(m_warningDivider);
    m_stateArea = new StateArea(m_env.settings, m_env.viewModel, m_env.historyStore, m_env.localModels, m_env.recorder,
                                m_env.clipboard, m_env.runAfter, this);
    column->addWidget(m_stateArea, 1);
    column->addWidget(makeThinSeparatorRule(this));
    m_optionsBar = new OptionsBar(m_env.settings, m_env.viewModel, m_env.localModels, supportsLocalModels(), this);
    column->addWidget(m_optionsBar);
    m_overlay = new MainOnboardingOverlay(this);
    m_windows = new OpenedUtilityWindows(m_env.settings, m_env.permissions, m_env.windows, this);
    connect(m_windows, &OpenedUtilityWindows::permissionsWindowEnded, this,
            &ContentView::scheduleMainOnboardingIfNeeded);
    connect(m_windows, &OpenedUtilityWindows::changed, this, &ContentView::refreshOnboardingOverlay);
    m_tour = new MainOnboardingTour(m_env.settings, m_env.viewModel, *m_windows, m_env.runAfter, supportsLocalModels(),
                                    m_overlay, this);
    m_results = new CurrentResultActions(m_env.settings, m_env.viewModel, m_env.historyStore, m_env.rework,
                                         m_env.windows, m_env.dialogs, this);
    connect(m_results, &CurrentResultActions::activityChanged, this, &ContentView::refresh);
    m_historyPopup = new HistoryPopup(this);
    connect(m_historyPopup, &HistoryPopup::hidden, this, [this] {
        if (m_showHistory) {
            m_showHistory = false;
            emit showHistoryChanged(false);
        }
    });
    connectChildren();

    DictationCoordinator& vm = m_env.viewModel;
    connect(&vm, &DictationCoordinator::stateChanged, this, [this] {
        onStateChanged();
        refresh();
    });
    for (auto signal : {&DictationCoordinator::errorMessageChanged, &DictationCoordinator::statusMessageChanged,
                        &DictationCoordinator::currentHistoryItemIDChanged, &DictationCoordinator::pendingPressChanged})
        connect(&vm, signal, this, &ContentView::refresh);
    connect(&m_env.localModels, &LocalModelCatalog::changed, this, &ContentView::refresh);
    if (m_env.openAIKey) {
        // A key stored since takes back the warning that it was missing.
        connect(m_env.openAIKey, &OpenAIKeyStorage::storedChanged, &vm, &DictationCoordinator::refreshErrorMessage);
        connect(m_env.openAIKey, &OpenAIKeyStorage::storedChanged, this, &ContentView::refresh);
    }
    connect(&m_env.localModels, &LocalModelCatalog::changed, &vm, &DictationCoordinator::refreshErrorMessage);
    connect(&m_env.historyStore, &TranscriptionHistoryStore::itemsChanged, this, &ContentView::refresh);
    AppSettings& s = m_env.settings;
    connect(&s, &AppSettings::interfaceLanguageChanged, this, &ContentView::refresh);
    connect(&s, &AppSettings::transcriptionEngineChanged, this, &ContentView::refresh);
    connect(&s, &AppSettings::whisperModelChanged, this, &ContentView::refresh);
    connect(&s, &AppSettings::markdownFormattingModeChanged, this, &ContentView::refresh);
    connect(&s, &AppSettings::recognitionLanguageChanged, this, &ContentView::refresh);
    connect(&s, &AppSettings::translateToEnglishChanged, this, &ContentView::refresh);
    connect(&s, &AppSettings::toggleHotkeyChanged, this, &ContentView::refresh);
    connect(&s, &AppSettings::projectFileHotkeyChanged, this, &ContentView::refresh);
    connect(&s, &AppSettings::clipboardInsertionHotkeyChanged, this, &ContentView::refresh);
    if (m_env.permissions) {
        connect(m_env.permissions, &PermissionsService::accessibilityGrantedChanged, this, &ContentView::refresh);
        connect(m_env.permissions, &PermissionsService::inputMonitoringGrantedChanged, this, &ContentView::refresh);
    }
    m_wasRecording = vm.state().isRecording();
    refresh();
}

// What the children ask for, and the widgets the tour points at.
void ContentView::connectChildren()
{
    AppNavigator* navigator = &m_env.navigator;
    connect(m_header, &MainHeader::checkForUpdatesRequested, this, [navigator] { navigator->checkForUpdates(); });
    connect(m_header, &MainHeader::settingsRequested, this, [navigator] { navigator->showSettings(); });
    connect(m_header, &MainHeader::projectsRequested, this, [navigator] { navigator->showProjects(); });
    connect(m_warningRow, &HotkeyWarningRow::openPermissionsRequested, this,
            &ContentView::openPermissionsOnboardingWindow);

    auto showSpeechRecognitionSettings = [navigator] { navigator->showSettings(SettingsPage::speechRecognition); };
    connect(m_stateArea, &StateArea::speechRecognitionSettingsRequested, this, showSpeechRecognitionSettings);
    connect(m_stateArea, &StateArea::openAIKeyHelpRequested, this, &ContentView::openOpenAIKeyHelp);
    connect(m_stateArea, &StateArea::retryRequested, this, &ContentView::retryCurrentResult);
    connect(m_stateArea, &StateArea::improveRequested, this, &ContentView::improveCurrentResult);
    connect(m_stateArea, &StateArea::downloadRequested, this, &ContentView::downloadCurrentResult);
    connect(m_stateArea, &StateArea::reportRequested, this, &ContentView::reportCurrentResult);
    connect(m_stateArea, &StateArea::deleteRequested, this, &ContentView::requestDeleteCurrentResult);

    connect(m_optionsBar, &OptionsBar::recordToggleRequested, this, &ContentView::toggleRecordingFromWindow);
    connect(m_optionsBar, &OptionsBar::projectFileDictationRequested, this, &ContentView::startProjectFileDictation);
    connect(m_optionsBar, &OptionsBar::historyToggleRequested, this, [this] { setShowHistory(!m_showHistory); });
    connect(m_optionsBar, &OptionsBar::localModelChosen, this,
            [this](const QString& modelId) { m_env.localModels.select(modelId); });
    connect(m_optionsBar, &OptionsBar::speechRecognitionSettingsRequested, this, showSpeechRecognitionSettings);

    m_tour->registerAnchor(MainOnboardingTarget::settings, m_header->settingsButton());
    m_tour->registerAnchor(MainOnboardingTarget::projects, m_header->projectsButton());
    m_tour->registerAnchor(MainOnboardingTarget::record, m_optionsBar->recordButton());
    m_tour->registerAnchor(MainOnboardingTarget::projectDictation, m_optionsBar->projectClickArea());
    m_tour->registerAnchor(MainOnboardingTarget::history, m_optionsBar->historyButton());
    m_tour->registerAnchor(MainOnboardingTarget::engine, m_optionsBar->engineButton());
    m_tour->registerAnchor(MainOnboardingTarget::format, m_optionsBar->formatButton());
    m_tour->registerAnchor(MainOnboardingTarget::language, m_optionsBar->languageButton());
    m_tour->registerAnchor(MainOnboardingTarget::translation, m_optionsBar->translationButton());
}

ContentView::~ContentView() = default;

std::optional<QString> ContentView::engineMessage() const
{
    return mainViewEngineMessage(m_env.viewModel, m_env.settings);
}

bool ContentView::supportsLocalModels() const
{
    return m_env.hardwareProfile.supportsLocalModels();
}

QWidget* ContentView::warningRow() const
{
    return m_warningRow;
}

void ContentView::refresh()
{
    m_header->refresh();
    const bool permissionsOk = !m_env.permissions
                               || (m_env.permissions->isAccessibilityGranted()
                                   && m_env.permissions->isInputMonitoringGranted());
    m_warningRow->refresh();
    m_warningRow->setVisible(!permissionsOk);
    m_warningDivider->setVisible(!permissionsOk);
    m_stateArea->setResultActivity(m_results->activity());
    m_stateArea->refresh();
    m_optionsBar->refresh();
    refreshOnboardingOverlay();
}

void ContentView::setUpdateAvailable(bool available)
{
    m_isUpdateAvailable = available;
    m_header->setUpdateAvailable(available);
}

// Appearance ----------------------------------------------------------------

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        handleAppear();
}

void ContentView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        handleDisappear();
}

void ContentView::handleAppear()
{
    if (m_env.permissions) {
        m_env.permissions->refresh();
        if (!m_env.permissions->allPermissionsGranted() && !m_env.settings.hasSeenPermissionsOnboarding())
            openPermissionsOnboardingWindow();
    }
    // A tour that was on screen when the popup closed comes back at its
    // step; the hotkeys are suppressed again from this moment on. Not while
    // a dictation records: the hotkey that ends it must keep working.
    if (m_tour->stepIndex() && !m_env.viewModel.state().isRecording())
        m_env.settings.setIsMainOnboardingActive(true);
    scheduleMainOnboardingIfNeeded();
    refresh();
}

void ContentView::handleDisappear()
{
    m_env.settings.setIsMainOnboardingActive(false);
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshOnboardingOverlay();
}

void ContentView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh(); // light and dark follow the desktop's palette
}

void ContentView::onStateChanged()
{
    const bool recording = m_env.viewModel.state().isRecording();
    if (recording && !m_wasRecording) {
        // The tour steps aside for the recording (it comes back at its step
        // afterwards): while it shows, every hotkey is ignored, and the
        // recording could not be ended with its hotkey.
        if (m_tour->stepIndex())
            m_env.settings.setIsMainOnboardingActive(false);
        setShowHistory(false);
        dismissAllPresentations();
        m_env.windows.closeFeedback();
    } else if (!recording && m_wasRecording && isVisible()) {
        if (m_tour->stepIndex())
            m_env.settings.setIsMainOnboardingActive(true);
        scheduleMainOnboardingIfNeeded();
        refreshOnboardingOverlay();
    }
    m_wasRecording = recording;
}

// Windows --------------------------------------------------------------------

bool ContentView::showHelp() const
{
    return m_windows->isHelpShown();
}

bool ContentView::showPermissionsOnboarding() const
{
    return m_windows->isPermissionsShown();
}

bool ContentView::showOpenAIKeyHelp() const
{
    return m_windows->isOpenAIKeyHelpShown();
}

void ContentView::openPermissionsOnboardingWindow()
{
    m_windows->openPermissions();
}

void ContentView::finishPermissionsOnboarding()
{
    m_windows->finishPermissions();
}

void ContentView::openHelpWindow()
{
    m_windows->openHelp();
}

void ContentView::closeHelpWindow()
{
    m_windows->closeHelp();
}

void ContentView::openOpenAIKeyHelp()
{
    m_windows->openOpenAIKeyHelp();
}

void ContentView::closeOpenAIKeyHelp()
{
    m_windows->closeOpenAIKeyHelp();
}

void ContentView::dismissAllPresentations()
{
    m_windows->closeAll();
}

// History popup ----------------------------------------------------------------

TranscriptionHistoryView* ContentView::historyView() const
{
    return m_historyPopup->view();
}

void ContentView::setShowHistory(bool show)
{
    if (show == m_showHistory)
        return;
    if (show && !(m_env.viewModel.state().isIdle() || m_env.viewModel.state().isResult()))
        return;
    m_showHistory = show;
    if (show)
        openHistoryPopup();
    else
        m_historyPopup->close();
    emit showHistoryChanged(show);
}

ChooseSaveFile ContentView::saveFileChooser()
{
    return [this](const QString& title, const QString& suggestedName) {
        return m_env.dialogs.chooseSaveFile(this, title, suggestedName);
    };
}

ShowFileError ContentView::fileErrorShower()
{
    return [this](const QString& message) { m_env.dialogs.showFileError(this, message); };
}

void ContentView::openHistoryPopup()
{
    MainViewDialogs& dialogs = m_env.dialogs;
    HistoryViewParts parts{.store = m_env.historyStore,
                           .settings = m_env.settings,
                           .confirm =
                               [&dialogs](QWidget* parent, Confirmation confirmation) {
                                   dialogs.confirm(parent, std::move(confirmation));
                               },
                           .chooseSaveFile = saveFileChooser(),
                           .showFileError = fileErrorShower(),
                           .runAfter = m_env.runAfter,
                           .retryFailure = [this](const QUuid& id) { return m_env.rework.retryFailure(id); }};
    TranscriptionHistoryView* view = m_historyPopup->open(std::move(parts), m_optionsBar->historyButton());
    connect(view, &TranscriptionHistoryView::copyRequested, this,
            [this](const QString& text) { m_env.viewModel.copyResultToClipboard(text); });
    // The work goes on when the list closes meanwhile; only its card's
    // busy mark goes with the list.
    const QPointer<TranscriptionHistoryView> list(view);
    connect(view, &TranscriptionHistoryView::retryRequested, this, [this, list](const TranscriptionHistoryItem& item) {
        m_env.rework.retry(item, [this, list, id = item.id] {
            if (list)
                list->finishRetry(id, m_env.rework.retryFailure(id));
        });
    });
    connect(view, &TranscriptionHistoryView::improveRequested, this,
            [this, list](const TranscriptionHistoryItem& item) {
                m_env.rework.improve(item, [list, id = item.id] {
                    if (list)
                        list->finishImprove(id);
                });
            });
    connect(view, &TranscriptionHistoryView::reportRequested, this, [this](const TranscriptionHistoryItem& item) {
        setShowHistory(false);
        m_env.windows.openRecognitionFeedback(item);
    });
    connect(view, &TranscriptionHistoryView::toastRequested, this,
            [&dialogs](const QString& message) { dialogs.showToast(message); });
}

// Result card ------------------------------------------------------------------

bool ContentView::isRetryingCurrentResult() const
{
    return m_results->activity() == ResultActivity::retrying;
}

bool ContentView::isImprovingCurrentResult() const
{
    return m_results->activity() == ResultActivity::improving;
}

bool ContentView::isResultCardBusy() const
{
    return m_results->activity() != ResultActivity::none;
}

const std::optional<QUuid>& ContentView::pendingDeleteCurrentResultID() const
{
    return m_results->pendingDeleteID();
}

void ContentView::retryCurrentResult(const TranscriptionHistoryItem& item)
{
    m_results->retry(item);
}

void ContentView::improveCurrentResult(const TranscriptionHistoryItem& item)
{
    m_results->improve(item);
}

void ContentView::downloadCurrentResult(const TranscriptionHistoryItem& item)
{
    m_results->download(item);
}

void ContentView::reportCurrentResult(const TranscriptionHistoryItem& item)
{
    m_results->report(item);
}

void ContentView::requestDeleteCurrentResult(const QUuid& id)
{
    m_results->requestDelete(id);
}

void ContentView::confirmPendingDelete()
{
    m_results->confirmPendingDelete();
}

void ContentView::cancelPendingDelete()
{
    m_results->cancelPendingDelete();
}

// Options bar ------------------------------------------------------------------

void ContentView::toggleRecordingFromWindow()
{
    m_env.viewModel.toggleRecordingFromMainWindow();
}

void ContentView::startProjectFileDictation()
{
    m_env.viewModel.startProjectFileDictation();
}

bool ContentView::isProjectRecordMenuPressed() const
{
    return m_optionsBar->isProjectMenuPressed();
}

// Tour -------------------------------------------------------------------------

const std::optional<int>& ContentView::mainOnboardingStepIndex() const
{
    return m_tour->stepIndex();
}

QList<MainOnboardingStep> ContentView::onboardingSteps() const
{
    return m_tour->steps();
}

std::optional<MainOnboardingStep> ContentView::currentMainOnboardingStep() const
{
    return m_tour->currentStep();
}

void ContentView::scheduleMainOnboardingIfNeeded()
{
    m_tour->scheduleIfNeeded();
}

void ContentView::restartMainOnboarding()
{
    m_env.settings.setHasSeenMainOnboarding(false);
    setShowHistory(false);
    dismissAllPresentations();
    if (!m_windows->isPermissionsShown())
        m_tour->start();
}

void ContentView::finishMainOnboarding()
{
    m_tour->finish();
}

void ContentView::showPreviousOnboardingStep()
{
    m_tour->showPreviousStep();
}

void ContentView::showNextOnboardingStep()
{
    m_tour->showNextStep();
}

std::optional<QRectF> ContentView::anchorRect(MainOnboardingTarget target) const
{
    return m_tour->anchorRect(target);
}

void ContentView::refreshOnboardingOverlay()
{
    m_tour->refreshOverlay();
}

} // namespace qrv

#include "moc_ContentView.cpp"
