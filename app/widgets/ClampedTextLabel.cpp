// SPDX-License-Identifier: MIT
#include "widgets/ClampedTextLabel.h"

#include "core/GraphemeText.h"

#include <algorithm>

#include <QPainter>
#include <QTextLayout>

namespace qrv {

ClampedTextLabel::ClampedTextLabel(QString text, int maximumLines, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_maximumLines(maximumLines)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList ClampedTextLabel::visibleLines(int width) const
{
    QStringList lines;
    const QFontMetrics metrics(font());
    // Only the beginning can be shown: no line holds more characters than
    // it is pixels wide, so a prefix of that many for each line (and one
    // more, for the ellipsis) lays out exactly what the whole text would,
    // and a text of megabytes costs no more than a short one.
    const qsizetype shownAtMost = qsizetype(m_maximumLines) * std::max(width, 64) + 1;
    QString text = leftWholeCodePoints(m_text, shownAtMost);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == m_maximumLines - 1) {
            // The last line takes the rest of the text, elided.
            const QString rest = text.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int ClampedTextLabel::heightForWidth(int width) const
{
    return std::max<qsizetype>(1, visibleLines(width).size()) * fontMetrics().lineSpacing();
}

QSize ClampedTextLabel::sizeHint() const
{
    return {200, heightForWidth(200)};
}

QSize ClampedTextLabel::minimumSizeHint() const
{
    return {40, fontMetrics().lineSpacing()};
}

void ClampedTextLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int spacing = fontMetrics().lineSpacing();
    int y = 0;
    for (const QString& line : visibleLines(width())) {
        painter.drawText(QRect(0, y, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += spacing;
    }
}

} // namespace qrv

#include "moc_ClampedTextLabel.cpp"
