// SPDX-License-Identifier: MIT
#pragma once

#include "core/KeyCombo.h"

#include <QObject>
#include <QSet>

#include <array>
#include <optional>

namespace qrv {

class AppSettings;

// The three global hotkeys, in the order of their rows.
enum class ShortcutTarget { voiceInput, projectFileMode, clipboardInsertion };
inline constexpr std::array kShortcutTargets{ShortcutTarget::voiceInput, ShortcutTarget::projectFileMode,
                                             ShortcutTarget::clipboardInsertion};

// Records one global hotkey from key events in the stored vocabulary.
//
// While it records, AppSettings::isCapturingHotkey is true: the global
// hotkey monitor then acts on no hotkey and releases its key grabs, so a
// combination that already is a hotkey reaches the recorder too.
//
// A key press ends the recording with the key and the modifiers held. A
// chord of modifier keys alone (left and right told apart) is kept while it
// grows and saved when its last key goes up; a chord that shrinks while its
// keys are released never replaces the larger one.
//
// Refused, with the recording going on: a bare letter, digit, Space or
// Return (they would stop working for typing), and a combination that is
// already one of the other two hotkeys. A bare Escape is refused and ends
// the recording, so Escape still reads as "never mind". Caps Lock alone is
// ignored.
//
// Main thread only.
class ShortcutRecorder final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortcutRecorder)

public:
    enum class Refusal { bareKey, takenByOtherHotkey };

    explicit ShortcutRecorder(AppSettings& settings, QObject* parent = nullptr);
    // Ends a running recording (nothing is saved).
    ~ShortcutRecorder() override;

    std::optional<ShortcutTarget> target() const { return m_target; }
    // The record button of a row: starts recording for `target`, ends the
    // recording when it already records for it (nothing saved), moves the
    // recording when it records for another row.
    void toggle(ShortcutTarget target);
    void start(ShortcutTarget target);
    // Ends the recording without saving; harmless when none runs.
    void stop();

    // One key event while recording; true when it was taken (every key event
    // is, while a recording runs). For a flags-changed event of a modifier
    // key, `modifierKeyDown` says whether that key went down or up when the
    // caller knows it; otherwise the event's flags decide, and then of two
    // keys of one modifier held together the one released first is taken
    // as still down until the other goes up.
    bool handle(const KeyCombo::Event& event, std::optional<bool> modifierKeyDown = std::nullopt);

    // The hotkey a target stores.
    static KeyCombo hotkey(const AppSettings& settings, ShortcutTarget target);
    static void setHotkey(AppSettings& settings, ShortcutTarget target, const KeyCombo& combo);
    // Whether two hotkeys are pressed alike (the display names aside; a
    // modifier key alone matches with or without its key listed).
    static bool sameKeys(const KeyCombo& a, const KeyCombo& b);
    // Whether a combination alone would swallow typing: a letter, digit,
    // Space, Return or Escape with no modifier.
    static bool isBareTypingKey(const KeyCombo& combo);

signals:
    // The target changed (a recording started, moved or ended).
    void targetChanged(std::optional<qrv::ShortcutTarget> target);
    // A combination was refused; `other` names the hotkey it already is.
    void refused(qrv::ShortcutRecorder::Refusal reason, const qrv::KeyCombo& combo, qrv::ShortcutTarget other);
    // A combination was saved into the target's hotkey.
    void saved(qrv::ShortcutTarget target, const qrv::KeyCombo& combo);

private:
    void updatePressedModifiers(const KeyCombo::Event& event, std::optional<bool> keyDown);
    // Saves `combo` unless it is refused; true when the recording is over.
    bool offer(const KeyCombo& combo);

    AppSettings& m_settings;
    std::optional<ShortcutTarget> m_target;
    QSet<qint64> m_pressedModifiers;
    std::optional<KeyCombo> m_pendingChord;
    // A key was pressed with the modifiers now held: letting them go records
    // nothing, whatever became of that key (a refused one keeps the recording
    // going, and its modifiers' release is no chord of their own).
    bool m_keyPressedWithModifiers = false;
};

} // namespace qrv
