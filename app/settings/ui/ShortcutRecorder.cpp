// SPDX-License-Identifier: MIT
#include "settings/ui/ShortcutRecorder.h"

#include "core/AppSettings.h"
#include "platform/KeyVocabulary.h"

#include <array>

namespace qrv {

namespace {

// The codes of the letter and digit keys, Space, Return (and the keypad's
// Enter) and Escape.
bool isTypingKeyCode(qint64 code)
{
    static const QSet<qint64> codes = [] {
        QSet<qint64> set;
        for (qint64 letter :
             {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 31, 32, 34, 35, 37, 38, 40, 45, 46})
            set.insert(letter);
        for (qint64 digit : {18, 19, 20, 21, 22, 23, 25, 26, 28, 29, 82, 83, 84, 85, 86, 87, 88, 89, 91, 92})
            set.insert(digit);
        set.insert(vk::kSpace);
        set.insert(vk::kReturn);
        set.insert(76); // keypad Enter
        set.insert(vk::kEscape);
        return set;
    }();
    return codes.contains(code);
}

// The side-specific keys a combination names, its own key included when it
// is such a key.
QSet<qint64> sideKeys(const KeyCombo& combo)
{
    QSet<qint64> keys;
    if (combo.modifierKeyCodes)
        keys = QSet<qint64>(combo.modifierKeyCodes->begin(), combo.modifierKeyCodes->end());
    if (vk::modifierFlagForKeyCode(combo.keyCode))
        keys.insert(combo.keyCode);
    return keys;
}

} // namespace

ShortcutRecorder::ShortcutRecorder(AppSettings& settings, QObject* parent) : QObject(parent), m_settings(settings) {}

ShortcutRecorder::~ShortcutRecorder()
{
    if (m_target)
        m_settings.setIsCapturingHotkey(false);
}

KeyCombo ShortcutRecorder::hotkey(const AppSettings& settings, ShortcutTarget target)
{
    switch (target) {
    case ShortcutTarget::voiceInput:
        return settings.toggleHotkey();
    case ShortcutTarget::projectFileMode:
        return settings.projectFileHotkey();
    case ShortcutTarget::clipboardInsertion:
        return settings.clipboardInsertionHotkey();
    }
    return {};
}

void ShortcutRecorder::setHotkey(AppSettings& settings, ShortcutTarget target, const KeyCombo& combo)
{
    switch (target) {
    case ShortcutTarget::voiceInput:
        settings.setToggleHotkey(combo);
        break;
    case ShortcutTarget::projectFileMode:
        settings.setProjectFileHotkey(combo);
        break;
    case ShortcutTarget::clipboardInsertion:
        settings.setClipboardInsertionHotkey(combo);
        break;
    }
}

bool ShortcutRecorder::sameKeys(const KeyCombo& a, const KeyCombo& b)
{
    const qint64 keyA = vk::modifierFlagForKeyCode(a.keyCode) ? -1 : a.keyCode;
    const qint64 keyB = vk::modifierFlagForKeyCode(b.keyCode) ? -1 : b.keyCode;
    return keyA == keyB && KeyCombo::normalizedModifiers(a.modifiers) == KeyCombo::normalizedModifiers(b.modifiers)
           && sideKeys(a) == sideKeys(b);
}

bool ShortcutRecorder::isBareTypingKey(const KeyCombo& combo)
{
    return KeyCombo::normalizedModifiers(combo.modifiers) == 0 && isTypingKeyCode(combo.keyCode);
}

void ShortcutRecorder::toggle(ShortcutTarget target)
{
    if (m_target == target)
        stop();
    else
        start(target);
}

void ShortcutRecorder::start(ShortcutTarget target)
{
    stop();
    m_pressedModifiers.clear();
    m_pendingChord.reset();
    m_keyPressedWithModifiers = false;
    m_settings.setIsCapturingHotkey(true);
    m_target = target;
    emit targetChanged(m_target);
}

void ShortcutRecorder::stop()
{
    m_pendingChord.reset();
    m_pressedModifiers.clear();
    m_keyPressedWithModifiers = false;
    if (!m_target)
        return;
    m_target.reset();
    m_settings.setIsCapturingHotkey(false);
    emit targetChanged(m_target);
}

void ShortcutRecorder::updatePressedModifiers(const KeyCombo::Event& event, std::optional<bool> keyDown)
{
    const std::optional<quint64> flag = vk::modifierFlagForKeyCode(event.keyCode);
    if (!flag)
        return;
    if (keyDown.value_or((event.modifierFlags & *flag) != 0))
        m_pressedModifiers.insert(event.keyCode);
    else
        m_pressedModifiers.remove(event.keyCode);
}

bool ShortcutRecorder::offer(const KeyCombo& combo)
{
    const ShortcutTarget target = *m_target;
    if (isBareTypingKey(combo)) {
        emit refused(Refusal::bareKey, combo, target);
        if (combo.keyCode == vk::kEscape) {
            stop();
            return true;
        }
        return false;
    }
    for (ShortcutTarget other : kShortcutTargets) {
        if (other != target && sameKeys(combo, hotkey(m_settings, other))) {
            emit refused(Refusal::takenByOtherHotkey, combo, other);
            return false;
        }
    }
    setHotkey(m_settings, target, combo);
    emit saved(target, combo);
    stop();
    return true;
}

bool ShortcutRecorder::handle(const KeyCombo::Event& event, std::optional<bool> modifierKeyDown)
{
    if (!m_target)
        return false;
    switch (event.type) {
    case KeyCombo::Event::Type::flagsChanged: {
        updatePressedModifiers(event, modifierKeyDown);
        if (m_keyPressedWithModifiers) {
            if (m_pressedModifiers.isEmpty())
                m_keyPressedWithModifiers = false;
            return true;
        }
        if (!m_pressedModifiers.isEmpty()) {
            if (const std::optional<KeyCombo> chord = KeyCombo::fromEvent(event, m_pressedModifiers)) {
                const qsizetype size = chord->modifierKeyCodes ? chord->modifierKeyCodes->size() : 0;
                const bool shrinks = m_pendingChord && m_pendingChord->modifierKeyCodes
                                     && size < m_pendingChord->modifierKeyCodes->size();
                if (!shrinks)
                    m_pendingChord = chord;
            }
        } else if (m_pendingChord) {
            const KeyCombo chord = *m_pendingChord;
            m_pendingChord.reset();
            offer(chord);
        }
        return true;
    }
    case KeyCombo::Event::Type::keyDown: {
        m_pendingChord.reset();
        m_keyPressedWithModifiers = !m_pressedModifiers.isEmpty();
        if (const std::optional<KeyCombo> combo = KeyCombo::fromEvent(event, std::nullopt))
            offer(*combo);
        return true;
    }
    case KeyCombo::Event::Type::keyUp:
    case KeyCombo::Event::Type::other:
        return true;
    }
    return true;
}

} // namespace qrv

#include "moc_ShortcutRecorder.cpp"
