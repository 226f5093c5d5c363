// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/ui/ProjectFileRowBase.h"

#include <memory>

class QMenu;
class QToolButton;

namespace qrv {

// One favourite in the projects window's favourites list: the file's name
// over its path in the project, and a filled star that removes it from the
// favourites. A click asks for it to be selected; the context menu asks to
// show it in the file manager or to remove it. A favourite whose file is
// gone is listed all the same, and an excluded one is dimmed. Its looks
// change at once, without easing.
class ProjectFavoriteFileRow final : public ProjectFileRowBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectFavoriteFileRow)
public:
    ProjectFavoriteFileRow(const QString& relativePath, Exclusion exclusion, InterfaceLanguage language,
                           QWidget* parent = nullptr);
    ~ProjectFavoriteFileRow() override;

    QToolButton* star() const { return m_star; }
    // "Show in file manager", then "Remove from favourites".
    std::unique_ptr<QMenu> makeContextMenu();

signals:
    void removeFavoriteRequested();
    void showInFileManagerRequested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    InterfaceLanguage m_language;
    QToolButton* m_star = nullptr;
};

} // namespace qrv
