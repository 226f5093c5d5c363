// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AudioSourceBackend.h"
#include "platform/InputCapabilities.h"
#include "threads/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qrv {

class AppSettings;
class SoundServerWatch;

// The microphone's authorisation, numbered as the platform numbers it.
enum class MicrophoneAuthorization {
    notDetermined = 0,
    restricted = 1, // no sound server to record from
    denied = 2,     // the server refuses the record stream
    authorized = 3, // a record stream opens on the input the user chose
    // The sound server took the connection but did not answer in time (it
    // hangs); nothing is known of the input itself.
    serverNotAnswering = 4,
    noMicrophone = 5, // the server has no microphone (only outputs' monitors, or nothing)
    // The system default is chosen, and it is an output's monitor while a
    // microphone is there beside it.
    defaultInputIsMonitor = 6,
    // The chosen microphone is not connected, and the default input cannot
    // stand in for it.
    chosenMicrophoneMissing = 7,
};

// One reading of the microphone: whether a press could record, and what the
// user could choose from to make it so.
struct MicrophoneReading {
    MicrophoneReading(MicrophoneAuthorization status = MicrophoneAuthorization::notDetermined) : status(status) {}

    MicrophoneAuthorization status;
    // The microphones the sound server lists (none when it was not asked).
    std::vector<AudioInputSource> microphones;
    // The chosen microphone's name, when it is not connected (also while
    // the default input stands in for it).
    QString missingMicrophone;
    // The name people read of the microphone a press would record, when one
    // would (empty when it is not known).
    QString recordingMicrophone;
};

// How the permission monitor reads the session and opens settings.
struct PermissionProbes {
    // The real X display, sound server and desktop settings programs.
    static PermissionProbes session();

    std::function<InputCapabilities()> inputCapabilities;
    // Whether the input a recording for `chosenMicrophone` (the source the
    // user chose, "" for the system default) would open can be opened.
    std::function<MicrophoneReading(const QString& chosenMicrophone)> microphoneAuthorization;
    // Opens the desktop's settings for a pane (kMicrophonePane or
    // kInputMonitoringPane); false when none could be opened.
    std::function<bool(const QString& pane)> openSettingsPane;
    // Whether the desktop has settings for the pane: a program that
    // openSettingsPane would start is installed. Unset: none has.
    std::function<bool(const QString& pane)> hasSettingsPane{};
    // Whether the microphone probe may wait (on a sound server that hangs,
    // for seconds): it then runs off the main thread, and its answer is
    // published when it comes; until then the last one stands.
    bool microphoneProbeWaits = false;
};

// Watches the three things the app needs of the session: Accessibility
// (synthetic input can be sent), Input Monitoring (session-wide key events
// can be read) and the microphone (a record stream opens on the input a
// press would record, the user's choice decided as the recorder decides it:
// openChosenInput() in platform/AudioInputChoice.h). It re-reads them
// after requests at fixed delays and by polling, and the microphone
// whenever the sound server's sources or default input change (once it
// follows the app's watch of the server), and records
// that the app should be relaunched when a request led to a real change.
// State lives on the main thread; refresh() may be called from any thread.
class PermissionsService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionsService)
public:
    // The desktop's sound settings and its keyboard settings.
    static inline const QString kMicrophonePane = QStringLiteral("sound");
    static inline const QString kInputMonitoringPane = QStringLiteral("keyboard");
    static inline const QString kRelaunchKey = QStringLiteral("shouldRelaunchAfterPermissionsChange");

    static constexpr std::chrono::milliseconds kDelayedRefresh{800};
    static constexpr std::chrono::milliseconds kPollingInterval{1000};
    static constexpr std::chrono::seconds kPollingDuration{30};

    // With `settings`, the microphone is read for the user's choice from the
    // first reading on (followMicrophoneChoice()).
    PermissionsService(PermissionProbes probes, Clock& clock, const AppSettings* settings = nullptr,
                       QObject* parent = nullptr);
    ~PermissionsService() override;

    bool isAccessibilityGranted() const { return m_accessibility; }
    bool isInputMonitoringGranted() const { return m_inputMonitoring; }
    // The session the keyboard was last read through: why pasting or the
    // hotkeys are missing when they are.
    InputSession inputSession() const { return m_inputSession; }
    // Whether openSystemSettingsURL(pane) has a program to start.
    bool canOpenSystemSettings(const QString& pane) const;
    MicrophoneAuthorization microphoneAuthorizationStatus() const { return m_microphone; }
    // The microphones of the last reading, to choose from where the row says
    // what is missing.
    const std::vector<AudioInputSource>& microphones() const { return m_microphones; }
    // The chosen microphone's name while it is not connected, whether the
    // default input stands in for it (the microphone is then authorised) or
    // nothing does.
    QString missingMicrophone() const { return m_missingMicrophone; }
    // The name of the microphone a press would record while it may (the
    // chosen one, or the default input standing in); empty when not known.
    QString recordingMicrophone() const { return m_recordingMicrophone; }
    bool allPermissionsGranted() const;
    bool isInputMonitoringFollowUpScheduled() const { return m_followUpScheduled; }
    bool isPolling() const { return m_pollingDeadline.has_value(); }
    // Whether a microphone probe that may wait is still under way.
    bool isProbingMicrophone() const { return m_microphoneProbeRunning; }

    void refresh();
    // From now on the microphone is read for the input the user chose in
    // `settings` (without it, for the system default), and read again when
    // the choice changes. Main thread; `settings` may go first.
    void followMicrophoneChoice(const AppSettings& settings);
    // From now on the microphone is read again whenever the sound server's
    // sources, its default input or the server itself change: the app's one
    // watch of the server (made where the app is composed) tells. Main
    // thread; the watch may go first, and a later call replaces it.
    void followSoundServer(SoundServerWatch& watch);
    void refreshAfterDelay();
    void startPermissionPolling(std::chrono::milliseconds duration);
    void requestAccessibilityPermission();
    void requestInputMonitoringPermission();
    void requestMicrophonePermission();
    // Opens a settings pane; when the desktop has none, asks the app to show
    // its help on permissions instead (settingsPaneUnavailable).
    void openSystemSettingsURL(const QString& pane);

    static bool shouldRelaunchAfterPermissionsChange();

signals:
    // Every refresh publishes all three values, also when nothing changed.
    void accessibilityGrantedChanged(bool granted);
    void inputMonitoringGrantedChanged(bool granted);
    void microphoneAuthorizationStatusChanged(qrv::MicrophoneAuthorization status);
    void settingsPaneUnavailable(const QString& pane);

private:
    struct Snapshot {
        bool accessibility = false;
        bool inputMonitoring = false;
        MicrophoneAuthorization microphone = MicrophoneAuthorization::notDetermined;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    Snapshot current() const { return {m_accessibility, m_inputMonitoring, m_microphone}; }
    // What the session lets the app do with input now; notes the session
    // it was read through.
    InputCapabilities readInputCapabilities();
    void scheduleInputMonitoringFollowUp();
    void followUpCheck(int generation, int number);
    void pollTick(int pollingGeneration);
    void stopPolling();
    void watchForChangeAfterRequest();
    void noteChangeAfterRequest();
    // Reads the three; `waitForMicrophone` probes the microphone here even
    // when the probe may wait.
    void readAll(bool waitForMicrophone);
    // Runs a probe that may wait off the main thread; a refresh asked for
    // meanwhile runs one more when it is back.
    void probeMicrophoneInBackground();
    void setMicrophone(const MicrophoneReading& reading);
    // Reads the microphone again (the sound server changed).
    void refreshMicrophone();
    // From now on the choice in `settings` is the one read, again at each change.
    void follow(const AppSettings& settings);

    // The microphone the user chose, read on the main thread ("" when none
    // is followed or the system default is chosen).
    QString chosenMicrophone() const;

    PermissionProbes m_probes;
    Clock& m_clock;
    QPointer<const AppSettings> m_settings;
    bool m_accessibility = false;
    bool m_inputMonitoring = false;
    InputSession m_inputSession = InputSession::x11;
    MicrophoneAuthorization m_microphone = MicrophoneAuthorization::notDetermined;
    std::vector<AudioInputSource> m_microphones;
    QString m_missingMicrophone;
    QString m_recordingMicrophone;
    QPointer<SoundServerWatch> m_soundServer;
    bool m_microphoneProbeRunning = false;
    bool m_microphoneProbeAgain = false;
    bool m_followUpScheduled = false;
    int m_followUpGeneration = 0;
    int m_pollingGeneration = 0;
    std::optional<QDateTime> m_pollingDeadline;
    std::optional<Snapshot> m_stateAtRequest;
};

} // namespace qrv

Q_DECLARE_METATYPE(qrv::MicrophoneAuthorization)
