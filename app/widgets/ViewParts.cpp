// SPDX-License-Identifier: MIT
#include "widgets/ViewParts.h"

#include "widgets/TypeScale.h"

#include <QFrame>
#include <QPushButton>
#include <QShortcut>

namespace qrv {

QFrame* makeDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPushButton* makeButton(const QString& text, ButtonSize size, QWidget* parent, const QString& tooltip)
{
    auto* button = new QPushButton(text, parent);
    button->setToolTip(tooltip.isEmpty() ? text : tooltip);
    button->setAutoDefault(false);
    if (size == ButtonSize::small)
        applyTextStyle(button, TypeScale::Scaled::caption);
    return button;
}

void makeDefaultAction(QWidget* view, QPushButton* button)
{
    button->setDefault(true);
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), view);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled())
                button->click();
        });
    }
}

} // namespace qrv
