// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaObject>
#include <QObject>

struct _XDisplay;
union _XEvent;

class QSocketNotifier;

namespace qrv {

// The key source's own Xlib connection, and the reading of its events.
//
// open() connects to the X server with XInput 2 and XKB, selects raw key
// presses and releases on the root window (which every client may read and
// which never take a key away from the focused application) and the XKB
// keymap notifications, asks for repeats that are presses only and for
// grabbed events that carry the layout group. Once reading, it reads the
// connection whenever the socket has data and before the event loop sleeps
// with events left in Xlib's queue, and reports each key event by a signal.
//
// Threading: the thread that calls open() and startReading() (the main
// thread); the signals are emitted on it, while the events are read, and
// a receiver may close() the connection from them.
class X11KeyEventReader final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(X11KeyEventReader)

public:
    explicit X11KeyEventReader(QObject* parent = nullptr);
    ~X11KeyEventReader() override;

    // Opens the connection; false, with the reason logged, when there is no
    // X server or it lacks XInput 2 or XKB.
    bool open();
    // Reads whatever arrives from now on; reads what is queued already.
    void startReading();
    // Closes the connection; nothing is read after.
    void close();

    bool isOpen() const { return m_display != nullptr; }
    // The connection, null while closed.
    _XDisplay* display() const { return m_display; }
    unsigned long root() const { return m_root; }
    // Whether grabbed presses report the layout group a key lookup uses.
    bool grabbedStateHasGroup() const { return m_grabbedStateHasGroup; }

    // Reads every event waiting on the connection or in Xlib's queue.
    void readEvents();

signals:
    // A key went down, as every client sees it.
    void rawKeyPressed(int keycode);
    // A key went up, as every client sees it.
    void rawKeyReleased(int keycode);
    // A press came through one of our grabs and holds the keyboard frozen;
    // `coreState` is its core event state (modifiers and layout group).
    void grabbedPress(int keycode, unsigned long time, unsigned int coreState);
    // A release came through one of our grabs.
    void grabbedRelease(int keycode);
    // The server's keyboard mapping changed.
    void keymapChanged();

private:
    void handleEvent(_XEvent& event);

    _XDisplay* m_display = nullptr;
    int m_xiOpcode = 0;
    int m_xkbEventBase = 0;
    unsigned long m_root = 0;
    bool m_grabbedStateHasGroup = false;
    QSocketNotifier* m_notifier = nullptr;
    QMetaObject::Connection m_beforeSleep;
};

} // namespace qrv
