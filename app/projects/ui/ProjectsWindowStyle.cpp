// SPDX-License-Identifier: MIT
#include "projects/ui/ProjectsWindowStyle.h"

#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace qrv::ProjectsWindowStyle {

namespace {
QFont sized(const QWidget* widget, int pixels)
{
    QFont font = widget ? widget->font() : QFont();
    font.setPixelSize(pixels);
    return font;
}
} // namespace

QFont body(const QWidget* widget)
{
    return sized(widget, 13);
}

QFont headline(const QWidget* widget)
{
    QFont font = sized(widget, 13);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont caption(const QWidget* widget)
{
    return sized(widget, 11);
}

QFont smallCaption(const QWidget* widget)
{
    return sized(widget, 10);
}

QFont monospacedSmallCaption(const QWidget*)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(10);
    return font;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace qrv::ProjectsWindowStyle
