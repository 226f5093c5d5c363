// SPDX-License-Identifier: MIT
#include "shell/LaunchSequence.h"

#include "capture/AudioRecorder.h"
#include "core/AnalyticsService.h"
#include "core/AppSettings.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/DictationClock.h"
#include "dictation/DictationWiring.h"
#include "dictation/PermissionsService.h"
#include "shell/AppDelegate.h"
#include "shell/PanelController.h"

#include <QPointer>

namespace qrv {

void LaunchSequence::startAnalytics()
{
    AnalyticsService* analytics = m_delegate.analytics();
    if (!analytics)
        return;
    if (m_delegate.settings().analyticsEnabled()) {
        analytics->configureIfNeeded();
        if (analytics->isAnalyticsConfigured())
            analytics->setCollectionEnabled(true);
    } else if (analytics->isAnalyticsConfigured()) {
        analytics->setCollectionEnabled(false);
    }
    analytics->log(QStringLiteral("App.Launched"));
    if (m_delegate.settings().analyticsEnabled())
        analytics->logFirstLaunchIfNeeded();
}

void LaunchSequence::schedulePermissionCheck()
{
    if (!AppDelegate::isSetupDone())
        return;
    QPointer<AppDelegate> delegate(&m_delegate);
    m_delegate.clock().runAfter(kPermissionCheckDelay, &m_delegate, [this, delegate] {
        if (delegate)
            checkPermissionsAfterLaunch();
    });
}

void LaunchSequence::checkPermissionsAfterLaunch()
{
    if (!AppDelegate::isSetupDone())
        return;
    ++m_permissionChecksRun;
    PermissionsService& permissions = m_delegate.permissions();
    permissions.refresh();
    if (permissions.allPermissionsGranted()) {
        m_delegate.panels().dropPermissionsPanel();
        return;
    }
    if (permissions.isAccessibilityGranted()) {
        if (!permissions.isInputMonitoringGranted())
            m_delegate.scheduleInputMonitoringRequest(kInputMonitoringRequestDelay);
    } else {
        permissions.requestAccessibilityPermission();
    }
    if (permissions.microphoneAuthorizationStatus() == MicrophoneAuthorization::notDetermined)
        permissions.requestMicrophonePermission();
    else
        permissions.refresh();
    m_delegate.showPermissionsPanel();
}

void LaunchSequence::scheduleMicrophoneWarmUps()
{
    QPointer<AppDelegate> delegate(&m_delegate);
    for (const auto delay : {kFirstWarmUpDelay, kSecondWarmUpDelay}) {
        m_delegate.clock().runAfter(delay, &m_delegate, [this, delegate] {
            if (delegate)
                refreshPermissionsAndWarmUpMicrophone();
        });
    }
}

void LaunchSequence::refreshPermissionsAndWarmUpMicrophone()
{
    PermissionsService& permissions = m_delegate.permissions();
    permissions.refresh();
    if (permissions.microphoneAuthorizationStatus() != MicrophoneAuthorization::authorized)
        return;
    ++m_warmUpsStarted;
    // The recorder skips a warm-up while recording or already warm.
    m_delegate.wiring().recorder().warmUpInput(m_delegate.settings().selectedMicrophoneUID().value_or(QString()));
}

void LaunchSequence::scheduleWhatsNewCheck()
{
    QPointer<AppDelegate> delegate(&m_delegate);
    m_delegate.clock().runAfter(kWhatsNewDelay, &m_delegate, [this, delegate] {
        if (delegate)
            presentWhatsNewIfReady();
    });
}

void LaunchSequence::presentWhatsNewIfReady()
{
    if (!AppDelegate::isSetupDone() || !m_delegate.permissions().allPermissionsGranted() ||
        !m_delegate.coordinator().state().isIdle())
        return;
    // This version ships no what's-new content: there is nothing to present.
}

} // namespace qrv
