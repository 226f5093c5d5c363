// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/ui/QuickInsertMarks.h"
#include "projects/ui/QuickInsertRowBase.h"

#include <QString>

class QLabel;
class QToolButton;

namespace qrv {

class ScaleFadeEffect;

// One file with two insert buttons: its name inserts the file name, the link
// button inserts its path relative to the project root. A green check mark
// shows over the button whose insertion the panel marks, growing from 90 %
// of its size as it fades in and shrinking back as it fades out, as far as
// the panel's marks have come. Its context menu shows the file in the file
// manager, plus one extra item when it has a title. The row reports what is
// chosen by its signals. Its hover fill eases over 0.14 s.
class QuickInsertFileRow final : public QuickInsertRowBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickInsertFileRow)
public:
    static constexpr int kEaseMilliseconds = 140;
    static constexpr qreal kMarkStartScale = 0.9;

    // `marks` (may be null: none) outlives the row. `extraTitle` names the
    // context menu's extra item; empty: none.
    QuickInsertFileRow(const QString& relativePath, int depth, bool showPath, InterfaceLanguage language,
                       const QuickInsertMarks* marks, const QString& extraTitle, QWidget* parent = nullptr);

    const QString& relativePath() const { return m_relativePath; }
    QToolButton* nameButton() const { return m_nameButton; }
    QToolButton* pathButton() const { return m_pathButton; }
    bool showsMarkOnName() const;
    bool showsMarkOnPath() const;
    // How each mark is drawn now: its scale and opacity; null until the row
    // first shows that mark.
    const ScaleFadeEffect* nameMarkLook() const { return m_nameMarkLook; }
    const ScaleFadeEffect* pathMarkLook() const { return m_pathMarkLook; }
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
    void showMarks();

    QString m_relativePath;
    InterfaceLanguage m_language;
    QString m_extraTitle;
    const QuickInsertMarks* m_marks;
    QToolButton* m_nameButton = nullptr;
    QToolButton* m_pathButton = nullptr;
    QLabel* m_nameMark = nullptr;
    QLabel* m_pathMark = nullptr;
    ScaleFadeEffect* m_nameMarkLook = nullptr;
    ScaleFadeEffect* m_pathMarkLook = nullptr;
};

} // namespace qrv
