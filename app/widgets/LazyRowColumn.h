// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QScrollArea;

namespace qrv {

// A column of rows for the content widget of a QScrollArea that builds the
// widget of a row only while the row lies in the scroll area's viewport (or
// within half a viewport of it, once the list has been scrolled) and deletes
// it once it has gone further. The
// column is as tall as all its rows, so the scroll bar and the layout around
// it behave as if every row were there; a list of 200,000 rows costs what
// the rows on screen cost.
//
// The rows' heights are known up front (a row of each kind is measured by
// the owner); each built row is placed at its row's top, as wide as the
// column and as tall as its row. The factory builds the widget of one row as
// a child of the column, with its state as of now; the column owns it.
//
// Main thread only. The scroll area outlives the column.
class LazyRowColumn final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LazyRowColumn)
public:
    using RowFactory = std::function<QWidget*(int index, QWidget* parent)>;

    // The column must be placed inside `scrollArea`'s content widget.
    explicit LazyRowColumn(QScrollArea& scrollArea, QWidget* parent = nullptr);

    // Replaces every row: one per height, `spacing` pixels apart. Rows built
    // for the old list are deleted.
    void setRows(std::vector<int> heights, int spacing, RowFactory factory);

    int rowCount() const { return int(m_heights.size()); }
    // The row's place in the column.
    QRect rowRect(int index) const;
    // The widgets built now, in row order.
    QList<QWidget*> builtRows() const;
    // The widget of the row, or null while it is out of view.
    QWidget* builtRow(int index) const;
    // Moves the scroll area as little as needed to show the row with
    // `margin` pixels around it (a row taller than the viewport is centred).
    void ensureRowVisible(int index, int margin);
    // Builds the rows now in view and drops the others (the column does it
    // on its own when it is scrolled or resized).
    void updateBuiltRows();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int totalHeight() const;
    // The first and last row that overlap the span of the column; last <
    // first when none does.
    std::pair<int, int> rowsBetween(int from, int to) const;
    void dropRow(QWidget* row);

    QScrollArea& m_scrollArea;
    // The viewport the column watches, kept to tell its events by address:
    // while the scroll area is destroyed its viewport still sends events, and
    // the half-destroyed area must not be asked for it.
    QWidget* const m_viewport;
    std::vector<int> m_heights;
    std::vector<int> m_tops; // the top of each row; one more entry: the column's height
    int m_spacing = 0;
    RowFactory m_factory;
    QMap<int, QPointer<QWidget>> m_built;
    bool m_scrolled = false; // from now on the rows around the viewport are built too
};

} // namespace qrv
