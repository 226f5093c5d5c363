// SPDX-License-Identifier: MIT
#include "dictation/HotkeyPolicy.h"

#include "dictation/QuickInsertPanel.h"

#include "capture/AudioRecorder.h"
#include "core/AppSettings.h"
#include "dictation/ContinueDictationPrompt.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/DictationShell.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

namespace qrv {

namespace {
// Runs `work` on a later turn of the main event loop unless `context` is gone
// (the hotkey actions never run inside the key handler).
void runSoon(QObject* context, std::function<void()> work)
{
    QTimer::singleShot(0, context, std::move(work));
}
} // namespace

HotkeyPolicy::HotkeyPolicy(DictationCoordinator& coordinator, ContinueDictationPrompt& continuePrompt,
                           AudioRecorder& recorder, AppSettings& settings, DictationShell& shell, QObject* parent)
    : QObject(parent), m_coordinator(coordinator), m_continuePrompt(continuePrompt), m_recorder(recorder),
      m_settings(settings), m_shell(shell)
{}

HotkeyPolicy::~HotkeyPolicy() = default;

void HotkeyPolicy::hotkeyRefused(const std::optional<ApplicationWindow>& frontmostApp)
{
    if (!m_shell.isSetupDone())
        return;
    if (const auto message = m_refusedNotices.noticeFor(frontmostApp, m_settings.interfaceLanguage()))
        runSoon(this, [this, message = *message] { m_coordinator.context().showToast(message); });
}

void HotkeyPolicy::startRecording(const std::optional<ApplicationWindow>& frontmostApp)
{
    runSoon(this, [this, frontmostApp] {
        if (!m_shell.isSetupDone())
            m_shell.showSetup();
        else
            m_coordinator.startRecordingFromHotkey(frontmostApp);
    });
}

void HotkeyPolicy::stopRecording()
{
    runSoon(this, [this] {
        if (!m_shell.isSetupDone())
            return;
        if (m_coordinator.state().isRecording())
            m_coordinator.stopRecording();
        else
            m_coordinator.cancelPendingStart();
    });
}

void HotkeyPolicy::projectFileHotkey(const std::optional<ApplicationWindow>& frontmostApp)
{
    runSoon(this, [this, frontmostApp] {
        if (!m_shell.isSetupDone())
            m_shell.showSetup();
        else
            m_coordinator.handleProjectFileHotkey(frontmostApp);
    });
}

bool HotkeyPolicy::isRecordingBlocked() const
{
    return !m_shell.isSetupDone();
}

void HotkeyPolicy::blockedRecordingHotkey()
{
    runSoon(this, [this] {
        if (!m_shell.isSetupDone())
            m_shell.showSetup();
        else
            m_shell.showMainWindowWithoutFocus();
    });
}

bool HotkeyPolicy::projectSearchKeyDown(const KeyEvent& event)
{
    // While the continue question is up or awaited, keys go to the application.
    if (m_continuePrompt.isOpen())
        return false;
    QuickInsertPanel* panel = m_coordinator.quickInsertPanel();
    if (!panel || !panel->handleSearchKeyDown(event))
        return false;
    if (m_coordinator.state().isRecording() && m_coordinator.isTemporaryProjectFileMode()) {
        // Typing in the search is activity: the silence watcher starts again.
        m_coordinator.setDidUseProjectSearchDuringRecording(true);
        m_recorder.markVoiceActivity(QDateTime::currentDateTimeUtc());
    }
    return true;
}

bool HotkeyPolicy::isRecordingActive() const
{
    return m_coordinator.state().isRecording();
}

void HotkeyPolicy::clipboardInsertionHotkey()
{
    runSoon(this, [this] {
        if (m_shell.isSetupDone() && m_coordinator.state().isRecording())
            m_coordinator.insertClipboardDuringRecording();
    });
}

bool HotkeyPolicy::areHotkeysSuppressed() const
{
    if (!m_shell.isSetupDone())
        return true;
    if (m_shell.isSetupWindowOpen())
        return true;
    return m_settings.isMainOnboardingActive();
}

bool HotkeyPolicy::escapePressed()
{
    // An open menu closes itself on Escape; nothing else happens.
    if (m_shell.isEscapeForAnOpenMenu())
        return false;
    if (m_continuePrompt.isOpen()) {
        m_continuePrompt.resolve(true); // Escape means: go on dictating
        if (m_coordinator.state().isRecording() && m_coordinator.isTemporaryProjectFileMode()) {
            m_coordinator.setDidUseProjectSearchDuringRecording(true);
            m_recorder.markVoiceActivity(QDateTime::currentDateTimeUtc());
        }
        return true;
    }
    if (m_shell.dismissCancelQuestion())
        return true;
    // The panel's search: a typed text is emptied first, then the search closes.
    if (QuickInsertPanel* panel = m_coordinator.quickInsertPanel();
        panel && panel->isShowing() && panel->handleEscape())
        return true;
    if (m_coordinator.state().isRecording()) {
        const bool confirm = m_coordinator.isTemporaryProjectFileMode()
                             && m_coordinator.didUseProjectSearchDuringRecording();
        runSoon(this, [this, confirm] {
            if (confirm)
                confirmCancelRecording();
            else
                m_coordinator.cancelRecording();
        });
        return true;
    }
    // A press taken that is not a recording yet is taken back, whether its
    // start waits for the sound server or it waits for the paste to end.
    if (m_coordinator.isStartingRecording() || m_coordinator.hasKeptPress()) {
        runSoon(this, [this] { m_coordinator.cancelPendingStart(); });
        return true;
    }
    return m_shell.hideAllWindows();
}

void HotkeyPolicy::confirmCancelRecording()
{
    if (!m_coordinator.state().isRecording())
        return;
    m_shell.askToCancelRecording([self = QPointer<HotkeyPolicy>(this)](CancelRecordingAnswer answer) {
        if (self && answer == CancelRecordingAnswer::cancelRecording && self->m_coordinator.state().isRecording())
            self->m_coordinator.cancelRecording();
    });
}

} // namespace qrv

#include "moc_HotkeyPolicy.cpp"
