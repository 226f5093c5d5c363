// SPDX-License-Identifier: MIT
#include "shell/mainview/ContentView.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/PermissionsService.h"
#include "history/TranscriptionHistoryStore.h"
#include "history/ui/SymbolIcon.h"
#include "history/ui/TranscriptionHistoryView.h"
#include "shell/mainview/MainHeader.h"
#include "shell/mainview/MainOnboardingOverlay.h"
#include "shell/mainview/OptionsBar.h"
#include "shell/mainview/PillButton.h"
#include "shell/mainview/StateArea.h"

#include <QEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QFrame>
#include <QSettings>
#include <QVBoxLayout>

namespace qrv {
namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(ViewColors::css(ViewColors::separator(parent))));
    return line;
}

// Closes the history popup's bookkeeping when the popup goes away, by any
// means (a click outside, the button, a recording).
class PopupHideWatcher final : public QObject {
public:
    PopupHideWatcher(QObject* popup, std::function<void()> onHide) : QObject(popup), m_onHide(std::move(onHide))
    {
        popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && m_onHide) {
            auto onHide = std::move(m_onHide);
            m_onHide = nullptr;
            onHide();
        }
        return false;
    }

private:
    std::function<void()> m_onHide;
};

} // namespace

ContentView::ContentView(MainViewEnvironment environment, QWidget* parent) : QWidget(parent), m_env(std::move(environment))
{
    setObjectName(QStringLiteral("contentView"));
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new MainHeader(*this, this);
    column->addWidget(m_header);
    column->addWidget(divider(this));
    m_warningRow = new HotkeyWarningRow(*this, this);
    column->addWidget(m_warningRow);
    m_warningDivider = divider(this);
    column->addWidget(m_warningDivider);
    m_stateArea = new StateArea(*this, this);
    column->addWidget(m_stateArea, 1);
    column->addWidget(divider(this));
    m_optionsBar = new OptionsBar(*this, this);
    column->addWidget(m_optionsBar);
    m_overlay = new MainOnboardingOverlay(this);

    DictationCoordinator& vm = m_env.viewModel;
    connect(&vm, &DictationCoordinator::stateChanged, this, [this] {
        onStateChanged();
        refresh();
    });
    for (auto signal : {&DictationCoordinator::errorMessageChanged, &DictationCoordinator::statusMessageChanged,
                        &DictationCoordinator::currentHistoryItemIDChanged, &DictationCoordinator::servicesChanged})
        connect(&vm, signal, this, &ContentView::refresh);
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

ContentView::~ContentView()
{
    *m_lifetime = false;
    if (m_historyPopup)
        delete m_historyPopup.data();
}

InterfaceLanguage ContentView::language() const
{
    return m_env.settings.interfaceLanguage();
}

QString ContentView::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), language());
}

std::optional<QString> ContentView::engineMessage() const
{
    return m_env.viewModel.engineAvailabilityMessage(m_env.settings.transcriptionEngine(), false);
}

bool ContentView::supportsLocalModels() const
{
    return m_env.hardwareProfile.supportsLocalModels();
}

void ContentView::refresh()
{
    m_header->refresh();
    const bool permissionsOk = !m_env.permissions || (m_env.permissions->isAccessibilityGranted() &&
                                                      m_env.permissions->isInputMonitoringGranted());
    static_cast<HotkeyWarningRow*>(m_warningRow)->refresh();
    m_warningRow->setVisible(!permissionsOk);
    m_warningDivider->setVisible(!permissionsOk);
    m_stateArea->refresh();
    m_optionsBar->refresh();
    refreshOnboardingOverlay();
}

void ContentView::setUpdateAvailable(bool available)
{
    m_isUpdateAvailable = available;
    m_header->refresh();
}

void ContentView::postNotification(const QString& name, const QString& object)
{
    if (m_env.postNotification)
        m_env.postNotification(name, object);
}

bool ContentView::readFlag(const QString& key) const
{
    return AppPaths::openSettings()->value(key, false).toBool();
}

void ContentView::writeFlag(const QString& key, bool value)
{
    auto settings = AppPaths::openSettings();
    settings->setValue(key, value);
    settings->sync();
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
        if (!m_env.permissions->allPermissionsGranted() && !readFlag(kHasSeenPermissionsOnboardingKey))
            openPermissionsOnboardingWindow();
    }
    // A tour that was on screen when the popup closed comes back at its
    // step; the hotkeys are suppressed again from this moment on. Not while
    // a dictation records: the hotkey that ends it must keep working.
    if (m_mainOnboardingStepIndex && !m_env.viewModel.state().isRecording())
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
        if (m_mainOnboardingStepIndex)
            m_env.settings.setIsMainOnboardingActive(false);
        setShowHistory(false);
        dismissAllPresentations();
        if (m_env.closeFeedbackWindow)
            m_env.closeFeedbackWindow();
    } else if (!recording && m_wasRecording && isVisible()) {
        if (m_mainOnboardingStepIndex)
            m_env.settings.setIsMainOnboardingActive(true);
        scheduleMainOnboardingIfNeeded();
        refreshOnboardingOverlay();
    }
    m_wasRecording = recording;
}

// Windows --------------------------------------------------------------------

void ContentView::openPermissionsOnboardingWindow()
{
    if (!m_env.presentUtilityWindow)
        return;
    m_showPermissionsOnboarding = true;
    refreshOnboardingOverlay();
    std::weak_ptr<bool> alive = m_lifetime;
    m_env.presentUtilityWindow(MainViewWindow::permissions, [this, alive] {
        if (alive.expired() || !m_showPermissionsOnboarding)
            return;
        m_showPermissionsOnboarding = false;
        scheduleMainOnboardingIfNeeded();
        refreshOnboardingOverlay();
    });
}

void ContentView::finishPermissionsOnboarding()
{
    writeFlag(kHasSeenPermissionsOnboardingKey, true);
    const bool wasShown = m_showPermissionsOnboarding;
    m_showPermissionsOnboarding = false;
    if (m_env.permissions)
        m_env.permissions->refresh();
    if (m_env.closeUtilityWindow)
        m_env.closeUtilityWindow(MainViewWindow::permissions);
    if (wasShown)
        scheduleMainOnboardingIfNeeded();
    refreshOnboardingOverlay();
}

void ContentView::openHelpWindow()
{
    if (!m_env.presentUtilityWindow)
        return;
    m_showHelp = true;
    refreshOnboardingOverlay();
    std::weak_ptr<bool> alive = m_lifetime;
    m_env.presentUtilityWindow(MainViewWindow::help, [this, alive] {
        if (alive.expired())
            return;
        m_showHelp = false;
        refreshOnboardingOverlay();
    });
}

void ContentView::closeHelpWindow()
{
    m_showHelp = false;
    if (m_env.closeUtilityWindow)
        m_env.closeUtilityWindow(MainViewWindow::help);
    refreshOnboardingOverlay();
}

void ContentView::openOpenAIKeyHelp()
{
    if (!m_env.presentUtilityWindow)
        return;
    m_showOpenAIKeyHelp = true;
    refreshOnboardingOverlay();
    std::weak_ptr<bool> alive = m_lifetime;
    m_env.presentUtilityWindow(MainViewWindow::openAIKeyHelp, [this, alive] {
        if (alive.expired())
            return;
        m_showOpenAIKeyHelp = false;
        refreshOnboardingOverlay();
    });
}

void ContentView::closeOpenAIKeyHelp()
{
    m_showOpenAIKeyHelp = false;
    if (m_env.closeUtilityWindow)
        m_env.closeUtilityWindow(MainViewWindow::openAIKeyHelp);
    refreshOnboardingOverlay();
}

void ContentView::dismissAllPresentations()
{
    const bool permissionsWasShown = m_showPermissionsOnboarding;
    m_showHelp = false;
    m_showPermissionsOnboarding = false;
    m_showOpenAIKeyHelp = false;
    if (m_env.closeUtilityWindow)
        for (const QString& id : {MainViewWindow::help, MainViewWindow::permissions, MainViewWindow::openAIKeyHelp,
                                  MainViewWindow::licenseAgreement, MainViewWindow::thirdPartyNotices})
            m_env.closeUtilityWindow(id);
    if (permissionsWasShown)
        scheduleMainOnboardingIfNeeded();
    refreshOnboardingOverlay();
}

// History popup ----------------------------------------------------------------

TranscriptionHistoryView* ContentView::historyView() const
{
    return m_historyPopup ? m_historyPopup->findChild<TranscriptionHistoryView*>() : nullptr;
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
        closeHistoryPopup();
    emit showHistoryChanged(show);
}

void ContentView::openHistoryPopup()
{
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("historyPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    HistoryViewActions actions;
    actions.copy = [this](const QString& text) { m_env.viewModel.copyResultToPasteboard(text); };
    actions.retry = m_env.retryTranscription;
    actions.improve = m_env.improveTranscription;
    actions.report = [this](const TranscriptionHistoryItem& item) {
        setShowHistory(false);
        if (m_env.openRecognitionFeedback)
            m_env.openRecognitionFeedback(item);
    };
    actions.showToast = m_env.showToast;
    actions.chooseSaveFile = m_env.chooseSaveFile;
    actions.showFileError = m_env.showFileError;
    actions.confirm = m_env.confirm;
    actions.runAfter = m_env.runAfter;
    auto* view = new TranscriptionHistoryView(m_env.historyStore, m_env.settings, std::move(actions), popup);
    layout->addWidget(view);
    m_historyPopup = popup;
    std::weak_ptr<bool> alive = m_lifetime;
    new PopupHideWatcher(popup, [this, alive] {
        if (alive.expired())
            return;
        if (m_showHistory) {
            m_showHistory = false;
            emit showHistoryChanged(false);
        }
    });
    // Above the history button, so its arrow edge faces the button.
    QWidget* button = m_optionsBar->historyButton();
    popup->adjustSize();
    const QPoint anchor = button->mapToGlobal(QPoint(0, 0));
    popup->move(anchor.x(), anchor.y() - popup->height() - 4);
    connect(view, &TranscriptionHistoryView::historyWidthChanged, popup, [popup] { popup->adjustSize(); });
    popup->show();
}

void ContentView::closeHistoryPopup()
{
    if (m_historyPopup)
        m_historyPopup->close();
    m_historyPopup = nullptr;
}

// Result card ------------------------------------------------------------------

void ContentView::retryCurrentResult(const TranscriptionHistoryItem& item)
{
    if (!item.hasAudioFile() || isResultCardBusy())
        return;
    m_isRetryingCurrentResult = true;
    refresh();
    if (!m_env.retryTranscription)
        return;
    std::weak_ptr<bool> alive = m_lifetime;
    m_env.retryTranscription(item, [this, alive] {
        if (alive.expired())
            return;
        m_isRetryingCurrentResult = false;
        refresh();
    });
}

void ContentView::improveCurrentResult(const TranscriptionHistoryItem& item)
{
    if (isResultCardBusy())
        return;
    if (item.text.trimmed().isEmpty() && item.rawText.trimmed().isEmpty())
        return;
    m_isImprovingCurrentResult = true;
    refresh();
    if (!m_env.improveTranscription)
        return;
    std::weak_ptr<bool> alive = m_lifetime;
    m_env.improveTranscription(item, [this, alive] {
        if (alive.expired())
            return;
        m_isImprovingCurrentResult = false;
        refresh();
    });
}

void ContentView::downloadCurrentResult(const TranscriptionHistoryItem& item)
{
    downloadAudioRecording(item, language(), m_env.chooseSaveFile ? m_env.chooseSaveFile : dialogSaveFileChooser(this),
                           m_env.showFileError ? m_env.showFileError : messageBoxFileError(this));
}

void ContentView::reportCurrentResult(const TranscriptionHistoryItem& item)
{
    if (m_env.openRecognitionFeedback)
        m_env.openRecognitionFeedback(item);
}

void ContentView::requestDeleteCurrentResult(const QUuid& id)
{
    m_pendingDeleteCurrentResultID = id;
    const PresentConfirmation present = m_env.confirm ? m_env.confirm : messageBoxConfirmation();
    std::weak_ptr<bool> alive = m_lifetime;
    present(this, deleteHistoryItemConfirmation(
                      language(),
                      [this, alive] {
                          if (!alive.expired())
                              confirmPendingDelete();
                      },
                      [this, alive] {
                          if (!alive.expired())
                              cancelPendingDelete();
                      }));
}

void ContentView::confirmPendingDelete()
{
    if (!m_pendingDeleteCurrentResultID)
        return;
    const QUuid id = *m_pendingDeleteCurrentResultID;
    const bool deleted = m_env.historyStore.deleteItem(id);
    if (m_env.viewModel.currentHistoryItemID() == id)
        m_env.viewModel.resetToIdle();
    if (!deleted && m_env.showToast)
        m_env.showToast(text("history_delete_failed").left(60));
    m_pendingDeleteCurrentResultID.reset();
}

void ContentView::cancelPendingDelete()
{
    m_pendingDeleteCurrentResultID.reset();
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

void ContentView::setProjectRecordMenuPressed(bool pressed)
{
    m_isProjectRecordMenuPressed = pressed;
    m_optionsBar->refresh();
}

// Tour -------------------------------------------------------------------------

QList<MainOnboardingStep> ContentView::onboardingSteps() const
{
    const AppSettings& s = m_env.settings;
    return mainOnboardingSteps(language(), supportsLocalModels(), s.toggleHotkey().displayName,
                               s.projectFileHotkey().displayName, s.clipboardInsertionHotkey().displayName);
}

std::optional<MainOnboardingStep> ContentView::currentMainOnboardingStep() const
{
    if (!m_mainOnboardingStepIndex || m_showPermissionsOnboarding || m_showHelp || m_showOpenAIKeyHelp ||
        m_env.viewModel.state().isRecording())
        return std::nullopt;
    const auto steps = onboardingSteps();
    if (*m_mainOnboardingStepIndex < 0 || *m_mainOnboardingStepIndex >= steps.size())
        return std::nullopt;
    return steps.at(*m_mainOnboardingStepIndex);
}

void ContentView::setMainOnboardingStepIndex(std::optional<int> index)
{
    m_mainOnboardingStepIndex = index;
    m_env.settings.setIsMainOnboardingActive(index.has_value());
    refreshOnboardingOverlay();
}

void ContentView::scheduleMainOnboardingIfNeeded()
{
    // Checked again when the delay has passed: a window closed by then, or
    // showing a recording, gets no tour (it would silence the hotkeys).
    auto allowed = [this] {
        return !m_mainOnboardingStepIndex && !readFlag(kHasSeenMainOnboardingKey) && !m_showPermissionsOnboarding &&
               !m_env.viewModel.state().isRecording() && isVisible();
    };
    if (!allowed())
        return;
    m_env.runAfter(kOnboardingDelay, this, [this, allowed] {
        if (allowed())
            setMainOnboardingStepIndex(0);
    });
}

void ContentView::restartMainOnboarding()
{
    writeFlag(kHasSeenMainOnboardingKey, false);
    setShowHistory(false);
    dismissAllPresentations();
    if (!m_showPermissionsOnboarding)
        setMainOnboardingStepIndex(0);
}

void ContentView::finishMainOnboarding()
{
    writeFlag(kHasSeenMainOnboardingKey, true);
    m_env.settings.setIsMainOnboardingActive(false);
    setMainOnboardingStepIndex(std::nullopt);
}

void ContentView::showPreviousOnboardingStep()
{
    if (m_mainOnboardingStepIndex && *m_mainOnboardingStepIndex > 0)
        setMainOnboardingStepIndex(*m_mainOnboardingStepIndex - 1);
}

void ContentView::showNextOnboardingStep()
{
    if (!m_mainOnboardingStepIndex)
        return;
    if (*m_mainOnboardingStepIndex + 1 < onboardingSteps().size())
        setMainOnboardingStepIndex(*m_mainOnboardingStepIndex + 1);
    else
        finishMainOnboarding();
}

void ContentView::registerAnchor(MainOnboardingTarget target, QWidget* widget)
{
    m_anchors.insert(static_cast<int>(target), widget);
}

std::optional<QRectF> ContentView::anchorRect(MainOnboardingTarget target) const
{
    const QPointer<QWidget> widget = m_anchors.value(static_cast<int>(target));
    if (!widget || !widget->isVisibleTo(this))
        return std::nullopt;
    return QRectF(QRect(widget->mapTo(this, QPoint(0, 0)), widget->size()));
}

void ContentView::refreshOnboardingOverlay()
{
    const auto step = currentMainOnboardingStep();
    if (!step) {
        m_overlay->clear();
        return;
    }
    if (layout())
        layout()->activate();
    m_overlay->setGeometry(rect());
    std::optional<QRectF> target;
    if (step->target)
        target = anchorRect(*step->target);
    m_overlay->showStep(*step, *m_mainOnboardingStepIndex, static_cast<int>(onboardingSteps().size()), target,
                        language(),
                        {[this] { showPreviousOnboardingStep(); }, [this] { showNextOnboardingStep(); },
                         [this] { finishMainOnboarding(); }});
}

} // namespace qrv
