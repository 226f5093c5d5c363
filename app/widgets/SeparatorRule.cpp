// SPDX-License-Identifier: MIT
#include "widgets/SeparatorRule.h"

#include "widgets/Palette.h"

#include <QFrame>
#include <QPalette>

namespace qrv {

QFrame* makeThinSeparatorRule(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(Palette::separator(parent))));
    return line;
}

QFrame* makeSeparatorRule(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, Palette::separator(parent));
    line->setPalette(palette);
    return line;
}

} // namespace qrv
