// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/ui/ProjectFileRowBase.h"

#include <functional>
#include <memory>

class QMenu;
class QToolButton;

namespace qrv {

// One favourite in the projects window's favourites list: the file's name
// over its path in the project, and a filled star that removes it from the
// favourites. A click selects it; the context menu shows it in the file
// manager or removes it. A favourite whose file is gone is listed all the
// same, and an excluded one is dimmed.
class ProjectFavoriteFileRow final : public ProjectFileRowBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectFavoriteFileRow)
public:
    struct Actions {
        std::function<void()> select;
        std::function<void()> removeFavorite;
        std::function<void()> showInFileManager;
    };

    ProjectFavoriteFileRow(const QString& relativePath, Exclusion exclusion, InterfaceLanguage language,
                           Actions actions, QWidget* parent = nullptr);
    ~ProjectFavoriteFileRow() override;

    QToolButton* star() const { return m_star; }
    // "Show in file manager", then "Remove from favourites".
    std::unique_ptr<QMenu> makeContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    InterfaceLanguage m_language;
    Actions m_actions;
    QToolButton* m_star = nullptr;
};

} // namespace qrv
