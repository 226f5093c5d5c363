// SPDX-License-Identifier: MIT
#pragma once

#include "shell/mainview/MainOnboarding.h"
#include "widgets/DelayedWork.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <chrono>
#include <optional>

class QWidget;

namespace qrv {

class AppSettings;
class DictationCoordinator;
class MainOnboardingOverlay;
class OpenedUtilityWindows;

// The spotlight tour of the main window: which step shows, the widgets its
// steps point at, and the overlay that draws it over `host`. While a step is
// on screen the settings say so (isMainOnboardingActive) and the hotkeys are
// ignored. A step is hidden, not ended, while a utility window is open or a
// dictation records.
class MainOnboardingTour final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainOnboardingTour)
public:
    static constexpr std::chrono::milliseconds kDelay{450};

    MainOnboardingTour(AppSettings& settings, const DictationCoordinator& coordinator,
                       const OpenedUtilityWindows& windows, RunAfter runAfter, bool supportsLocalModels,
                       MainOnboardingOverlay* overlay, QWidget* host);

    const std::optional<int>& stepIndex() const { return m_stepIndex; }
    QList<MainOnboardingStep> steps() const;
    // The step on screen now (none while hidden or not running).
    std::optional<MainOnboardingStep> currentStep() const;

    // Starts the tour after kDelay when it was never finished, no tour runs,
    // the permissions window is closed, nothing records and the host is
    // shown; all of it is checked again when the delay has passed.
    void scheduleIfNeeded();
    void start() { setStepIndex(0); }
    void finish();
    void showPreviousStep();
    void showNextStep();

    void registerAnchor(MainOnboardingTarget target, QWidget* widget);
    // Where the anchor of `target` is in the host (none while it is hidden).
    std::optional<QRectF> anchorRect(MainOnboardingTarget target) const;
    // Draws the current step, or clears the overlay.
    void refreshOverlay();

private:
    void setStepIndex(std::optional<int> index);

    AppSettings& m_settings;
    const DictationCoordinator& m_coordinator;
    const OpenedUtilityWindows& m_windows;
    RunAfter m_runAfter;
    bool m_supportsLocalModels;
    MainOnboardingOverlay* m_overlay;
    QWidget* m_host;
    std::optional<int> m_stepIndex;
    QHash<int, QPointer<QWidget>> m_anchors;
};

} // namespace qrv
