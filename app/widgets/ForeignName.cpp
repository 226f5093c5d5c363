// SPDX-License-Identifier: MIT
#include "widgets/ForeignName.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTextDocument>

namespace qrv {

QString elidedName(const QString& name, const QFontMetrics& metrics, int width)
{
    return metrics.elidedText(name, Qt::ElideMiddle, width);
}

QString plainToolTip(const QString& text)
{
    // Made rich text on purpose: escaped, and marked as rich by its
    // paragraph, so the tooltip draws the text as it stands.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString withLongRunsElided(const QString& text, const QFontMetrics& metrics, int width)
{
    QString result;
    result.reserve(text.size());
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const QString run = text.mid(start, end - start);
        result += metrics.horizontalAdvance(run) > width ? elidedName(run, metrics, width) : run;
        qsizetype next = end;
        while (next < text.size() && text.at(next).isSpace())
            ++next;
        result += text.mid(end, next - end);
        start = next;
    }
    return result;
}

void showName(QLabel* label, const QString& name, int width)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(elidedName(name, label->fontMetrics(), width));
    label->setToolTip(plainToolTip(name));
}

} // namespace qrv
