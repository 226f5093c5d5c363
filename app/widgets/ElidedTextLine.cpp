// SPDX-License-Identifier: MIT
#include "widgets/ElidedTextLine.h"

#include "widgets/ForeignName.h"
#include "widgets/Palette.h"

#include <QPainter>

#include <algorithm>

namespace qrv {

ElidedTextLine::ElidedTextLine(QString text, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_mode(mode)
{
    setToolTip(plainToolTip(m_text));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString ElidedTextLine::shownText() const
{
    return fontMetrics().elidedText(m_text, m_mode, width());
}

void ElidedTextLine::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void ElidedTextLine::setMarkedRange(qsizetype start, qsizetype length, const QColor& fill)
{
    m_markStart = std::clamp<qsizetype>(start, 0, m_text.size());
    m_markLength = std::clamp<qsizetype>(length, 0, m_text.size() - m_markStart);
    m_markFill = fill;
    update();
}

// Two pixels more than the font's height: some fonts draw an underscore
// just below their stated descent.
QSize ElidedTextLine::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text) + 1, fontMetrics().height() + 2};
}

QSize ElidedTextLine::minimumSizeHint() const
{
    return {0, fontMetrics().height() + 2};
}

void ElidedTextLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QString shown = shownText();
    if (m_markLength > 0) {
        // The shown text is a head of the text, an ellipsis and a tail of it
        // (or the whole text): the marked run is found in each part.
        const qsizetype whole = m_text.size();
        qsizetype head = 0;
        while (head < shown.size() && head < whole && shown.at(head) == m_text.at(head))
            ++head;
        qsizetype tail = 0;
        if (head < whole) {
            while (tail < shown.size() - head - 1 && shown.at(shown.size() - 1 - tail) == m_text.at(whole - 1 - tail))
                ++tail;
        }
        const qsizetype cut = whole - shown.size();
        const qsizetype start = m_markStart;
        const qsizetype end = m_markStart + m_markLength;
        const qsizetype from = start < head ? start : start >= whole - tail ? start - cut : head;
        const qsizetype to = end <= head ? end : end > whole - tail ? end - cut : shown.size() - tail;
        if (to > from) {
            const QFontMetrics metrics = fontMetrics();
            const int left = metrics.horizontalAdvance(shown.left(from));
            const int right = metrics.horizontalAdvance(shown.left(to));
            painter.fillRect(QRect(left, 0, right - left, height()), m_markFill);
        }
    }
    painter.setPen(m_color.isValid() ? m_color : Palette::primary(this));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

} // namespace qrv

#include "moc_ElidedTextLine.cpp"
