// SPDX-License-Identifier: MIT
#include "projects/ui/ProjectListRow.h"

#include "core/Localizer.h"
#include "projects/ui/ContextMenuItem.h"
#include "widgets/ElidedTextLine.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TypeScale.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qrv {

ProjectListRow::ProjectListRow(const ProjectProfile& project, Selection selection, Activity activity, Indexing indexing,
                               InterfaceLanguage language, QWidget* parent)
    : QAbstractButton(parent), m_projectID(project.id), m_selection(selection), m_activity(activity),
      m_indexing(indexing), m_language(language)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(
        localizedString(isActiveRow() ? QStringLiteral("projects.active") : QStringLiteral("projects.set_active"),
                        language));
    setAccessibleName(project.name);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setPixmap(
        symbolPixmap(symbol(), isActiveRow() ? Palette::green() : Palette::secondary(this), 16, devicePixelRatioF()));
    icon->setFixedWidth(16);
    layout->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto* name = new ElidedTextLine(project.name, Qt::ElideRight, this);
    name->setFont(styledFont(font(), TypeScale::body));
    texts->addWidget(name);
    auto* path = new ElidedTextLine(project.rootPath, Qt::ElideMiddle, this);
    path->setFont(styledFont(font(), TypeScale::footnote));
    path->setColor(Palette::secondary(this));
    texts->addWidget(path);
    layout->addLayout(texts, 1);

    connect(this, &QAbstractButton::clicked, this, &ProjectListRow::selectRequested);
}

ProjectListRow::~ProjectListRow() = default;

QString ProjectListRow::symbol() const
{
    return isActiveRow() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("folder");
}

QSize ProjectListRow::sizeHint() const
{
    // As narrow as the symbol and the margins: the texts are cut to fit.
    return {layout()->minimumSize().width(), layout()->sizeHint().height()};
}

std::unique_ptr<QMenu> ProjectListRow::makeContextMenu()
{
    auto menu = std::make_unique<QMenu>(); // no parent: it may outlive the row
    menu->setToolTipsVisible(true);
    addContextMenuItem(*menu, QStringLiteral("projects.refresh_index"), m_language, this,
                       &ProjectListRow::refreshIndexRequested)
        ->setEnabled(m_indexing == Indexing::Idle);
    addContextMenuItem(*menu, QStringLiteral("projects.set_active"), m_language, this,
                       &ProjectListRow::setActiveRequested);
    addContextMenuItem(*menu, QStringLiteral("projects.remove"), m_language, this, &ProjectListRow::removeRequested);
    return menu;
}

void ProjectListRow::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu's action may rebuild the sidebar; the row goes only later.
    const auto menu = makeContextMenu();
    menu->exec(event->globalPos());
}

void ProjectListRow::paintEvent(QPaintEvent*)
{
    if (!isSelectedRow())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, Palette::withAlpha(Palette::accent(this), 0.18));
}

} // namespace qrv

#include "moc_ProjectListRow.cpp"
