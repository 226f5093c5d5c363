// SPDX-License-Identifier: MIT
#pragma once

#include "core/HotkeyAppActivationMode.h"
#include "core/HotkeyAppRule.h"
#include "core/KeyCombo.h"
#include "platform/ApplicationWindow.h"
#include "platform/KeyEventSource.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace qrv {

class ActiveWindowTracker;
class AppSettings;
class HotkeyActions;
class PermissionsService;

// The global hotkey monitor: watches every key event of the session and
// recognises the toggle, project-file and clipboard insertion hotkeys and
// Escape. It knows nothing of dictation: it calls the HotkeyActions it is
// built with (the app's hotkey policy), and decides only whether an event is a hotkey press and whether
// hotkeys may act now (per-application rules, suppression, shortcut capture).
//
// An event the monitor acts on is swallowed when the key source can hold it
// back: the source holds back the keys the monitor names swallowable, which
// are the keys of key-combination hotkeys while started, Escape and the
// clipboard hotkey's key while a recording runs, and the whole keyboard
// while the quick-insert search takes typed keys; nothing while the settings
// window records a shortcut (AppSettings::isCapturingHotkey). A modifier key alone is
// never held back, so a modifier-only hotkey's events always reach the
// focused application too.
//
// Main thread only: the source calls the decision on the main thread, and
// the decision calls the main-thread callbacks synchronously.
class HotkeyManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotkeyManager)
public:
    static constexpr qint64 kEscapeKeyCode = 53;
    static constexpr qint64 kVKeyCode = 9;
    static constexpr quint64 kModifierMask = 0x1E0000;

    // `actions` outlives the monitor (or at least its watching).
    HotkeyManager(AppSettings& settings, PermissionsService& permissions, KeyEventSource& source,
                  ActiveWindowTracker& windows, HotkeyActions& actions, QObject* parent = nullptr);
    ~HotkeyManager() override;

    // Refreshes the permissions and, when both Accessibility and Input
    // Monitoring are granted, starts watching (again).
    void start();
    // Stops watching and clears the flags.
    void stop();
    bool isWatching() const { return m_watching; }

    // The app shell calls these when the coordinator's recording state or
    // the quick-insert search's wish for typed keys changes, so that the
    // keys that may have to be swallowed are held back for the decision.
    void refreshSwallowableKeys();
    void setProjectSearchTakesKeys(bool takesKeys);

    // The decision for one event: true when it was handled (and is to be
    // swallowed where the source can).
    bool handleEvent(const KeyEvent& event);

    // Whether hotkeys work in the application with this id.
    static bool isHotkeyAllowed(const std::optional<QString>& appId, HotkeyAppActivationMode mode,
                                const QList<HotkeyAppRule>& rules);

    static bool isModifierOnly(const KeyCombo& combo);
    // "Command+Shift+Option+Control" for the set bits, "<none>" for none.
    static QString modifierNames(quint64 flags);

    // The monitor's memory, readable for tests and diagnostics.
    bool isToggleRecording() const { return m_isToggleRecording; }
    bool isToggleHotkeyDown() const { return m_isToggleHotkeyDown; }
    bool isProjectFileHotkeyDown() const { return m_isProjectFileHotkeyDown; }
    const QSet<qint64>& pressedModifierKeyCodes() const { return m_pressedModifierKeyCodes; }

private:
    enum class ModifierMatch { NotItsBusiness, NoMatch, Match };

    void reset();
    void clearFlags();
    void updatePressedModifiers(const KeyEvent& event);
    bool frontmostAllowed(const std::optional<ApplicationWindow>& frontmost) const;
    ModifierMatch matchModifierOnly(const KeyCombo& combo, const KeyEvent& event) const;
    static bool matchKeyCombination(const KeyCombo& combo, const KeyEvent& event);
    bool matchClipboardHotkey(const KeyEvent& event) const;
    bool handleClipboardInsertion(const KeyEvent& event, const std::optional<ApplicationWindow>& frontmost);
    bool handleProjectFile(const KeyEvent& event, const std::optional<ApplicationWindow>& frontmost);
    bool handleToggle(const KeyEvent& event, const std::optional<ApplicationWindow>& frontmost);
    // Whether a press of the modifier-only toggle hotkey may still grow into
    // another hotkey (the project-file or clipboard hotkey holds the same
    // modifiers and more): then the toggle acts only at its release.
    bool toggleWaitsForRelease() const;
    void toggleRecording(const std::optional<ApplicationWindow>& frontmost);
    bool startRefused();
    bool recordingActive() const;
    // Whether `event` completes a press of the dictation or project hotkey
    // (its last key goes down); repeats are no new press.
    bool completesHotkeyPress(const KeyEvent& event) const;
    // One developer-log record for a hotkey press the per-application rules
    // refused, naming the application and the rule mode.
    void logRefusedPress(const KeyEvent& event, const std::optional<ApplicationWindow>& frontmost) const;
    void logDiagnostics(const QString& decision, const QString& reason, const KeyEvent& event,
                        const std::optional<ApplicationWindow>& frontmost);

    AppSettings& m_settings;
    PermissionsService& m_permissions;
    KeyEventSource& m_source;
    ActiveWindowTracker& m_windows;
    HotkeyActions& m_actions;

    bool m_watching = false;
    bool m_projectSearchTakesKeys = false;
    bool m_escapeTaken = false;
    bool m_isToggleRecording = false;
    bool m_isToggleHotkeyDown = false;
    bool m_isProjectFileHotkeyDown = false;
    // A press of the toggle hotkey that acts at its release, unless another
    // hotkey acted while it was held.
    bool m_isTogglePending = false;
    QSet<qint64> m_pressedModifierKeyCodes;
};

} // namespace qrv
