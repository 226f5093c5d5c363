// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace qrv {

class ActiveWindowTracker;
class AppSettings;
class Clock;
class HotkeyActions;
class HotkeyManager;
class KeyEventSource;
class OpenAIKeyStorage;
class PermissionsService;

// What the hotkey monitor's control is built with.
struct HotkeyMonitorParts {
    HotkeyActions& actions;
    AppSettings& settings;
    PermissionsService& permissions;
    ActiveWindowTracker& windows;
    OpenAIKeyStorage& keyStorage;
    Clock& clock;
};

// When the global hotkey monitor watches the keyboard. It owns the key
// source and the monitor, both from begin() on. The monitor starts once the
// stored API key is known (the first hotkey after launch should not find the
// key still being read from the keyring, where it would be refused as
// missing), or kKeyringWaitLimit after begin() when the keyring has not
// answered by then (it may wait for a password prompt nobody sees): the
// local engine needs no key, and a cloud dictation started before the key
// is known gets the usual missing-key message. It runs
// only while both permissions are granted: synthetic input (here called
// accessibility) and the session's key events (input monitoring). When
// accessibility is granted and key events are not, the key-event permission
// is requested once, 0.8 s later, until accessibility is lost again.
//
// Main thread only; the actions, settings, permissions, windows, key storage
// and clock outlive it.
class HotkeyMonitorControl final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotkeyMonitorControl)
public:
    static constexpr std::chrono::milliseconds kInputMonitoringRequestDelay{800};
    static constexpr std::chrono::milliseconds kKeyringWaitLimit{3000};

    explicit HotkeyMonitorControl(HotkeyMonitorParts parts, QObject* parent = nullptr);
    ~HotkeyMonitorControl() override;

    // Starts following, once: the monitor over `source` starts on a later
    // turn once the key is settled, and the permission pair is followed from
    // a later turn on. `source` is the session's key events, or null where
    // the session gives none (then no monitor runs, and only the permissions
    // are followed).
    void begin(std::unique_ptr<KeyEventSource> source);

    // The monitor's keys to hold back follow the recording state (call it
    // when that changes).
    void refreshSwallowableKeys();

    // A new permission pair: stops or starts the monitor and schedules the
    // key-event permission request.
    void handlePermissionChange(bool accessibility, bool inputMonitoring);
    // Requests the key-event permission after `delay`, once until
    // accessibility is lost again.
    void scheduleInputMonitoringRequest(std::chrono::milliseconds delay);
    void requestInputMonitoringAccess();

    bool hasAutoRequestedInputMonitoring() const { return m_hasAutoRequestedInputMonitoring; }
    // Whether the monitor is watching the keyboard now.
    bool isWatching() const;
    // The monitor, or null where the session gives no key events.
    HotkeyManager* manager() const { return m_manager.get(); }

signals:
    // Both permissions are granted (the shell closes its permissions window).
    void permissionsGranted();

private:
    void startMonitor();
    void followPermissions();

    HotkeyActions& m_actions;
    AppSettings& m_settings;
    PermissionsService& m_permissions;
    ActiveWindowTracker& m_windows;
    OpenAIKeyStorage& m_keyStorage;
    Clock& m_clock;
    std::unique_ptr<KeyEventSource> m_source;
    std::unique_ptr<HotkeyManager> m_manager;
    // The keyring had its time: the monitor no longer waits for the key.
    bool m_keyringWaitOver = false;
    bool m_begun = false;
    std::optional<std::pair<bool, bool>> m_lastPermissionPair;
    bool m_hasAutoRequestedInputMonitoring = false;
};

} // namespace qrv
