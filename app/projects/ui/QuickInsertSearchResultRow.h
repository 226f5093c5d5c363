// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/ui/QuickInsertRowBase.h"

#include <QString>

class QLabel;

namespace qrv {

// One search result: the file name with the typed text highlighted where the
// name contains it (ignoring case and accents), the path under it, and the
// Return symbol while it is the keyboard selection. A click asks for its path
// to be inserted (selectRequested).
class QuickInsertSearchResultRow final : public QuickInsertRowBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickInsertSearchResultRow)
public:
    QuickInsertSearchResultRow(const QString& relativePath, bool selected, const QString& query,
                               InterfaceLanguage language, QWidget* parent = nullptr);

    const QString& relativePath() const { return m_relativePath; }
    // The part of the name shown highlighted; empty when none is.
    const QString& highlightedText() const { return m_highlighted; }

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
};

} // namespace qrv
