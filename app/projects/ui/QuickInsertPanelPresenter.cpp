// SPDX-License-Identifier: MIT
#include "projects/ui/QuickInsertPanelPresenter.h"

#include "platform/WindowDesktops.h"
#include "projects/ProjectProfileStore.h"
#include "projects/QuickInsertPanelPlacement.h"
#include "projects/ui/QuickInsertPanelView.h"
#include "projects/ui/QuickInsertPanelWindow.h"

#include <QGuiApplication>
#include <QScreen>

namespace qrv {

QuickInsertPanelPresenter::QuickInsertPanelPresenter(ProjectProfileStore& store, DesktopFileManager& fileManager,
                                                     WindowDesktops* desktops, QObject* parent)
    : QObject(parent), m_store(store), m_fileManager(fileManager), m_desktops(desktops)
{}

QuickInsertPanelPresenter::~QuickInsertPanelPresenter()
{
    // A closed window still waiting for its deferred deletion goes too: its
    // view refers to this presenter's search and expansion states.
    for (const QPointer<QuickInsertPanelWindow>& closed : std::as_const(m_closedWindows))
        delete closed.data();
    delete m_window.data();
}

bool QuickInsertPanelPresenter::hasActiveProject() const
{
    return m_store.activeProject().has_value();
}

QuickInsertPanelView* QuickInsertPanelPresenter::view() const
{
    return m_window ? qobject_cast<QuickInsertPanelView*>(m_window->content()) : nullptr;
}

void QuickInsertPanelPresenter::show(InterfaceLanguage language, SelectionHandler onSelect)
{
    if (!hasActiveProject()) {
        close();
        return;
    }
    const bool wasShowing = isShowing();
    if (!m_window) {
        m_window = new QuickInsertPanelWindow;
        connect(m_window, &QuickInsertPanelWindow::frameChanged, this, &QuickInsertPanelPresenter::frameChanged);
    }
    m_window->setContent(
        new QuickInsertPanelView(QuickInsertPanelView::Parts{m_store, m_search, m_expansion, m_fileManager}, language,
                                 std::move(onSelect)));
    // The window manager may place a new window where it likes when it maps
    // it: the frame is applied before and again after showing, and moves in
    // between are not taken for the user's.
    m_placing = true;
    const QRect frame = restoreFrame();
    if (m_desktops)
        m_desktops->showOnAllDesktops(quint64(m_window->winId()));
    m_window->show();
    m_window->raise();
    m_window->setGeometry(frame);
    m_placing = false;
    if (!wasShowing)
        emit showingChanged(true);
}

void QuickInsertPanelPresenter::close()
{
    const bool wasShowing = isShowing();
    if (m_window) {
        if (m_window->isVisible())
            frameChanged(m_window->geometry());
        m_window->hide();
        m_window->deleteLater();
        m_closedWindows.removeIf([](const QPointer<QuickInsertPanelWindow>& closed) { return closed.isNull(); });
        m_closedWindows.append(m_window);
        m_window = nullptr;
    }
    m_search.reset();
    if (wasShowing)
        emit showingChanged(false);
}

bool QuickInsertPanelPresenter::isShowing() const
{
    return m_window && m_window->isVisible();
}

bool QuickInsertPanelPresenter::handleSearchKeyDown(const KeyEvent& event)
{
    if (!isShowing() || !hasActiveProject())
        return false;
    return m_search.handleKeyDown(event);
}

bool QuickInsertPanelPresenter::handleEscape()
{
    if (!isShowing())
        return false;
    return m_search.handleEscape();
}

void QuickInsertPanelPresenter::frameChanged(const QRect& frame)
{
    // The panel's own move out of the main window's way (reported again
    // when the window manager applies it) is not a frame the user chose.
    if (m_placing || (m_movedClear && frame == *m_movedClear))
        return;
    m_movedClear.reset();
    m_rememberedFrame = frame;
    QuickInsertPanelPlacement::saveFrame(frame);
}

QRect QuickInsertPanelPresenter::restoreFrame()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return m_window->geometry();
    const QRect visible = screen->availableGeometry();
    std::optional<QRect> candidate = m_rememberedFrame;
    if (!candidate)
        candidate = QuickInsertPanelPlacement::loadFrame();
    const std::optional<QRect> other = m_keepClearOf ? m_keepClearOf() : std::nullopt;
    if (!candidate) {
        const QSize size = QuickInsertPanelPlacement::kDefaultSize;
        QRect frame(visible.x() + (visible.width() - size.width()) / 2,
                    visible.y() + (visible.height() - size.height()) / 2, size.width(), size.height());
        if (other)
            frame = placeClearOf(frame, *other, visible);
        m_window->setGeometry(frame);
        return frame;
    }
    // The user's frame is remembered as it is; only where the panel shows
    // this time keeps clear of the main window.
    const QRect clamped = QuickInsertPanelPlacement::clampedFrame(*candidate, visible);
    m_rememberedFrame = clamped;
    const QRect frame = other ? placeClearOf(clamped, *other, visible) : clamped;
    m_window->setGeometry(frame);
    return frame;
}

QRect QuickInsertPanelPresenter::placeClearOf(const QRect& frame, const QRect& other, const QRect& visible)
{
    const QRect clear = QuickInsertPanelPlacement::clearOf(frame, other, visible);
    if (clear != frame)
        m_movedClear = clear;
    return clear;
}

void QuickInsertPanelPresenter::keepClearOfOtherWindow()
{
    if (!isShowing() || !m_keepClearOf)
        return;
    const std::optional<QRect> other = m_keepClearOf();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!other || !screen)
        return;
    const QRect current = m_window->geometry();
    const QRect clear = placeClearOf(current, *other, screen->availableGeometry());
    if (clear != current)
        m_window->setGeometry(clear);
    m_window->raise();
}

} // namespace qrv

#include "moc_QuickInsertPanelPresenter.cpp"
