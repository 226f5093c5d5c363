// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/ProjectProfile.h"

#include <QAbstractButton>

#include <memory>

class QMenu;

namespace qrv {

// One project in the projects window's sidebar: a green check when it is the
// active project (a folder otherwise), its name over its folder, on the
// accent fill while it is the selected one. A click asks for it to be
// selected; its context menu asks to refresh its file index, to make it
// active or to remove it. The row reports each of these by a signal.
class ProjectListRow final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectListRow)
public:
    enum class Selection { NotSelected, Selected };
    enum class Activity { Inactive, Active };
    enum class Indexing { Idle, Running };

    ProjectListRow(const ProjectProfile& project, Selection selection, Activity activity, Indexing indexing,
                   InterfaceLanguage language, QWidget* parent = nullptr);
    ~ProjectListRow() override;

    QUuid projectID() const { return m_projectID; }
    bool isSelectedRow() const { return m_selection == Selection::Selected; }
    bool isActiveRow() const { return m_activity == Activity::Active; }
    // The symbol before the name ("checkmark.circle.fill" or "folder").
    QString symbol() const;

    // The context menu: refresh the index (disabled while it runs), set
    // active, remove. Its items emit the row's signals when triggered.
    std::unique_ptr<QMenu> makeContextMenu();

    QSize sizeHint() const override;

signals:
    void selectRequested();
    void refreshIndexRequested();
    void setActiveRequested();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QUuid m_projectID;
    Selection m_selection;
    Activity m_activity;
    Indexing m_indexing;
    InterfaceLanguage m_language;
};

} // namespace qrv
