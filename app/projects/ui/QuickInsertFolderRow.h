// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/ui/QuickInsertRowBase.h"

#include <QString>

#include <functional>

class QToolButton;

namespace qrv {

// A folder line of the panel's tree: a chevron that expands and collapses
// the folder in place (a double click on the name does the same; a single
// click does nothing), the folder icon and name. Its context menu shows the
// folder in the file manager or excludes it from the project.
class QuickInsertFolderRow final : public QuickInsertRowBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickInsertFolderRow)
public:
    struct Actions {
        std::function<void()> toggleExpanded;
        std::function<void()> showInFileManager;
        std::function<void()> exclude;
    };

    QuickInsertFolderRow(const QString& relativePath, const QString& name, int depth, bool expanded,
                         InterfaceLanguage language, Actions actions, QWidget* parent = nullptr);

    QToolButton* chevron() const { return m_chevron; }
    QStringList contextMenuTitles() const;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    InterfaceLanguage m_language;
    Actions m_actions;
    QToolButton* m_chevron = nullptr;
};

} // namespace qrv
