// SPDX-License-Identifier: MIT
#include "widgets/ElidedTextLine.h"

#include "widgets/ForeignName.h"
#include "widgets/Palette.h"

#include <QPainter>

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
    painter.setPen(m_color.isValid() ? m_color : Palette::primary(this));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace qrv

#include "moc_ElidedTextLine.cpp"
