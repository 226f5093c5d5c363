// SPDX-License-Identifier: MIT
#include "projects/ui/QuickInsertSearchField.h"

#include "widgets/Motion.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"

#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qrv {

QuickInsertSearchField::QuickInsertSearchField(const QString& placeholder, QWidget* parent)
    : QWidget(parent), m_placeholder(placeholder), m_openLook(new AnimatedFlag(this, kEaseMilliseconds, kEasing)),
      m_typedLook(new AnimatedFlag(this, kEaseMilliseconds, kEasing))
{
    setFixedHeight(24);
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(placeholder);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(6);
    auto* magnifier = new QLabel(this);
    magnifier->setPixmap(
        symbolPixmap(QStringLiteral("magnifyingglass"), Palette::secondary(this), 12, devicePixelRatioF()));
    layout->addWidget(magnifier);
    m_text = new QLabel(placeholder, this);
    m_text->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(font().pointSizeF() * 0.9);
    m_text->setFont(mono);
    layout->addWidget(m_text, 1);
    m_escHint = new QLabel(QStringLiteral("esc"), this);
    QFont small = mono;
    small.setPointSizeF(font().pointSizeF() * 0.7);
    small.setBold(true);
    m_escHint->setFont(small);
    m_escHint->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(Palette::secondary(this))));
    m_escHintLook = new QGraphicsOpacityEffect(m_escHint);
    m_escHint->setGraphicsEffect(m_escHintLook);
    m_escHint->hide();
    layout->addWidget(m_escHint);

    connect(m_openLook, &AnimatedFlag::valueChanged, this, &QuickInsertSearchField::showEscHint);
    connect(m_typedLook, &AnimatedFlag::valueChanged, this, &QuickInsertSearchField::showTextColour);
    showTextColour();
}

void QuickInsertSearchField::showSearch(bool open, const QString& text)
{
    const bool textChanged = text != m_shownText;
    m_shownText = text;
    m_text->setText(text.isEmpty() ? m_placeholder : text);
    if (textChanged) {
        m_openLook->setOn(open);
        m_typedLook->setOn(!text.isEmpty());
    } else if (open != m_openLook->isOn()) {
        m_openLook->setOnImmediately(open);
    }
    showEscHint();
}

qreal QuickInsertSearchField::fillOpacity() const
{
    return kClosedFillOpacity + (kOpenFillOpacity - kClosedFillOpacity) * m_openLook->value();
}

qreal QuickInsertSearchField::borderOpacity() const
{
    return kClosedBorderOpacity + (kOpenBorderOpacity - kClosedBorderOpacity) * m_openLook->value();
}

qreal QuickInsertSearchField::escHintOpacity() const
{
    return m_escHint->isHidden() ? 0.0 : m_escHintLook->opacity();
}

void QuickInsertSearchField::showEscHint()
{
    const qreal value = m_openLook->value();
    m_escHintLook->setOpacity(value);
    // The hint takes its place in the row while it shows or fades.
    m_escHint->setVisible(value > 0.0 || m_openLook->isOn());
}

void QuickInsertSearchField::showTextColour()
{
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText,
                     Palette::mix(Palette::secondary(this), Palette::primary(this), m_typedLook->value()));
    m_text->setPalette(palette);
}

void QuickInsertSearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    painter.fillPath(path, Palette::withAlpha(Palette::controlBackground(this), fillOpacity()));
    painter.setPen(QPen(Palette::withAlpha(Palette::accent(this), borderOpacity()), 1));
    painter.drawPath(path);
}

void QuickInsertSearchField::mousePressEvent(QMouseEvent* event)
{
    // The press is the field's: it is a button, not the panel's background
    // (which moves the panel).
    event->accept();
}

void QuickInsertSearchField::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace qrv

#include "moc_QuickInsertSearchField.cpp"
