// SPDX-License-Identifier: MIT
#include "shell/mainview/MainOnboardingTour.h"

#include "core/AppSettings.h"
#include "core/KeyDisplayName.h"
#include "dictation/DictationCoordinator.h"
#include "shell/mainview/MainOnboardingOverlay.h"
#include "shell/mainview/OpenedUtilityWindows.h"

#include <QLayout>
#include <QWidget>

namespace qrv {

MainOnboardingTour::MainOnboardingTour(AppSettings& settings, const DictationCoordinator& coordinator,
                                       const OpenedUtilityWindows& windows, RunAfter runAfter, bool supportsLocalModels,
                                       MainOnboardingOverlay* overlay, QWidget* host)
    : QObject(host), m_settings(settings), m_coordinator(coordinator), m_windows(windows),
      m_runAfter(std::move(runAfter)), m_supportsLocalModels(supportsLocalModels), m_overlay(overlay), m_host(host)
{
    connect(m_overlay, &MainOnboardingOverlay::backRequested, this, &MainOnboardingTour::showPreviousStep);
    connect(m_overlay, &MainOnboardingOverlay::nextRequested, this, &MainOnboardingTour::showNextStep);
    connect(m_overlay, &MainOnboardingOverlay::closeRequested, this, &MainOnboardingTour::finish);
}

QList<MainOnboardingStep> MainOnboardingTour::steps() const
{
    const InterfaceLanguage language = m_settings.interfaceLanguage();
    return mainOnboardingSteps(language, m_supportsLocalModels, keyDisplayName(m_settings.toggleHotkey(), language),
                               keyDisplayName(m_settings.projectFileHotkey(), language),
                               keyDisplayName(m_settings.clipboardInsertionHotkey(), language));
}

std::optional<MainOnboardingStep> MainOnboardingTour::currentStep() const
{
    if (!m_stepIndex || m_windows.isAnyShown() || m_coordinator.state().isRecording())
        return std::nullopt;
    const auto all = steps();
    if (*m_stepIndex < 0 || *m_stepIndex >= all.size())
        return std::nullopt;
    return all.at(*m_stepIndex);
}

void MainOnboardingTour::setStepIndex(std::optional<int> index)
{
    m_stepIndex = index;
    m_settings.setIsMainOnboardingActive(index.has_value());
    refreshOverlay();
}

void MainOnboardingTour::scheduleIfNeeded()
{
    // Checked again when the delay has passed: a window closed by then, or
    // showing a recording, gets no tour (it would silence the hotkeys).
    auto allowed = [this] {
        return !m_stepIndex && !m_settings.hasSeenMainOnboarding() && !m_windows.isPermissionsShown()
               && !m_coordinator.state().isRecording() && m_host->isVisible();
    };
    if (!allowed())
        return;
    m_runAfter(kDelay, this, [this, allowed] {
        if (allowed())
            setStepIndex(0);
    });
}

void MainOnboardingTour::finish()
{
    m_settings.setHasSeenMainOnboarding(true);
    m_settings.setIsMainOnboardingActive(false);
    setStepIndex(std::nullopt);
}

void MainOnboardingTour::showPreviousStep()
{
    if (m_stepIndex && *m_stepIndex > 0)
        setStepIndex(*m_stepIndex - 1);
}

void MainOnboardingTour::showNextStep()
{
    if (!m_stepIndex)
        return;
    if (*m_stepIndex + 1 < steps().size())
        setStepIndex(*m_stepIndex + 1);
    else
        finish();
}

void MainOnboardingTour::registerAnchor(MainOnboardingTarget target, QWidget* widget)
{
    m_anchors.insert(static_cast<int>(target), widget);
}

std::optional<QRectF> MainOnboardingTour::anchorRect(MainOnboardingTarget target) const
{
    const QPointer<QWidget> widget = m_anchors.value(static_cast<int>(target));
    if (!widget || !widget->isVisibleTo(m_host))
        return std::nullopt;
    return QRectF(QRect(widget->mapTo(m_host, QPoint(0, 0)), widget->size()));
}

void MainOnboardingTour::refreshOverlay()
{
    const auto step = currentStep();
    if (!step) {
        m_overlay->clear();
        return;
    }
    if (m_host->layout())
        m_host->layout()->activate();
    m_overlay->setGeometry(m_host->rect());
    std::optional<QRectF> target;
    if (step->target)
        target = anchorRect(*step->target);
    m_overlay->showStep(*step, *m_stepIndex, static_cast<int>(steps().size()), target, m_settings.interfaceLanguage());
}

} // namespace qrv

#include "moc_MainOnboardingTour.cpp"
