// SPDX-License-Identifier: MIT
#include "dictation/HotkeyMonitorControl.h"

#include "core/OpenAIKeyStorage.h"
#include "dictation/HotkeyManager.h"
#include "permissions/PermissionsService.h"
#include "platform/KeyEventSource.h"
#include "threads/Clock.h"

#include <QLoggingCategory>
#include <QTimer>

namespace qrv {

namespace {
Q_LOGGING_CATEGORY(lcHotkeys, "qrv.dictation")
} // namespace

HotkeyMonitorControl::HotkeyMonitorControl(HotkeyMonitorParts parts, QObject* parent)
    : QObject(parent), m_actions(parts.actions), m_settings(parts.settings), m_permissions(parts.permissions),
      m_windows(parts.windows), m_keyStorage(parts.keyStorage), m_clock(parts.clock)
{}

// The monitor goes before its source.
HotkeyMonitorControl::~HotkeyMonitorControl()
{
    m_manager.reset();
}

void HotkeyMonitorControl::begin(std::unique_ptr<KeyEventSource> source)
{
    if (m_begun)
        return;
    m_begun = true;
    m_source = std::move(source);
    if (m_source) {
        m_manager = std::make_unique<HotkeyManager>(m_settings, m_permissions, *m_source, m_windows, m_actions);
        if (m_keyStorage.isSettled()) {
            QTimer::singleShot(0, this, [this] { startMonitor(); });
        } else {
            auto* once = new QObject(this);
            connect(
                &m_keyStorage, &OpenAIKeyStorage::settled, once,
                [this, once] {
                    once->deleteLater();
                    startMonitor();
                },
                Qt::QueuedConnection);
            m_clock.runAfter(kKeyringWaitLimit, this, [this] {
                if (m_keyStorage.isSettled())
                    return;
                qCInfo(lcHotkeys) << "the keyring has not answered; global hotkeys start without the stored key";
                m_keyringWaitOver = true;
                startMonitor();
            });
        }
    }
    connect(&m_permissions, &PermissionsService::accessibilityGrantedChanged, this,
            &HotkeyMonitorControl::followPermissions, Qt::QueuedConnection);
    connect(&m_permissions, &PermissionsService::inputMonitoringGrantedChanged, this,
            &HotkeyMonitorControl::followPermissions, Qt::QueuedConnection);
    QTimer::singleShot(0, this, [this] { followPermissions(); });
}

void HotkeyMonitorControl::followPermissions()
{
    const std::pair<bool, bool> pair{m_permissions.isAccessibilityGranted(), m_permissions.isInputMonitoringGranted()};
    if (m_lastPermissionPair == pair)
        return;
    m_lastPermissionPair = pair;
    handlePermissionChange(pair.first, pair.second);
}

void HotkeyMonitorControl::refreshSwallowableKeys()
{
    if (m_manager)
        m_manager->refreshSwallowableKeys();
}

void HotkeyMonitorControl::startMonitor()
{
    if (!m_manager || (!m_keyStorage.isSettled() && !m_keyringWaitOver))
        return;
    if (m_manager->isWatching())
        return; // already watching: nothing to re-enable
    m_manager->start();
    if (m_manager->isWatching())
        qCInfo(lcHotkeys) << "global hotkeys active";
    else
        qCInfo(lcHotkeys) << "global hotkeys inactive: key events of the session cannot be read";
}

bool HotkeyMonitorControl::isWatching() const
{
    return m_manager && m_manager->isWatching();
}

void HotkeyMonitorControl::handlePermissionChange(bool accessibility, bool inputMonitoring)
{
    qCInfo(lcHotkeys).nospace() << "permissions: synthetic input " << (accessibility ? "granted" : "missing")
                                << ", session key events " << (inputMonitoring ? "granted" : "missing");
    if (!accessibility) {
        m_hasAutoRequestedInputMonitoring = false;
        if (m_manager)
            m_manager->stop();
        return;
    }
    if (inputMonitoring) {
        emit permissionsGranted();
        if (m_manager)
            QTimer::singleShot(0, this, [this] { startMonitor(); });
        return;
    }
    scheduleInputMonitoringRequest(kInputMonitoringRequestDelay);
    if (m_manager)
        m_manager->stop();
}

void HotkeyMonitorControl::scheduleInputMonitoringRequest(std::chrono::milliseconds delay)
{
    if (m_hasAutoRequestedInputMonitoring)
        return;
    m_hasAutoRequestedInputMonitoring = true;
    m_clock.runAfter(delay, this, [this] { requestInputMonitoringAccess(); });
}

void HotkeyMonitorControl::requestInputMonitoringAccess()
{
    m_permissions.refresh();
    if (!m_permissions.isAccessibilityGranted() || m_permissions.isInputMonitoringGranted())
        return;
    m_permissions.requestInputMonitoringPermission();
}

} // namespace qrv

#include "moc_HotkeyMonitorControl.cpp"
