// SPDX-License-Identifier: MIT
#include "widgets/TextStyle.h"

#include "widgets/Palette.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QWidget>

namespace qrv {

void applyTextStyle(QWidget* widget, TextStyle style)
{
    QFont font = QApplication::font();
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    qreal scale = 1.0;
    QFont::Weight weight = QFont::Normal;
    switch (style) {
    case TextStyle::title2:
        scale = 1.5;
        weight = QFont::DemiBold;
        break;
    case TextStyle::title3:
        scale = 1.3;
        weight = QFont::DemiBold;
        break;
    case TextStyle::headline:
        weight = QFont::Bold;
        break;
    case TextStyle::body:
        break;
    case TextStyle::callout:
        scale = 0.95;
        break;
    case TextStyle::subheadline:
        scale = 0.93;
        weight = QFont::DemiBold;
        break;
    case TextStyle::caption:
        scale = 0.86;
        break;
    case TextStyle::caption2:
        scale = 0.8;
        break;
    }
    font.setPointSizeF(base * scale);
    font.setWeight(weight);
    widget->setFont(font);
}

void applySecondaryColor(QWidget* widget)
{
    QPalette palette = widget->palette();
    const QColor secondary = Palette::secondary(widget);
    palette.setColor(QPalette::WindowText, secondary);
    palette.setColor(QPalette::Text, secondary);
    palette.setColor(QPalette::ButtonText, secondary);
    widget->setPalette(palette);
}

} // namespace qrv
