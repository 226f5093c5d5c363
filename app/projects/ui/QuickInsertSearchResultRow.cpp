// SPDX-License-Identifier: MIT
#include "projects/ui/QuickInsertSearchResultRow.h"

#include "core/Localizer.h"
#include "projects/ProjectRelativePath.h"
#include "widgets/ElidedTextLine.h"
#include "widgets/ForeignName.h"
#include "widgets/Motion.h"
#include "widgets/Palette.h"
#include "widgets/RowHighlight.h"
#include "widgets/SymbolIcon.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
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

// A symbol drawn in one look while its row is not selected and in another
// while it is, cross-faded by the row's selection as drawn now. An empty
// look draws nothing.
class SelectionSymbol final : public QWidget {
public:
    SelectionSymbol(QPixmap unselected, QPixmap selected, const RowHighlight& highlight, QWidget* parent)
        : QWidget(parent), m_unselected(std::move(unselected)), m_selected(std::move(selected)), m_highlight(highlight)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(symbolSize());
    }
    QSize symbolSize() const
    {
        const QPixmap& any = m_selected.isNull() ? m_unselected : m_selected;
        return any.deviceIndependentSize().toSize();
    }
    qreal selectedOpacity() const { return m_highlight.selectionValue(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal selected = selectedOpacity();
        const QPoint at(0, (height() - symbolSize().height()) / 2);
        QPainter painter(this);
        if (!m_unselected.isNull() && selected < 1.0) {
            painter.setOpacity(1.0 - selected);
            painter.drawPixmap(at, m_unselected);
        }
        if (!m_selected.isNull() && selected > 0.0) {
            painter.setOpacity(selected);
            painter.drawPixmap(at, m_selected);
        }
    }

private:
    QPixmap m_unselected;
    QPixmap m_selected;
    const RowHighlight& m_highlight;
};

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
    : QuickInsertRowBase(kEaseMilliseconds, parent), m_relativePath(relativePath)
{
    m_cornerRadius = 7;
    setSelectedImmediately(selected);
    setCursor(Qt::PointingHandCursor);
    setToolTip(plainToolTip(localizedString(QStringLiteral("projects.insert_file_path"), language)
                            + QStringLiteral(": ") + relativePath));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(8);
    const qreal ratio = devicePixelRatioF();
    m_icon = new SelectionSymbol(symbolPixmap(QStringLiteral("doc.text"), Palette::secondary(this), 16, ratio),
                                 symbolPixmap(QStringLiteral("doc.text"), Palette::accent(this), 16, ratio),
                                 highlight(), this);
    m_icon->setFixedWidth(18);
    layout->addWidget(m_icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    const QString name = ProjectRelativePath::fileName(relativePath);
    const auto [start, length] = highlightRange(name, query);
    // The file's own name and path, as they are; a long one gives way in its
    // middle, so its end stays readable, and the row's tooltip holds it
    // whole. The texts are the row's face: a click on them is a click on
    // the row.
    m_name = new ElidedTextLine(name, Qt::ElideMiddle, this);
    if (length > 0) {
        m_highlighted = name.mid(start, length);
        m_name->setMarkedRange(start, length, Palette::withAlpha(Palette::accent(this), 0.28));
    }
    texts->addWidget(m_name);
    auto* path = new ElidedTextLine(relativePath, Qt::ElideMiddle, this);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(font().pointSizeF() * 0.8);
    path->setFont(mono);
    path->setColor(Palette::secondary(this));
    texts->addWidget(path);
    layout->addLayout(texts, 1);
    // Always in the row, drawn only as far as the row is selected, so that
    // moving the selection fades it from one row to the next.
    m_return = new SelectionSymbol(QPixmap(),
                                   symbolPixmap(QStringLiteral("return"), Palette::secondary(this), 13, ratio),
                                   highlight(), this);
    layout->addWidget(m_return);
    connect(&highlight(), &RowHighlight::changed, this, [this] {
        m_icon->update();
        m_return->update();
    });
}

QString QuickInsertSearchResultRow::shownName() const
{
    return m_name->shownText();
}

qreal QuickInsertSearchResultRow::returnSymbolOpacity() const
{
    return static_cast<const SelectionSymbol*>(m_return)->selectedOpacity();
}

void QuickInsertSearchResultRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit selectRequested();
}

} // namespace qrv

#include "moc_QuickInsertSearchResultRow.cpp"
