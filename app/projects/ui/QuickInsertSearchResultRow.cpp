// SPDX-License-Identifier: MIT
#include "projects/ui/QuickInsertSearchResultRow.h"

#include "core/Localizer.h"
#include "projects/ProjectRelativePath.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace qrv {

namespace {

// The text with its accents stripped and lowercased, and for each of its
// units the index of the unit of the original it came from.
QString foldedWithMap(const QString& text, QList<qsizetype>& origin)
{
    QString folded;
    origin.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString decomposed = QString(text.at(i)).normalized(QString::NormalizationForm_D);
        for (const QChar c : decomposed) {
            if (c.category() == QChar::Mark_NonSpacing)
                continue;
            for (const QChar lower : QString(c).toLower()) {
                folded.append(lower);
                origin.append(i);
            }
        }
    }
    origin.append(text.size());
    return folded;
}

} // namespace

std::pair<qsizetype, qsizetype> QuickInsertSearchResultRow::highlightRange(const QString& name, const QString& query)
{
    const QString q = query.trimmed();
    if (q.isEmpty())
        return {0, 0};
    QList<qsizetype> origin;
    QList<qsizetype> unused;
    const QString foldedName = foldedWithMap(name, origin);
    const QString foldedQuery = foldedWithMap(q, unused);
    const qsizetype at = foldedName.indexOf(foldedQuery);
    if (at < 0 || foldedQuery.isEmpty())
        return {0, 0};
    const qsizetype start = origin[at];
    qsizetype end = origin[at + foldedQuery.size() - 1] + 1;
    // Keep combining marks that follow the last matched letter.
    while (end < name.size() && name.at(end).category() == QChar::Mark_NonSpacing)
        ++end;
    return {start, end - start};
}

QuickInsertSearchResultRow::QuickInsertSearchResultRow(const QString& relativePath, bool selected, const QString& query,
                                                       InterfaceLanguage language, QWidget* parent)
    : QuickInsertRowBase(parent), m_relativePath(relativePath)
{
    m_cornerRadius = 7;
    setSelected(selected);
    setCursor(Qt::PointingHandCursor);
    setToolTip(localizedString(QStringLiteral("projects.insert_file_path"), language) + QStringLiteral(": ")
               + relativePath);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(symbolPixmap(QStringLiteral("doc.text"),
                                 selected ? Palette::accent(this) : Palette::secondary(this), 16, devicePixelRatioF()));
    icon->setFixedWidth(18);
    layout->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    const QString name = ProjectRelativePath::fileName(relativePath);
    const auto [start, length] = highlightRange(name, query);
    auto* nameLabel = new QLabel(this);
    nameLabel->setTextFormat(Qt::RichText);
    if (length > 0) {
        m_highlighted = name.mid(start, length);
        nameLabel->setText(
            name.left(start).toHtmlEscaped()
            + QStringLiteral("<span style=\"background-color: %1;\">%2</span>")
                  .arg(Palette::css(Palette::withAlpha(Palette::accent(this), 0.28)), m_highlighted.toHtmlEscaped())
            + name.mid(start + length).toHtmlEscaped());
    } else {
        nameLabel->setText(name.toHtmlEscaped());
    }
    texts->addWidget(nameLabel);
    auto* path = new QLabel(relativePath, this);
    path->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(font().pointSizeF() * 0.8);
    path->setFont(mono);
    path->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(Palette::secondary(this))));
    texts->addWidget(path);
    layout->addLayout(texts, 1);
    if (selected) {
        auto* enter = new QLabel(this);
        enter->setPixmap(symbolPixmap(QStringLiteral("return"), Palette::secondary(this), 13, devicePixelRatioF()));
        layout->addWidget(enter);
    }
}

void QuickInsertSearchResultRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit selectRequested();
}

} // namespace qrv
