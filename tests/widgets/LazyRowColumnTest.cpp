// SPDX-License-Identifier: MIT
// The lazy row column builds the widgets of the rows in and near the scroll
// area's viewport only, places each at its row's top with its row's height,
// follows scrolling and a taller viewport, and scrolls a far row into view.
#include "widgets/LazyRowColumn.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qrv;

namespace {

class LazyRowColumnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        area.setWidgetResizable(true);
        area.setFrameShape(QFrame::NoFrame);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.resize(240, 300);
        auto* host = new QWidget;
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, kTopMargin, 0, 0);
        layout->setSpacing(kSpacing);
        layout->addWidget(new QLabel(QStringLiteral("a note above the rows"), host));
        column = new LazyRowColumn(area, host);
        layout->addWidget(column);
        layout->addStretch(1);
        heights.assign(1000, 20);
        heights[500] = 60;
        column->setRows(heights, kSpacing, [this](int index, QWidget* parent) {
            ++built;
            auto* row = new QLabel(QString::number(index), parent);
            row->setProperty("row", index);
            return row;
        });
        area.setWidget(host);
        area.show();
        settle();
    }

    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The rows built now, by index.
    QList<int> builtIndexes() const
    {
        QList<int> out;
        for (QWidget* row : column->builtRows())
            out << row->property("row").toInt();
        return out;
    }

    // The row widgets in existence, those waiting for deletion included.
    qsizetype rowWidgets() const { return column->findChildren<QLabel*>().size(); }

    // The rows that overlap the viewport, by their place in the column.
    QList<int> rowsInViewport() const
    {
        QList<int> out;
        const QRect view(column->mapFrom(area.viewport(), QPoint(0, 0)), area.viewport()->size());
        for (int i = 0; i < column->rowCount(); ++i) {
            if (column->rowRect(i).intersects(view))
                out << i;
        }
        return out;
    }

    // Every row overlapping the viewport is built, in place; the others
    // built lie within half a viewport of it.
    void expectRowsInViewBuilt()
    {
        const QList<int> built = builtIndexes();
        for (int index : rowsInViewport())
            EXPECT_TRUE(built.contains(index)) << index;
        for (int index : built) {
            QWidget* row = column->builtRow(index);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->geometry(), column->rowRect(index)) << index;
            EXPECT_EQ(row->height(), heights[std::size_t(index)]);
            EXPECT_TRUE(row->isVisibleTo(&area));
        }
        EXPECT_LE(built.size(), 2 * area.viewport()->height() / 20 + 2);
        EXPECT_EQ(rowWidgets(), built.size()) << "rows gone from view are deleted";
    }

    static constexpr int kTopMargin = 10;
    static constexpr int kSpacing = 2;
    QScrollArea area;
    LazyRowColumn* column = nullptr;
    std::vector<int> heights;
    int built = 0;
};

} // namespace

TEST_F(LazyRowColumnTest, OnlyTheRowsInViewAreBuiltEachAtItsPlace)
{
    EXPECT_EQ(column->sizeHint().height(), 999 * 20 + 60 + 999 * kSpacing) << "as tall as all its rows";
    EXPECT_EQ(column->rowRect(501).top(), 500 * 22 + 62);
    EXPECT_EQ(builtIndexes().first(), 0);
    expectRowsInViewBuilt();
    EXPECT_LT(built, 40);
    EXPECT_GT(area.verticalScrollBar()->maximum(), column->sizeHint().height() - area.viewport()->height());
}

TEST_F(LazyRowColumnTest, ScrollingBuildsTheRowsComingIntoViewAndDropsThoseGone)
{
    QScrollBar* bar = area.verticalScrollBar();
    for (const int value :
         {column->rowRect(500).top(), column->rowRect(500).top() + 25, bar->maximum(), 0, bar->maximum() / 3}) {
        SCOPED_TRACE(value);
        bar->setValue(value);
        settle();
        expectRowsInViewBuilt();
    }
    bar->setValue(column->rowRect(500).top());
    settle();
    ASSERT_NE(column->builtRow(500), nullptr);
    EXPECT_EQ(column->builtRow(500)->height(), 60) << "a row of its own height";
    EXPECT_EQ(column->builtRow(0), nullptr);
}

TEST_F(LazyRowColumnTest, ATallerViewportBuildsMoreRows)
{
    const qsizetype before = builtIndexes().size();
    area.resize(240, 700);
    settle();
    expectRowsInViewBuilt();
    EXPECT_GT(builtIndexes().size(), before);
}

TEST_F(LazyRowColumnTest, AFarRowIsScrolledIntoViewWithItsMargin)
{
    column->ensureRowVisible(900, 30);
    settle();
    QWidget* row = column->builtRow(900);
    ASSERT_NE(row, nullptr);
    const QRect inViewport(row->mapTo(area.viewport(), QPoint(0, 0)), row->size());
    EXPECT_EQ(inViewport.bottom() + 30, area.viewport()->height() - 1) << "moved as little as needed";
    expectRowsInViewBuilt();

    // A row already in view does not move the list.
    const int value = area.verticalScrollBar()->value();
    column->ensureRowVisible(899, 30);
    EXPECT_EQ(area.verticalScrollBar()->value(), value);
    column->ensureRowVisible(0, 0);
    EXPECT_EQ(area.verticalScrollBar()->value(), column->y()) << "the first row at the top";
}

TEST_F(LazyRowColumnTest, NewRowsReplaceTheOldOnes)
{
    column->setRows({30, 30, 30}, kSpacing, [](int index, QWidget* parent) {
        auto* row = new QLabel(QStringLiteral("new"), parent);
        row->setProperty("row", index);
        return row;
    });
    settle();
    EXPECT_EQ(builtIndexes(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(rowWidgets(), 3);
    EXPECT_EQ(column->sizeHint().height(), 94);
}
