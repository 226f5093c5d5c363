// SPDX-License-Identifier: MIT
#include "widgets/TypeScale.h"

#include "widgets/Palette.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace qrv {

namespace {

// The point size scaled and stepped sizes start from.
qreal desktopPointSize(const TextStyle& style)
{
    const qreal points = style.monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont).pointSizeF()
                                          : QApplication::font().pointSizeF();
    return points > 0 ? points : 10.0;
}

} // namespace

QFont styledFont(const QFont& base, const TextStyle& style)
{
    QFont font = style.monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : base;
    switch (style.size.unit()) {
    case TextSize::Unit::pixels:
        font.setPixelSize(qRound(style.size.value()));
        break;
    case TextSize::Unit::scaled:
        font.setPointSizeF(desktopPointSize(style) * style.size.value());
        break;
    case TextSize::Unit::stepped:
        font.setPointSizeF(desktopPointSize(style) + style.size.value());
        break;
    }
    if (style.weight)
        font.setWeight(*style.weight);
    return font;
}

void applyTextStyle(QWidget* widget, const TextStyle& style)
{
    widget->setFont(styledFont(widget->font(), style));
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void applySecondaryColor(QWidget* widget)
{
    setTextColor(widget, Palette::secondary(widget));
}

} // namespace qrv
