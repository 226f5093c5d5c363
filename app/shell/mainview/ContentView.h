// SPDX-License-Identifier: MIT
#pragma once

#include "history/ui/RecordingDownload.h"
#include "shell/mainview/MainOnboarding.h"
#include "shell/mainview/MainOnboardingTour.h"
#include "shell/mainview/MainViewEnvironment.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QFrame;

namespace qrv {

class CurrentResultActions;
class HistoryPopup;
class HotkeyWarningRow;
class MainHeader;
class MainOnboardingOverlay;
class OpenedUtilityWindows;
class OptionsBar;
class StateArea;
class TranscriptionHistoryView;

// The main window shown in the tray popup: header, hotkey warning row, state
// area and options bar, with the history popup, the delete confirmation of
// the shown result, and the spotlight tour that walks a new user through the
// controls. The popup makes it once and keeps it for the life of the app.
//
// The regions are built from the narrow parts they read (settings,
// coordinator, history store, ...) and only emit what the user asked for;
// this view connects those requests to the app.
class ContentView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContentView)
public:
    static constexpr int kMinimumWidth = 420;
    static constexpr int kMaximumWidth = 620;
    static constexpr std::chrono::milliseconds kOnboardingDelay = MainOnboardingTour::kDelay;

    explicit ContentView(MainViewEnvironment environment, QWidget* parent = nullptr);
    ~ContentView() override;

    MainViewEnvironment& environment() { return m_env; }

    // View state.
    bool showHelp() const;
    bool showPermissionsOnboarding() const;
    bool showHistory() const { return m_showHistory; }
    bool showOpenAIKeyHelp() const;
    bool isRetryingCurrentResult() const;
    bool isImprovingCurrentResult() const;
    bool isResultCardBusy() const;
    const std::optional<QUuid>& pendingDeleteCurrentResultID() const;
    bool isProjectRecordMenuPressed() const;
    const std::optional<int>& mainOnboardingStepIndex() const;
    bool isUpdateAvailable() const { return m_isUpdateAvailable; }

    // The engine's availability message without refreshing the model states.
    std::optional<QString> engineMessage() const;
    bool supportsLocalModels() const;

    // Appearance and disappearance (also run by show and hide events).
    void handleAppear();
    void handleDisappear();

    // Windows opened from the main window.
    void openPermissionsOnboardingWindow();
    void finishPermissionsOnboarding();
    void openHelpWindow();
    void closeHelpWindow();
    void openOpenAIKeyHelp();
    void closeOpenAIKeyHelp();
    void dismissAllPresentations();

    // The tour.
    QList<MainOnboardingStep> onboardingSteps() const;
    std::optional<MainOnboardingStep> currentMainOnboardingStep() const;
    void scheduleMainOnboardingIfNeeded();
    void restartMainOnboarding();
    void finishMainOnboarding();
    void showPreviousOnboardingStep();
    void showNextOnboardingStep();
    std::optional<QRectF> anchorRect(MainOnboardingTarget target) const;

    // The result card's actions.
    void retryCurrentResult(const TranscriptionHistoryItem& item);
    void improveCurrentResult(const TranscriptionHistoryItem& item);
    void downloadCurrentResult(const TranscriptionHistoryItem& item);
    void reportCurrentResult(const TranscriptionHistoryItem& item);
    void requestDeleteCurrentResult(const QUuid& id);
    void confirmPendingDelete();
    void cancelPendingDelete();

    // The options bar's actions.
    void toggleRecordingFromWindow();
    void startProjectFileDictation();
    void setShowHistory(bool show);

    MainHeader* header() const { return m_header; }
    QWidget* warningRow() const;
    StateArea* stateArea() const { return m_stateArea; }
    OptionsBar* optionsBar() const { return m_optionsBar; }
    MainOnboardingOverlay* onboardingOverlay() const { return m_overlay; }
    TranscriptionHistoryView* historyView() const;

public slots:
    // What the app's navigation asks of the main window, and the update badge.
    void onRepeatMainOnboarding() { restartMainOnboarding(); }
    void onShowHelp() { openHelpWindow(); }
    void setUpdateAvailable(bool available);
    // Redraws every region from the observed state.
    void refresh();

signals:
    void showHistoryChanged(bool shown);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void connectChildren();
    void refreshOnboardingOverlay();
    void onStateChanged();
    void openHistoryPopup();
    // The dialogs over this view, in the form the history code takes them.
    ChooseSaveFile saveFileChooser();
    ShowFileError fileErrorShower();

    MainViewEnvironment m_env;
    bool m_showHistory = false;
    bool m_isUpdateAvailable = false;
    bool m_wasRecording = false;

    MainHeader* m_header;
    HotkeyWarningRow* m_warningRow;
    QFrame* m_warningDivider;
    StateArea* m_stateArea;
    OptionsBar* m_optionsBar;
    MainOnboardingOverlay* m_overlay;
    OpenedUtilityWindows* m_windows;
    CurrentResultActions* m_results;
    MainOnboardingTour* m_tour;
    HistoryPopup* m_historyPopup;
};

} // namespace qrv
