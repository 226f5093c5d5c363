// SPDX-License-Identifier: MIT
#include "settings/ui/TooltipHelpIcon.h"

#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace qrv {

TooltipHelpIcon::TooltipHelpIcon(const QString& help, QWidget* parent)
    : HoverHighlightButton(6, HoverTint::primary, parent), m_help(help)
{
    setToolTip(help);
    setFixedSize(24, 24);
    setAccessibleName(help);
    connect(this, &QAbstractButton::clicked, this, &TooltipHelpIcon::toggleHelp);
}

TooltipHelpIcon::~TooltipHelpIcon()
{
    delete m_popup.data();
}

void TooltipHelpIcon::paintContent(QPainter& painter)
{
    const int size = 15;
    const QPixmap symbol = symbolPixmap(QStringLiteral("questionmark.circle"), Palette::secondary(this), size,
                                        devicePixelRatioF());
    painter.drawPixmap(QRect((width() - size) / 2, (height() - size) / 2, size, size), symbol);
}

void TooltipHelpIcon::toggleHelp()
{
    if (m_popup) {
        m_popup->close();
        return;
    }
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    popup->setObjectName(QStringLiteral("qrv-help-popup"));
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* label = new QLabel(m_help, popup);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(kPopupWidth - 24);
    layout->addWidget(label);
    popup->setFixedWidth(kPopupWidth);
    popup->adjustSize();
    // Opens towards the trailing side of the icon, kept on the screen.
    QPoint at = mapToGlobal(QPoint(width() + 4, 0));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.x() + popup->width() > area.right())
            at.setX(mapToGlobal(QPoint(0, 0)).x() - popup->width() - 4);
        if (at.y() + popup->height() > area.bottom())
            at.setY(area.bottom() - popup->height());
    }
    popup->move(at);
    m_popup = popup;
    popup->show();
}

} // namespace qrv

#include "moc_TooltipHelpIcon.cpp"
