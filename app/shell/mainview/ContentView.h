// SPDX-License-Identifier: MIT
#pragma once

#include "shell/mainview/MainOnboarding.h"
#include "shell/mainview/MainViewEnvironment.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QFrame;

namespace qrv {

class MainHeader;
class MainOnboardingOverlay;
class OptionsBar;
class StateArea;
class TranscriptionHistoryView;

// The main window shown in the tray popup: header, hotkey warning row, state
// area and options bar, with the history popup, the delete confirmation of
// the shown result, and the spotlight tour that walks a new user through the
// controls. The popup makes it once and keeps it for the life of the app.
class ContentView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContentView)
public:
    static constexpr int kMinimumWidth = 420;
    static constexpr int kMaximumWidth = 620;
    static constexpr std::chrono::milliseconds kOnboardingDelay{450};
    static inline const QString kHasSeenMainOnboardingKey = QStringLiteral("hasSeenMainOnboarding");
    static inline const QString kHasSeenPermissionsOnboardingKey = QStringLiteral("hasSeenPermissionsOnboarding");

    explicit ContentView(MainViewEnvironment environment, QWidget* parent = nullptr);
    ~ContentView() override;

    MainViewEnvironment& environment() { return m_env; }
    InterfaceLanguage language() const;
    QString text(const char* key) const;

    // View state.
    bool showHelp() const { return m_showHelp; }
    bool showPermissionsOnboarding() const { return m_showPermissionsOnboarding; }
    bool showHistory() const { return m_showHistory; }
    bool showOpenAIKeyHelp() const { return m_showOpenAIKeyHelp; }
    bool isRetryingCurrentResult() const { return m_isRetryingCurrentResult; }
    bool isImprovingCurrentResult() const { return m_isImprovingCurrentResult; }
    bool isResultCardBusy() const { return m_isRetryingCurrentResult || m_isImprovingCurrentResult; }
    const std::optional<QUuid>& pendingDeleteCurrentResultID() const { return m_pendingDeleteCurrentResultID; }
    bool isProjectRecordMenuPressed() const { return m_isProjectRecordMenuPressed; }
    const std::optional<int>& mainOnboardingStepIndex() const { return m_mainOnboardingStepIndex; }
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
    void registerAnchor(MainOnboardingTarget target, QWidget* widget);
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
    void setProjectRecordMenuPressed(bool pressed);
    void setShowHistory(bool show);
    void postNotification(const QString& name, const QString& object = {});

    MainHeader* header() const { return m_header; }
    QWidget* warningRow() const { return m_warningRow; }
    StateArea* stateArea() const { return m_stateArea; }
    OptionsBar* optionsBar() const { return m_optionsBar; }
    MainOnboardingOverlay* onboardingOverlay() const { return m_overlay; }
    TranscriptionHistoryView* historyView() const;

public slots:
    // Answers of the app's notifications and the update badge.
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
    void setMainOnboardingStepIndex(std::optional<int> index);
    void refreshOnboardingOverlay();
    void onStateChanged();
    bool readFlag(const QString& key) const;
    void writeFlag(const QString& key, bool value);
    void openHistoryPopup();
    void closeHistoryPopup();

    MainViewEnvironment m_env;
    bool m_showHelp = false;
    bool m_showPermissionsOnboarding = false;
    bool m_showHistory = false;
    bool m_showOpenAIKeyHelp = false;
    bool m_isRetryingCurrentResult = false;
    bool m_isImprovingCurrentResult = false;
    std::optional<QUuid> m_pendingDeleteCurrentResultID;
    bool m_isProjectRecordMenuPressed = false;
    std::optional<int> m_mainOnboardingStepIndex;
    bool m_isUpdateAvailable = false;
    bool m_wasRecording = false;
    std::shared_ptr<bool> m_lifetime = std::make_shared<bool>(true);

    MainHeader* m_header;
    QWidget* m_warningRow;
    QFrame* m_warningDivider;
    StateArea* m_stateArea;
    OptionsBar* m_optionsBar;
    MainOnboardingOverlay* m_overlay;
    QPointer<QFrame> m_historyPopup;
    QHash<int, QPointer<QWidget>> m_anchors;
};

} // namespace qrv
