// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <functional>

class QMenu;

namespace qrv {

// A transparent click area that opens a one-item menu at the press, its
// top-left corner on the area's top-left corner. It reports the press while
// the menu is open, and runs its action when the item is chosen.
class ProjectMenuClickArea final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectMenuClickArea)
public:
    ProjectMenuClickArea(QString title, std::function<void(bool)> onPressedChanged, std::function<void()> action,
                         QWidget* parent = nullptr);

    // Refreshed with the main window, so the next menu uses the latest ones.
    void update(QString title, std::function<void(bool)> onPressedChanged, std::function<void()> action);
    QString title() const { return m_title; }

signals:
    // The menu is about to run (tests answer it from here).
    void menuShown(QMenu* menu);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_title;
    std::function<void(bool)> m_onPressedChanged;
    std::function<void()> m_action;
};

} // namespace qrv
