// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QLabel;

namespace qrv {

// The placeholder of the projects window: a symbol over a short title and,
// when given, a wrapping subtitle, centred in all the space it is offered.
// Stands where a list has nothing to show (no projects, no selected
// project, no favourites, a folder still being read).
class ProjectsEmptyState final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectsEmptyState)
public:
    // `title` and `subtitle` are already localised; an empty subtitle shows none.
    ProjectsEmptyState(const QString& symbol, const QString& title, const QString& subtitle = QString(),
                       QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    QString title() const;
    QString subtitle() const;

private:
    QString m_symbol;
    QLabel* m_title;
    QLabel* m_subtitle = nullptr;
};

} // namespace qrv
