// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace qrv {

class RowHighlight;

// The common ground of the panel's rows: a rounded fill in the accent colour
// while the pointer is over the row (or a stronger one while the row is the
// search's selection), indentation by nesting depth, and the row's path as
// tooltip. Hover and selection fills ease in and out with an ease-in-out over
// the duration the row is built with; a row built selected shows it at once.
// A press on a row is the row's own: it never moves the panel, as a press
// on the panel's empty background does.
class QuickInsertRowBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIndentPerLevel = 18;

    QuickInsertRowBase(int easeMilliseconds, QWidget* parent = nullptr);
    ~QuickInsertRowBase() override;
    // Eases to the selected look, or back.
    void setSelected(bool selected);
    bool isSelected() const;
    bool isHovered() const;
    const RowHighlight& highlight() const { return *m_highlight; }
    // For tests: to drive the fills with setCurrentTime.
    RowHighlight& highlight() { return *m_highlight; }

protected:
    void setSelectedImmediately(bool selected);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    qreal m_cornerRadius = 6;

private:
    RowHighlight* m_highlight;
};

} // namespace qrv
