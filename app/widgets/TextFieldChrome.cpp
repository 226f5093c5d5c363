// SPDX-License-Identifier: MIT
#include "widgets/TextFieldChrome.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qrv {

namespace {
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}
} // namespace

TextFieldChrome::TextFieldChrome(QLineEdit* field, QWidget* parent) : QWidget(parent), m_field(field)
{
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_TranslucentBackground);
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(fieldPalette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
    layout->setSpacing(0);
    layout->addWidget(m_field);

    m_current = targetBorder();
    m_animation.setDuration(kAnimationMilliseconds);
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal t = value.toReal();
        const Border target = targetBorder();
        m_current = {mix(m_from.color, target.color, t), m_from.width + (target.width - m_from.width) * t};
        update();
    });
}

TextFieldChrome::Border TextFieldChrome::borderFor(bool isError, bool isFocused, const QPalette& palette)
{
    if (isError)
        return {QColor(Qt::red), 1.4};
    if (isFocused)
        return {withAlpha(palette.color(QPalette::Highlight), 0.75), 1.4};
    return {withAlpha(palette.color(QPalette::Mid), 0.75), 1.0};
}

void TextFieldChrome::setFocused(bool focused)
{
    if (m_isFocused == focused)
        return;
    m_isFocused = focused;
    animateBorder();
}

void TextFieldChrome::setError(bool error)
{
    if (m_isError == error)
        return;
    m_isError = error;
    animateBorder();
}

void TextFieldChrome::animateBorder()
{
    m_animation.stop();
    m_from = m_current;
    m_animation.start();
}

void TextFieldChrome::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(m_current.width / 2, m_current.width / 2, -m_current.width / 2,
                                               -m_current.width / 2);
    QPainterPath path;
    path.addRoundedRect(box, kCornerRadius, kCornerRadius);
    painter.fillPath(path, withAlpha(palette().color(QPalette::Base), 0.75));
    QPen pen(m_current.color, m_current.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(path, pen);
}

} // namespace qrv

#include "moc_TextFieldChrome.cpp"
