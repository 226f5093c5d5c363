// SPDX-License-Identifier: MIT
#include "shell/LaunchSequence.h"

#include "capture/AudioRecorder.h"
#include "core/AnalyticsService.h"
#include "core/AppSettings.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/HotkeyMonitorControl.h"
#include "permissions/PermissionsService.h"
#include "shell/SetupGate.h"
#include "shell/ShellWindows.h"
#include "threads/Clock.h"

namespace qrv {

LaunchSequence::LaunchSequence(LaunchSequenceParts parts, QObject* parent) : QObject(parent), m_parts(parts) {}

LaunchSequence::~LaunchSequence() = default;

void LaunchSequence::startAnalytics()
{
    AnalyticsService* analytics = m_parts.analytics;
    if (!analytics)
        return;
    if (m_parts.settings.analyticsEnabled()) {
        analytics->configureIfNeeded();
        if (analytics->isAnalyticsConfigured())
            analytics->setCollectionEnabled(true);
    } else if (analytics->isAnalyticsConfigured()) {
        analytics->setCollectionEnabled(false);
    }
    analytics->log(QStringLiteral("App.Launched"));
    if (m_parts.settings.analyticsEnabled())
        analytics->logFirstLaunchIfNeeded();
}

void LaunchSequence::schedulePermissionCheck()
{
    if (!m_parts.setupGate.isSetupDone())
        return;
    m_parts.clock.runAfter(kPermissionCheckDelay, this, [this] { checkPermissionsAfterLaunch(); });
}

void LaunchSequence::checkPermissionsAfterLaunch()
{
    if (!m_parts.setupGate.isSetupDone())
        return;
    ++m_permissionChecksRun;
    PermissionsService& permissions = m_parts.permissions;
    permissions.refresh();
    if (permissions.allPermissionsGranted()) {
        m_parts.windows.closePermissions();
        return;
    }
    if (permissions.isAccessibilityGranted()) {
        if (!permissions.isInputMonitoringGranted())
            m_parts.hotkeyMonitor.scheduleInputMonitoringRequest(HotkeyMonitorControl::kInputMonitoringRequestDelay);
    } else {
        permissions.requestAccessibilityPermission();
    }
    if (permissions.microphoneAuthorizationStatus() == MicrophoneAuthorization::notDetermined)
        permissions.requestMicrophonePermission();
    else
        permissions.refresh();
    m_parts.windows.showPermissions();
}

void LaunchSequence::scheduleMicrophoneWarmUps()
{
    for (const auto delay : {kFirstWarmUpDelay, kSecondWarmUpDelay})
        m_parts.clock.runAfter(delay, this, [this] { refreshPermissionsAndWarmUpMicrophone(); });
}

void LaunchSequence::refreshPermissionsAndWarmUpMicrophone()
{
    PermissionsService& permissions = m_parts.permissions;
    permissions.refresh();
    if (permissions.microphoneAuthorizationStatus() != MicrophoneAuthorization::authorized)
        return;
    ++m_warmUpsStarted;
    // The recorder skips a warm-up while recording or already warm.
    m_parts.recorder.warmUpInput(m_parts.settings.selectedMicrophoneUID().value_or(QString()));
}

void LaunchSequence::scheduleWhatsNewCheck()
{
    m_parts.clock.runAfter(kWhatsNewDelay, this, [this] { presentWhatsNewIfReady(); });
}

void LaunchSequence::presentWhatsNewIfReady()
{
    if (!m_parts.setupGate.isSetupDone() || !m_parts.permissions.allPermissionsGranted()
        || !m_parts.coordinator.state().isIdle())
        return;
    if (m_parts.presentWhatsNew)
        m_parts.presentWhatsNew();
}

} // namespace qrv

#include "moc_LaunchSequence.cpp"
