// SPDX-License-Identifier: MIT
#include "widgets/Palette.h"

#include <QPalette>
#include <QWidget>

namespace qrv::Palette {

static QPalette paletteOf(const QWidget* widget)
{
    return widget ? widget->palette() : QPalette();
}

QColor accent(const QWidget* widget)
{
    return paletteOf(widget).color(QPalette::Highlight);
}
QColor primary(const QWidget* widget)
{
    return paletteOf(widget).color(QPalette::WindowText);
}
QColor secondary(const QWidget* widget)
{
    QColor color = primary(widget);
    color.setAlphaF(0.62f);
    return color;
}
QColor control(const QWidget* widget)
{
    // A shade of the window towards the text colour, so the fill shows in
    // light and dark palettes alike (styles often paint buttons in the
    // window's own colour).
    const QPalette palette = paletteOf(widget);
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    const double t = 0.12;
    return QColor::fromRgbF(static_cast<float>(window.redF() * (1 - t) + text.redF() * t),
                            static_cast<float>(window.greenF() * (1 - t) + text.greenF() * t),
                            static_cast<float>(window.blueF() * (1 - t) + text.blueF() * t));
}
QColor controlBackground(const QWidget* widget)
{
    return paletteOf(widget).color(QPalette::Base);
}
QColor separator(const QWidget* widget)
{
    QColor color = primary(widget);
    color.setAlphaF(0.16f);
    return color;
}
QColor windowBackground(const QWidget* widget)
{
    return paletteOf(widget).color(QPalette::Window);
}
QColor orange()
{
    return QColor(0xff, 0x95, 0x00);
}
QColor red()
{
    return QColor(0xff, 0x3b, 0x30);
}
QColor green()
{
    return QColor(0x28, 0xa7, 0x45);
}

QColor yellow()
{
    return QColor(0xff, 0xcc, 0x00);
}
QColor blue()
{
    return QColor(0x0a, 0x84, 0xff);
}
QColor inkOnColor()
{
    return QColor(Qt::white);
}
QColor shadow()
{
    return QColor(0, 0, 0, 40);
}
QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    if (t <= 0.0)
        return a;
    if (t >= 1.0)
        return b;
    auto channel = [t](float from, float to) { return static_cast<float>(from + (to - from) * t); };
    return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()), channel(a.blueF(), b.blueF()),
                            channel(a.alphaF(), b.alphaF()));
}

QString css(const QColor& color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

} // namespace qrv::Palette
