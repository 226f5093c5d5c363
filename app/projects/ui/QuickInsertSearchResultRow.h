// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/ui/QuickInsertRowBase.h"

#include <QString>

namespace qrv {

class ElidedTextLine;

// One search result: the file name with the typed text highlighted where the
// name contains it (ignoring case and accents), the path under it (each
// shortened in its middle when long), and the
// Return symbol while it is the keyboard selection. A click asks for its path
// to be inserted (selectRequested). The selected look (its fill, the icon in
// the accent colour, the Return symbol) and the hover fill ease in and out
// over 0.12 s.
class QuickInsertSearchResultRow final : public QuickInsertRowBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickInsertSearchResultRow)
public:
    static constexpr int kEaseMilliseconds = 120;

    QuickInsertSearchResultRow(const QString& relativePath, bool selected, const QString& query,
                               InterfaceLanguage language, QWidget* parent = nullptr);

    const QString& relativePath() const { return m_relativePath; }
    // The part of the name shown highlighted; empty when none is.
    const QString& highlightedText() const { return m_highlighted; }
    // The name as drawn at the row's width: a long one shortened in its middle.
    QString shownName() const;
    // How strongly the Return symbol shows now: 0 to 1, with the selection.
    qreal returnSymbolOpacity() const;

    // Where `query` (trimmed) first occurs in `name`, ignoring case and
    // accents: start and length in `name`; length 0 when it does not.
    static std::pair<qsizetype, qsizetype> highlightRange(const QString& name, const QString& query);

signals:
    void selectRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_relativePath;
    QString m_highlighted;
    ElidedTextLine* m_name = nullptr;
    QWidget* m_icon = nullptr;
    QWidget* m_return = nullptr;
};

} // namespace qrv
