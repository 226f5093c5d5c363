// SPDX-License-Identifier: MIT
#include "permissions/PermissionsService.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "platform/AudioInputChoice.h"
#include "platform/InputCapabilities.h"
#include "platform/PlatformFactory.h"
#include "platform/SoundServerWatch.h"
#include "threads/BackgroundWork.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>

namespace qrv {

namespace {

MicrophoneAuthorization authorization(const CaptureOpenResult& result)
{
    switch (result.failure) {
    case CaptureOpenFailure::None:
        break;
    case CaptureOpenFailure::ServerUnreachable:
        return MicrophoneAuthorization::restricted;
    case CaptureOpenFailure::ServerNotAnswering:
        return MicrophoneAuthorization::serverNotAnswering;
    case CaptureOpenFailure::StreamRefused:
        return MicrophoneAuthorization::denied;
    case CaptureOpenFailure::NoMicrophone:
        return MicrophoneAuthorization::noMicrophone;
    case CaptureOpenFailure::DefaultInputIsMonitor:
        return MicrophoneAuthorization::defaultInputIsMonitor;
    case CaptureOpenFailure::ChosenMicrophoneMissing:
        return MicrophoneAuthorization::chosenMicrophoneMissing;
    }
    return result.stream ? MicrophoneAuthorization::authorized : MicrophoneAuthorization::denied;
}

MicrophoneReading probeMicrophone(const QString& chosenMicrophone)
{
    auto backend = PlatformFactory::createAudioSourceBackend();
    // The input a press would record, opened as the recorder opens it.
    AudioInputChoice choice;
    const CaptureOpenResult result = openChosenInput(*backend, chosenMicrophone, CaptureFormat{}, CaptureCallbacks{},
                                                     &choice);
    MicrophoneReading reading(authorization(result));
    reading.microphones = choice.microphones;
    if (reading.status == MicrophoneAuthorization::chosenMicrophoneMissing
        || (reading.status == MicrophoneAuthorization::authorized && choice.chosenNotConnected))
        reading.missingMicrophone = choice.chosenName;
    if (reading.status == MicrophoneAuthorization::authorized)
        reading.recordingMicrophone = choice.recordedName;
    return reading;
}

// The programs that show the desktop's settings for sound or keyboard, in
// the order they are tried.
QList<QStringList> settingsCommands(const QString& pane)
{
    if (pane == PermissionsService::kMicrophonePane)
        return {{QStringLiteral("gnome-control-center"), QStringLiteral("sound")},
                {QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio")},
                {QStringLiteral("pavucontrol"), QStringLiteral("--tab=4")}};
    if (pane == PermissionsService::kInputMonitoringPane)
        return {{QStringLiteral("gnome-control-center"), QStringLiteral("keyboard")},
                {QStringLiteral("systemsettings"), QStringLiteral("kcm_keyboard")}};
    return {};
}

bool hasDesktopSettings(const QString& pane)
{
    const QList<QStringList> candidates = settingsCommands(pane);
    return std::any_of(candidates.begin(), candidates.end(), [](const QStringList& command) {
        return !QStandardPaths::findExecutable(command.first()).isEmpty();
    });
}

// The desktop's own settings for sound or keyboard, when one is installed.
bool openDesktopSettings(const QString& pane)
{
    for (const QStringList& command : settingsCommands(pane)) {
        const QString program = QStandardPaths::findExecutable(command.first());
        if (!program.isEmpty() && QProcess::startDetached(program, command.mid(1)))
            return true;
    }
    return false;
}

} // namespace

PermissionProbes PermissionProbes::session()
{
    PermissionProbes probes{[] { return PlatformFactory::probeInputCapabilities(); }, probeMicrophone,
                            openDesktopSettings, hasDesktopSettings};
    // Opening a record stream waits on the sound server (seconds, when it
    // hangs); that wait never happens on the main thread.
    probes.microphoneProbeWaits = true;
    return probes;
}

PermissionsService::PermissionsService(PermissionProbes probes, Clock& clock, const AppSettings* settings,
                                       QObject* parent)
    : QObject(parent), m_probes(std::move(probes)), m_clock(clock)
{
    // The choice is followed before the first reading, so it already reads
    // the microphone a press would record.
    if (settings)
        follow(*settings);
    // The first reading is there when the service is: the launch reads it
    // before any hotkey can be pressed.
    readAll(true);
}

PermissionsService::~PermissionsService() = default;

void PermissionsService::followSoundServer(SoundServerWatch& watch)
{
    if (m_soundServer == &watch)
        return;
    if (m_soundServer)
        disconnect(m_soundServer, nullptr, this, nullptr);
    m_soundServer = &watch;
    connect(&watch, &SoundServerWatch::changed, this, &PermissionsService::refreshMicrophone);
}

bool PermissionsService::allPermissionsGranted() const
{
    return m_accessibility && m_inputMonitoring && m_microphone == MicrophoneAuthorization::authorized;
}

void PermissionsService::refresh()
{
    if (QThread::currentThread() != thread()) {
        QPointer<PermissionsService> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->refresh();
            },
            Qt::QueuedConnection);
        return;
    }
    readAll(false);
}

void PermissionsService::followMicrophoneChoice(const AppSettings& settings)
{
    if (m_settings == &settings)
        return;
    follow(settings);
    refreshMicrophone();
}

void PermissionsService::follow(const AppSettings& settings)
{
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = &settings;
    connect(&settings, &AppSettings::selectedMicrophoneUIDChanged, this, [this] { refreshMicrophone(); });
}

void PermissionsService::refreshMicrophone()
{
    if (!m_probes.microphoneAuthorization)
        return;
    if (m_probes.microphoneProbeWaits) {
        probeMicrophoneInBackground();
        return;
    }
    setMicrophone(m_probes.microphoneAuthorization(chosenMicrophone()));
}

QString PermissionsService::chosenMicrophone() const
{
    return m_settings ? m_settings->selectedMicrophoneUID().value_or(QString()) : QString();
}

void PermissionsService::readAll(bool waitForMicrophone)
{
    const InputCapabilities capabilities = readInputCapabilities();
    m_accessibility = capabilities.canInjectInput;
    emit accessibilityGrantedChanged(m_accessibility);
    m_inputMonitoring = capabilities.canObserveKeys;
    emit inputMonitoringGrantedChanged(m_inputMonitoring);
    if (m_probes.microphoneAuthorization && m_probes.microphoneProbeWaits && !waitForMicrophone) {
        // The last answer stands until the probe's comes.
        emit microphoneAuthorizationStatusChanged(m_microphone);
        probeMicrophoneInBackground();
    } else {
        const MicrophoneReading reading = m_probes.microphoneAuthorization
                                              ? m_probes.microphoneAuthorization(chosenMicrophone())
                                              : MicrophoneReading();
        m_microphone = reading.status;
        m_microphones = reading.microphones;
        m_missingMicrophone = reading.missingMicrophone;
        m_recordingMicrophone = reading.recordingMicrophone;
        emit microphoneAuthorizationStatusChanged(m_microphone);
    }
    noteChangeAfterRequest();
    if (!m_inputMonitoring && m_accessibility)
        scheduleInputMonitoringFollowUp();
}

void PermissionsService::probeMicrophoneInBackground()
{
    if (m_microphoneProbeRunning) {
        m_microphoneProbeAgain = true;
        return;
    }
    m_microphoneProbeRunning = true;
    background::runOnOwnThread(
        this, [probeOnce = m_probes.microphoneAuthorization, chosen = chosenMicrophone()] { return probeOnce(chosen); },
        [this](const MicrophoneReading& reading) {
            m_microphoneProbeRunning = false;
            setMicrophone(reading);
            if (std::exchange(m_microphoneProbeAgain, false))
                probeMicrophoneInBackground();
        });
}

void PermissionsService::setMicrophone(const MicrophoneReading& reading)
{
    m_microphone = reading.status;
    m_microphones = reading.microphones;
    m_missingMicrophone = reading.missingMicrophone;
    m_recordingMicrophone = reading.recordingMicrophone;
    emit microphoneAuthorizationStatusChanged(m_microphone);
    noteChangeAfterRequest();
}

InputCapabilities PermissionsService::readInputCapabilities()
{
    const InputCapabilities capabilities = m_probes.inputCapabilities ? m_probes.inputCapabilities()
                                                                      : InputCapabilities{};
    m_inputSession = capabilities.session;
    return capabilities;
}

void PermissionsService::scheduleInputMonitoringFollowUp()
{
    if (m_followUpScheduled)
        return;
    m_followUpScheduled = true;
    const int generation = ++m_followUpGeneration;
    const std::chrono::milliseconds delays[] = {std::chrono::milliseconds(350), std::chrono::milliseconds(800),
                                                std::chrono::milliseconds(1300), std::chrono::milliseconds(2000)};
    for (int number = 0; number < 4; ++number)
        m_clock.runAfter(delays[number], this, [this, generation, number] { followUpCheck(generation, number); });
}

void PermissionsService::followUpCheck(int generation, int number)
{
    if (generation != m_followUpGeneration)
        return;
    m_inputMonitoring = readInputCapabilities().canObserveKeys;
    emit inputMonitoringGrantedChanged(m_inputMonitoring);
    noteChangeAfterRequest();
    if (m_inputMonitoring || number == 3)
        m_followUpScheduled = false;
}

void PermissionsService::refreshAfterDelay()
{
    m_clock.runAfter(kDelayedRefresh, this, [this] { refresh(); });
}

void PermissionsService::startPermissionPolling(std::chrono::milliseconds duration)
{
    const int generation = ++m_pollingGeneration; // replaces a running poll
    m_pollingDeadline = m_clock.now().addMSecs(duration.count());
    m_clock.runAfter(kPollingInterval, this, [this, generation] { pollTick(generation); });
}

void PermissionsService::pollTick(int pollingGeneration)
{
    if (pollingGeneration != m_pollingGeneration || !m_pollingDeadline)
        return;
    refresh();
    if (allPermissionsGranted() || m_clock.now() >= *m_pollingDeadline) {
        stopPolling();
        return;
    }
    m_clock.runAfter(kPollingInterval, this, [this, pollingGeneration] { pollTick(pollingGeneration); });
}

void PermissionsService::stopPolling()
{
    ++m_pollingGeneration;
    m_pollingDeadline.reset();
    // The request's checks are over; later changes are not its doing.
    m_stateAtRequest.reset();
}

void PermissionsService::watchForChangeAfterRequest()
{
    // A request alone changes nothing on this desktop; the relaunch is only
    // worth it when a permission really changed after the user was asked.
    if (!m_stateAtRequest)
        m_stateAtRequest = current();
}

void PermissionsService::noteChangeAfterRequest()
{
    if (!m_stateAtRequest || *m_stateAtRequest == current())
        return;
    m_stateAtRequest.reset();
    auto settings = AppPaths::openSettings();
    settings->setValue(kRelaunchKey, true);
    settings->sync();
}

bool PermissionsService::shouldRelaunchAfterPermissionsChange()
{
    return AppPaths::openSettings()->value(kRelaunchKey, false).toBool();
}

void PermissionsService::requestAccessibilityPermission()
{
    watchForChangeAfterRequest();
    refresh();
    refreshAfterDelay();
    startPermissionPolling(kPollingDuration);
}

void PermissionsService::requestInputMonitoringPermission()
{
    watchForChangeAfterRequest();
    refresh();
    refreshAfterDelay();
    startPermissionPolling(kPollingDuration);
    openSystemSettingsURL(kInputMonitoringPane);
}

void PermissionsService::requestMicrophonePermission()
{
    if (m_microphone == MicrophoneAuthorization::authorized) {
        refresh();
        return;
    }
    watchForChangeAfterRequest();
    openSystemSettingsURL(kMicrophonePane);
    refresh();
    refreshAfterDelay();
    startPermissionPolling(kPollingDuration);
}

bool PermissionsService::canOpenSystemSettings(const QString& pane) const
{
    return m_probes.hasSettingsPane && m_probes.hasSettingsPane(pane);
}

void PermissionsService::openSystemSettingsURL(const QString& pane)
{
    if (pane.isEmpty())
        return;
    if (!m_probes.openSettingsPane || !m_probes.openSettingsPane(pane))
        emit settingsPaneUnavailable(pane);
}

} // namespace qrv

#include "moc_PermissionsService.cpp"
