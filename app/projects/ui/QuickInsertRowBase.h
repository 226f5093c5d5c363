// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace qrv {

// The common ground of the panel's rows: a rounded hover fill in the accent
// colour (or a stronger fill while the row is selected), indentation by
// nesting depth, and the row's path as tooltip.
class QuickInsertRowBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIndentPerLevel = 18;

    explicit QuickInsertRowBase(QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    qreal m_cornerRadius = 6;

private:
    bool m_selected = false;
    bool m_hovered = false;
};

} // namespace qrv
