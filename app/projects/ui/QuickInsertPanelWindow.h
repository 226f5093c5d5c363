// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <QWidget>

class QSizeGrip;

namespace qrv {

// The floating window around the quick-insert panel's content. The window
// manager never gives it the keyboard focus (no input hint), keeps it above
// other windows as a utility window, and it shows without activating: the
// application the user dictates into stays focused. It has no frame of its
// own; the content's handle and the corner grip move and resize it. Every
// move and resize of the shown window is reported by frameChanged.
class QuickInsertPanelWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickInsertPanelWindow)
public:
    explicit QuickInsertPanelWindow(QWidget* parent = nullptr);

    // Replaces the content (the previous one is deleted).
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

signals:
    void frameChanged(const QRect& frame);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content = nullptr;
    QSizeGrip* m_grip = nullptr;
};

} // namespace qrv
