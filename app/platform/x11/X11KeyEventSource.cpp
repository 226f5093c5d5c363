// SPDX-License-Identifier: MIT
#include "platform/x11/X11KeyEventSource.h"

#include <QLoggingCategory>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <utility>

Q_LOGGING_CATEGORY(lcKeys, "qrv.platform.keys")

namespace qrv {

namespace {

void scheduleWithTimer(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)
{
    QTimer::singleShot(delay, context, std::move(work));
}

} // namespace

X11KeyEventSource::X11KeyEventSource(QObject* parent) : X11KeyEventSource(scheduleWithTimer, parent) {}

X11KeyEventSource::X11KeyEventSource(Scheduler scheduler, QObject* parent)
    : QObject(parent), m_schedule(scheduler ? std::move(scheduler) : Scheduler(scheduleWithTimer))
{
    connect(&m_reader, &X11KeyEventReader::rawKeyPressed, this, &X11KeyEventSource::handleRawPress);
    connect(&m_reader, &X11KeyEventReader::grabbedPress, this, &X11KeyEventSource::handleGrabbedPress);
    // A release reaches us either raw or, while our grab still holds the
    // key, through the grab; whichever comes first counts.
    connect(&m_reader, &X11KeyEventReader::rawKeyReleased, this, &X11KeyEventSource::handleRelease);
    connect(&m_reader, &X11KeyEventReader::grabbedRelease, this, &X11KeyEventSource::handleRelease);
    connect(&m_reader, &X11KeyEventReader::keymapChanged, this, [this] {
        m_mapping.refresh();
        applyGrabs();
    });
}

X11KeyEventSource::~X11KeyEventSource()
{
    stop();
}

bool X11KeyEventSource::isRunning() const
{
    return m_reader.isOpen();
}

bool X11KeyEventSource::start(Handler handler)
{
    m_handler = std::move(handler);
    if (m_reader.isOpen())
        return true;

    if (!m_reader.open())
        return false;
    Display* display = m_reader.display();
    m_mapping.attach(display);
    m_grabs.attach(display, m_reader.root());
    m_mapping.refresh();
    applyGrabs();
    XSync(display, False);
    m_reader.startReading();
    return true;
}

void X11KeyEventSource::stop()
{
    if (!m_reader.isOpen())
        return;
    // A press still waiting for its answer goes on to the focused window.
    m_openHold = 0;
    m_grabs.release();
    m_mapping.attach(nullptr);
    m_reader.close();
    m_heldKeycodes.clear();
    m_swallowedKeycodes.clear();
    m_observedGrabbedPresses.clear();
}

void X11KeyEventSource::setSwallowableKeys(const QList<SwallowableKey>& keys)
{
    if (keys == m_swallowableKeys)
        return;
    m_swallowableKeys = keys;
    applyGrabs();
}

void X11KeyEventSource::setKeyboardSwallowable(bool on)
{
    if (on == m_keyboardSwallowable)
        return;
    m_keyboardSwallowable = on;
    applyGrabs();
}

void X11KeyEventSource::applyGrabs()
{
    if (!m_reader.isOpen())
        return;
    m_grabs.apply(m_swallowableKeys, m_keyboardSwallowable);
    // The round trips of grabbing may have read events into Xlib's queue,
    // where the socket notifier no longer sees them: read them on the next turn.
    QMetaObject::invokeMethod(&m_reader, &X11KeyEventReader::readEvents, Qt::QueuedConnection);
}

void X11KeyEventSource::handleRawPress(int keycode)
{
    // A press that a grab of ours catches is decided when the grab
    // delivers it.
    if (m_grabs.pressComesThroughGrab(keycode, m_mapping.heldCoreModifiers(m_heldKeycodes)))
        return;
    const bool repeat = m_heldKeycodes.contains(keycode);
    m_heldKeycodes.insert(keycode);
    if (m_grabs.isGrabbed(keycode))
        m_observedGrabbedPresses.insert(keycode);
    emitKey(keycode, true, repeat, false, nullptr);
}

void X11KeyEventSource::allowEvents(int mode, unsigned long time)
{
    Display* display = m_reader.display();
    if (!display)
        return;
    XAllowEvents(display, mode, time);
    XFlush(display);
}

void X11KeyEventSource::handleGrabbedPress(int keycode, unsigned long time, unsigned int coreState)
{
    // Its raw press was handed on as observed already (the modifiers seen
    // did not foretell this grab): the answer was given, the key passes on.
    if (m_observedGrabbedPresses.contains(keycode)) {
        allowEvents(ReplayKeyboard, time);
        return;
    }
    const bool repeat = m_heldKeycodes.contains(keycode);
    m_heldKeycodes.insert(keycode);
    if (m_deciding) {
        // The handler is still busy with an earlier press (which went on at
        // its deadline): this one cannot wait for it either.
        allowEvents(ReplayKeyboard, time);
        m_observedGrabbedPresses.insert(keycode);
        emitKey(keycode, true, repeat, false, nullptr, coreState);
        return;
    }

    // The keyboard stays frozen until the answer: a press left unanswered
    // for too long goes on to the focused window, and a later answer can no
    // longer take it back.
    const quint64 hold = ++m_lastHold;
    m_openHold = hold;
    m_schedule(kAnswerDeadline, this, [this, hold, time] {
        if (m_openHold != hold)
            return;
        m_openHold = 0;
        qCInfo(lcKeys) << "a held key press got no answer in time and went on to the focused window";
        allowEvents(ReplayKeyboard, time);
    });
    bool swallow = false;
    m_deciding = true;
    emitKey(keycode, true, repeat, true, &swallow, coreState);
    m_deciding = false;
    // The press was taken already; its repeats stay with us too, so the
    // focused application never sees a stray repeat of it.
    if (repeat && m_swallowedKeycodes.contains(keycode))
        swallow = true;
    if (m_openHold != hold)
        return;
    m_openHold = 0;
    if (swallow)
        m_swallowedKeycodes.insert(keycode);
    allowEvents(swallow ? AsyncKeyboard : ReplayKeyboard, time);
}

void X11KeyEventSource::handleRelease(int keycode)
{
    if (!m_heldKeycodes.remove(keycode))
        return;
    m_swallowedKeycodes.remove(keycode);
    m_observedGrabbedPresses.remove(keycode);
    emitKey(keycode, false, false, false, nullptr);
}

void X11KeyEventSource::emitKey(int keycode, bool press, bool isRepeat, bool swallowable, bool* swallow,
                                std::optional<unsigned int> coreState)
{
    if (!m_handler)
        return;
    KeyEvent key;
    key.keyCode = m_mapping.storedKeyCode(keycode);
    key.nativeKeyCode = static_cast<std::uint32_t>(keycode);
    key.isAutoRepeat = isRepeat;
    key.flags = currentFlags();
    key.hold = swallowable ? KeyHold::heldForAnswer : KeyHold::observedOnly;
    if (X11KeyMapping::isModifierKey(key.keyCode)) {
        if (isRepeat)
            return;
        key.type = KeyEventType::FlagsChanged;
    } else {
        key.type = press ? KeyEventType::KeyDown : KeyEventType::KeyUp;
        if (press)
            key.text = typedText(keycode, coreState);
    }
    // A copy: the handler may stop or replace the source meanwhile.
    const Handler handler = m_handler;
    const bool handled = handler(key);
    if (swallow)
        *swallow = swallowable && handled;
}

std::uint64_t X11KeyEventSource::currentFlags() const
{
    std::uint64_t flags = 0;
    for (int keycode : m_heldKeycodes) {
        if (const std::optional<std::int64_t> code = m_mapping.cachedKeyCode(keycode))
            flags |= X11KeyMapping::modifierBitOf(*code);
    }
    if (Display* display = m_reader.display()) {
        XkbStateRec state;
        if (XkbGetState(display, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask))
            flags |= X11KeyMapping::kCapsLock;
    }
    return flags;
}

QString X11KeyEventSource::typedText(int keycode, std::optional<unsigned int> coreState)
{
    Display* display = m_reader.display();
    if (!m_mapping.hasText() || !display)
        return {};
    // A grabbed press carries the modifiers and the group it was typed in.
    // Otherwise the server's state now stands in for it: the same unless
    // the layout or a modifier changed since the press.
    if (!coreState || !m_reader.grabbedStateHasGroup()) {
        XkbStateRec state;
        if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
            return {};
        coreState = XkbBuildCoreState(state.mods, state.group);
    }
    return m_mapping.text(keycode, *coreState);
}

} // namespace qrv

#include "moc_X11KeyEventSource.cpp"
