// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

namespace qrv {

class WindowDesktops;

// The main window: a frameless tool window of 494 x 300 under the tray
// icon that hosts the main view. Transient by default: it closes when it
// loses the focus or the user clicks outside it. While a dictation records
// it is "application defined" instead (only the app closes it) and can be
// raised above other windows on every desktop without taking the focus.
// Main thread only.
class TrayPopup final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayPopup)
public:
    static constexpr int kWidth = 494;
    static constexpr int kHeight = 300;

    enum class Behavior { applicationDefined = 0, transient = 1 };
    enum class Level { normal, status };

    // Takes `content` as its one child, filling the window. `desktops` puts
    // the window on every desktop at the status level (not null).
    TrayPopup(QWidget* content, std::unique_ptr<WindowDesktops> desktops);
    ~TrayPopup() override;

    QWidget* content() const { return m_content; }

    Behavior behavior() const { return m_behavior; }
    void setBehavior(Behavior behavior) { m_behavior = behavior; }
    Level level() const { return m_level; }
    // The status level keeps the window above others and on every desktop.
    void setLevel(Level level);

    bool isShown() const { return isVisible(); }
    // Shows the window hanging under `anchor` (the tray icon, in screen
    // coordinates; an empty rectangle puts it at the top right of the
    // primary screen). `activate` gives it the focus. A click on the anchor
    // does not count as a click outside: the icon's own click handler opens
    // and closes the window, and closing it here first would make that
    // click open it again.
    void showRelativeTo(const QRect& anchor, bool activate);
    // Brings a shown window to the front without activating it.
    void orderFrontRegardless();
    // The X window showing it now (0 while it has none); it changes when
    // the level changes.
    quint64 nativeWindowId() const;

    // Where the window goes for an anchor on the given screen area.
    static QPoint placement(const QRect& anchor, const QRect& screenArea, QSize size);

signals:
    void closedByUser();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Activation { activate, keepFocusElsewhere };

    void closeTransient();
    // Whether the next showing may take the focus, for a native window that
    // exists already as well as for one still to be made.
    void setShowWithoutActivating(Activation activation);
    // Activates the window now if it is on screen, else once it is; a
    // hiding or a showing without activation in between cancels that.
    void activateWhenOnScreen();

    QWidget* m_content;
    std::unique_ptr<WindowDesktops> m_desktops;
    QRect m_anchor;
    Behavior m_behavior = Behavior::transient;
    Level m_level = Level::normal;
    bool m_wasActive = false;
    bool m_activationPending = false;
};

} // namespace qrv
