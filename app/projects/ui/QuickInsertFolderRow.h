// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/ui/QuickInsertRowBase.h"

#include <QString>

class QToolButton;

namespace qrv {

// A folder line of the panel's tree: a chevron that expands and collapses
// the folder in place (a double click on the name does the same; a single
// click does nothing), the folder icon and name. Its context menu asks to
// show the folder in the file manager or to exclude it from the project. The
// row reports these by its signals. Its hover fill eases over 0.14 s.
class QuickInsertFolderRow final : public QuickInsertRowBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickInsertFolderRow)
public:
    static constexpr int kEaseMilliseconds = 140;

    QuickInsertFolderRow(const QString& relativePath, const QString& name, int depth, bool expanded,
                         InterfaceLanguage language, QWidget* parent = nullptr);

    QToolButton* chevron() const { return m_chevron; }
    QStringList contextMenuTitles() const;

signals:
    void expansionToggleRequested();
    void showInFileManagerRequested();
    void excludeRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    InterfaceLanguage m_language;
    QToolButton* m_chevron = nullptr;
};

} // namespace qrv
