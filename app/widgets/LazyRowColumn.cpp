// SPDX-License-Identifier: MIT
#include "widgets/LazyRowColumn.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace qrv {

LazyRowColumn::LazyRowColumn(QScrollArea& scrollArea, QWidget* parent)
    : QWidget(parent), m_scrollArea(scrollArea), m_viewport(scrollArea.viewport())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Scrolling moves the content widget, not the column: the column hears of
    // it from the scroll bar, and of a taller or shorter viewport from it.
    connect(m_scrollArea.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        m_scrolled = true;
        updateBuiltRows();
    });
    m_viewport->installEventFilter(this);
}

void LazyRowColumn::setRows(std::vector<int> heights, int spacing, RowFactory factory)
{
    for (const QPointer<QWidget>& row : std::as_const(m_built))
        dropRow(row);
    m_built.clear();
    m_heights = std::move(heights);
    m_spacing = spacing;
    m_factory = std::move(factory);
    m_tops.resize(m_heights.size());
    int top = 0;
    for (std::size_t i = 0; i < m_heights.size(); ++i) {
        m_tops[i] = top;
        top += m_heights[i] + m_spacing;
    }
    updateGeometry();
    updateBuiltRows();
}

int LazyRowColumn::totalHeight() const
{
    if (m_heights.empty())
        return 0;
    // A widget can be no taller than this; rows past it cannot be reached.
    return std::min(m_tops.back() + m_heights.back(), QWIDGETSIZE_MAX);
}

QSize LazyRowColumn::sizeHint() const
{
    return QSize(0, totalHeight());
}

QSize LazyRowColumn::minimumSizeHint() const
{
    return sizeHint();
}

QRect LazyRowColumn::rowRect(int index) const
{
    if (index < 0 || index >= rowCount())
        return {};
    return QRect(0, m_tops[std::size_t(index)], width(), m_heights[std::size_t(index)]);
}

QList<QWidget*> LazyRowColumn::builtRows() const
{
    QList<QWidget*> rows;
    rows.reserve(m_built.size());
    for (const QPointer<QWidget>& row : m_built) {
        if (row)
            rows.append(row);
    }
    return rows;
}

QWidget* LazyRowColumn::builtRow(int index) const
{
    return m_built.value(index);
}

std::pair<int, int> LazyRowColumn::rowsBetween(int from, int to) const
{
    if (m_heights.empty())
        return {0, -1};
    int first = int(std::upper_bound(m_tops.begin(), m_tops.end(), from) - m_tops.begin()) - 1;
    first = std::max(first, 0);
    if (m_tops[std::size_t(first)] + m_heights[std::size_t(first)] <= from)
        ++first; // it ends above the range
    const int last = int(std::lower_bound(m_tops.begin(), m_tops.end(), to) - m_tops.begin()) - 1;
    return {first, last};
}

void LazyRowColumn::updateBuiltRows()
{
    QWidget* viewport = m_scrollArea.viewport();
    std::pair<int, int> inView{0, -1};
    std::pair<int, int> kept{0, -1};
    if (viewport->isAncestorOf(this)) {
        // The viewport in the column's coordinates; the rows within half a
        // viewport of it are kept too, so that a scroll step seldom waits
        // for a row.
        const int viewTop = mapFrom(viewport, QPoint(0, 0)).y();
        const int overscan = viewport->height() / 2;
        inView = rowsBetween(viewTop, viewTop + viewport->height());
        kept = rowsBetween(viewTop - overscan, viewTop + viewport->height() + overscan);
    }
    for (auto it = m_built.begin(); it != m_built.end();) {
        if (it.key() < kept.first || it.key() > kept.second || !it.value()) {
            dropRow(it.value());
            it = m_built.erase(it);
        } else {
            ++it;
        }
    }
    // Nothing is built while hidden: once shown, at the size it is shown at.
    // Until the list is first scrolled, only the rows in view are built, so
    // that opening costs no more than what shows.
    const bool shown = isVisible();
    for (int index = kept.first; index <= kept.second; ++index) {
        QWidget* row = m_built.value(index);
        if (!row) {
            const bool inViewNow = index >= inView.first && index <= inView.second;
            if (!shown || !(m_scrolled || inViewNow) || !m_factory)
                continue;
            row = m_factory(index, this);
            if (!row)
                continue;
            m_built.insert(index, row);
        }
        row->setGeometry(rowRect(index));
        row->show();
    }
}

void LazyRowColumn::dropRow(QWidget* row)
{
    if (!row)
        return;
    // The row may be handling the event that scrolled it away.
    row->hide();
    row->deleteLater();
}

void LazyRowColumn::ensureRowVisible(int index, int margin)
{
    QWidget* content = m_scrollArea.widget();
    if (index < 0 || index >= rowCount() || !content || !content->isAncestorOf(this))
        return;
    const QRect row = rowRect(index);
    const int top = mapTo(content, row.topLeft()).y();
    const int bottom = top + row.height() - 1;
    const int viewportHeight = m_scrollArea.viewport()->height();
    const int visibleTop = -content->y();
    const int visibleBottom = visibleTop + viewportHeight - 1;
    if (top >= visibleTop && bottom <= visibleBottom)
        return;
    QScrollBar* bar = m_scrollArea.verticalScrollBar();
    const int wantedTop = top - margin;
    const int wantedBottom = bottom + margin;
    if (wantedBottom - wantedTop + 1 > viewportHeight)
        bar->setValue((wantedTop + wantedBottom) / 2 - viewportHeight / 2);
    else if (wantedBottom > visibleBottom)
        bar->setValue(wantedBottom - viewportHeight + 1);
    else if (wantedTop < visibleTop)
        bar->setValue(wantedTop);
}

bool LazyRowColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport && event->type() == QEvent::Resize)
        updateBuiltRows();
    return QWidget::eventFilter(watched, event);
}

void LazyRowColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateBuiltRows();
}

void LazyRowColumn::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    updateBuiltRows();
}

void LazyRowColumn::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateBuiltRows();
}

} // namespace qrv

#include "moc_LazyRowColumn.cpp"
