// SPDX-License-Identifier: MIT
#include "widgets/TextFieldChrome.h"

#include <QEvent>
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
    // Disabled, the text and the placeholder recede to under half the
    // strength of the text, so the field does not read as editable.
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::PlaceholderText})
        fieldPalette.setColor(QPalette::Disabled, role,
                              withAlpha(fieldPalette.color(QPalette::Active, QPalette::Text),
                                        role == QPalette::Text ? 0.42 : 0.28));
    m_field->setPalette(fieldPalette);
    m_field->installEventFilter(this);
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

TextFieldChrome::Border TextFieldChrome::borderFor(bool isError, bool isFocused, const QPalette& palette,
                                                   bool isEnabled)
{
    // The disabled look is made of the enabled colours, so a field disabled
    // on its own and one in a disabled group look the same.
    if (!isEnabled)
        return {withAlpha(palette.color(QPalette::Active, QPalette::Mid), 0.5), 1.0};
    if (isError)
        return {QColor(Qt::red), 1.4};
    if (isFocused)
        return {withAlpha(palette.color(QPalette::Highlight), 0.75), 1.4};
    return {withAlpha(palette.color(QPalette::Mid), 0.75), 1.0};
}

TextFieldChrome::Border TextFieldChrome::targetBorder() const
{
    return borderFor(m_isError, m_isFocused, palette(), m_field->isEnabled());
}

QColor TextFieldChrome::backgroundFor(bool isEnabled, const QPalette& palette)
{
    if (!isEnabled)
        return mix(palette.color(QPalette::Active, QPalette::Window),
                   palette.color(QPalette::Active, QPalette::WindowText), 0.06);
    return withAlpha(palette.color(QPalette::Base), 0.75);
}

bool TextFieldChrome::eventFilter(QObject* watched, QEvent* event)
{
    // Enabling or disabling shows at once, without the focus cross-fade.
    if (watched == m_field && event->type() == QEvent::EnabledChange) {
        m_animation.stop();
        m_current = targetBorder();
        update();
    }
    return QWidget::eventFilter(watched, event);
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
    painter.fillPath(path, backgroundFor(m_field->isEnabled(), palette()));
    QPen pen(m_current.color, m_current.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(path, pen);
}

} // namespace qrv

#include "moc_TextFieldChrome.cpp"
