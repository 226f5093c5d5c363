// SPDX-License-Identifier: MIT
#include "settings/ui/ShortcutKeyFilter.h"

#include "platform/KeyVocabulary.h"
#include "platform/NativeKeys.h"
#include "settings/ui/ShortcutRecorder.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace qrv {

namespace {

quint64 toolkitModifierFlags(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= vk::kShiftFlag;
    if (modifiers & Qt::ControlModifier)
        flags |= vk::kControlFlag;
    if (modifiers & Qt::AltModifier)
        flags |= vk::kOptionFlag;
    if (modifiers & Qt::MetaModifier)
        flags |= vk::kCommandFlag;
    return flags;
}

quint64 heldFlags(const QSet<qint64>& held)
{
    quint64 flags = 0;
    for (qint64 code : held)
        flags |= vk::modifierFlagForKeyCode(code).value_or(0);
    return flags;
}

} // namespace

ShortcutKeyFilter::ShortcutKeyFilter(ShortcutRecorder& recorder, QObject* parent)
    : QObject(parent), m_recorder(recorder)
{
    connect(&m_recorder, &ShortcutRecorder::targetChanged, this, &ShortcutKeyFilter::follow);
    follow();
}

ShortcutKeyFilter::~ShortcutKeyFilter()
{
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void ShortcutKeyFilter::follow()
{
    const bool wanted = m_recorder.target().has_value();
    if (wanted == m_installed || !QCoreApplication::instance())
        return;
    m_installed = wanted;
    m_held.clear();
    if (wanted)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

std::optional<KeyCombo::Event> ShortcutKeyFilter::translate(const QKeyEvent& event, QSet<qint64>& held)
{
    const bool press = event.type() == QEvent::KeyPress;
    if (!press && event.type() != QEvent::KeyRelease)
        return std::nullopt;
    const std::optional<qint64> code = nativekeys::keyCodeForNativeKey(event.nativeVirtualKey(),
                                                                       event.nativeScanCode());
    if (!code)
        return std::nullopt;
    KeyCombo::Event result;
    result.keyCode = *code;
    const quint64 toolkit = toolkitModifierFlags(event.modifiers());
    if (const std::optional<quint64> bit = vk::modifierFlagForKeyCode(*code)) {
        if (event.isAutoRepeat())
            return std::nullopt;
        if (press)
            held.insert(*code);
        else
            held.remove(*code);
        result.type = KeyCombo::Event::Type::flagsChanged;
        // The key's own bit comes from the keys held now; the toolkit's state
        // is the one from before this event.
        result.modifierFlags = heldFlags(held) | (toolkit & ~*bit);
        return result;
    }
    if (*code == vk::kCapsLock) {
        result.type = KeyCombo::Event::Type::flagsChanged;
        result.modifierFlags = heldFlags(held) | toolkit;
        return result;
    }
    result.type = press ? KeyCombo::Event::Type::keyDown : KeyCombo::Event::Type::keyUp;
    result.modifierFlags = heldFlags(held) | toolkit;
    result.charactersIgnoringModifiers = nativekeys::keyName(*code);
    return result;
}

bool ShortcutKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted, so no shortcut of the window takes the key.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // The event reaches the filter once per receiver on its way up; the
        // window's own delivery is the one to read.
        if (!watched->isWindowType())
            return true;
        if (const std::optional<KeyCombo::Event> key = translate(*static_cast<QKeyEvent*>(event), m_held)) {
            // A modifier key's own press or release is known here exactly.
            std::optional<bool> down;
            if (key->type == KeyCombo::Event::Type::flagsChanged && key->keyCode != vk::kCapsLock)
                down = event->type() == QEvent::KeyPress;
            m_recorder.handle(*key, down);
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace qrv

#include "moc_ShortcutKeyFilter.cpp"
