// SPDX-License-Identifier: MIT
#pragma once

#include "core/KeyCombo.h"

#include <QObject>
#include <QSet>

class QKeyEvent;

namespace qrv {

class ShortcutRecorder;

// The settings window's own key monitor while a hotkey is recorded: an
// application-wide event filter that hands every key event to the recorder
// in the stored vocabulary and keeps it from the window (no shortcut of the
// window fires, no field types it). It installs itself while the recorder
// records and removes itself when the recording ends.
//
// Modifier keys become flags-changed events whose flags follow the physical
// keys: a key's own bit is set while it is down, so the right and the left
// key are told apart and a release clears only what that key held. Bits of
// modifiers already down when the recording started come from the toolkit's
// modifier state.
//
// Main thread only.
class ShortcutKeyFilter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortcutKeyFilter)

public:
    ShortcutKeyFilter(ShortcutRecorder& recorder, QObject* parent = nullptr);
    ~ShortcutKeyFilter() override;

    // A toolkit key event in the stored vocabulary; nothing for an event of
    // a key the vocabulary does not know. `held` is the set of side-specific
    // modifier keys down, updated by the event.
    static std::optional<KeyCombo::Event> translate(const QKeyEvent& event, QSet<qint64>& held);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    ShortcutRecorder& m_recorder;
    QSet<qint64> m_held;
    bool m_installed = false;
};

} // namespace qrv
