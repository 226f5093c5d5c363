// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/ui/QuickInsertRowBase.h"

#include <QString>

#include <optional>

class QLabel;
class QToolButton;

namespace qrv {

// What the panel marks as just inserted: a file and which of its two
// buttons inserted it.
struct QuickInsertFeedback {
    QString relativePath;
    bool insertFullPath = false;
    friend bool operator==(const QuickInsertFeedback&, const QuickInsertFeedback&) = default;
};

// One file with two insert buttons: its name inserts the file name, the link
// button inserts its path relative to the project root. A green check mark
// shows over the button whose insertion the panel marks. Its context menu
// shows the file in the file manager, plus one extra item when it has a
// title. The row reports what is chosen by its signals.
class QuickInsertFileRow final : public QuickInsertRowBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickInsertFileRow)
public:
    // `extraTitle` names the context menu's extra item; empty: none.
    QuickInsertFileRow(const QString& relativePath, int depth, bool showPath, InterfaceLanguage language,
                       const std::optional<QuickInsertFeedback>& feedback, const QString& extraTitle,
                       QWidget* parent = nullptr);

    const QString& relativePath() const { return m_relativePath; }
    QToolButton* nameButton() const { return m_nameButton; }
    QToolButton* pathButton() const { return m_pathButton; }
    bool showsMarkOnName() const;
    bool showsMarkOnPath() const;
    // The titles of the context menu's items, in order.
    QStringList contextMenuTitles() const;

signals:
    // One of the two buttons: insert, then mark.
    void insertRequested(bool insertFullPath);
    void showInFileManagerRequested();
    void extraItemChosen();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString m_relativePath;
    InterfaceLanguage m_language;
    QString m_extraTitle;
    QToolButton* m_nameButton = nullptr;
    QToolButton* m_pathButton = nullptr;
    QLabel* m_nameMark = nullptr;
    QLabel* m_pathMark = nullptr;
};

} // namespace qrv
