// SPDX-License-Identifier: MIT
#include "shell/ToastPanel.h"

#include "widgets/ForeignName.h"
#include "widgets/Palette.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qrv {

namespace {
constexpr int kHorizontalInset = 12;
constexpr int kVerticalInset = 8;
constexpr qreal kCornerRadius = 10;
constexpr qreal kBackgroundAlpha = 0.82;
} // namespace

ToastPanel::ToastPanel(const QString& message, int width, int minimumHeight)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                           | Qt::X11BypassWindowManagerHint),
      m_message(message)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("qrv-toast"));
    setWindowTitle(QStringLiteral("Quorvellantis toast"));

    m_label = new QLabel(this);
    QFont font = m_label->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    m_label->setFont(font);
    m_label->setAlignment(Qt::AlignCenter);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Palette::inkOnColor());
    m_label->setPalette(palette);
    // The whole text, on as many lines as it needs; a name in it with no
    // place to break (a device's, an application's) longer than a line
    // gives way in its middle.
    const int labelWidth = width - 2 * kHorizontalInset;
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(withLongRunsElided(message, m_label->fontMetrics(), labelWidth));
    const int height = std::max(minimumHeight, m_label->heightForWidth(labelWidth) + 2 * kVerticalInset);
    setFixedSize(width, height);
    m_label->setGeometry(rect().adjusted(kHorizontalInset, kVerticalInset, -kHorizontalInset, -kVerticalInset));
}

QString ToastPanel::shownText() const
{
    return m_label->text();
}

void ToastPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    QColor background(Qt::black);
    background.setAlphaF(kBackgroundAlpha);
    painter.fillPath(path, background);
}

} // namespace qrv

#include "moc_ToastPanel.cpp"
