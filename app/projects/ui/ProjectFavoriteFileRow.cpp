// SPDX-License-Identifier: MIT
#include "projects/ui/ProjectFavoriteFileRow.h"

#include "core/Localizer.h"
#include "projects/ProjectRelativePath.h"
#include "projects/ui/ContextMenuItem.h"
#include "widgets/ElidedTextLine.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TypeScale.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace qrv {

ProjectFavoriteFileRow::ProjectFavoriteFileRow(const QString& relativePath, Exclusion exclusion,
                                               InterfaceLanguage language, QWidget* parent)
    : ProjectFileRowBase(relativePath, exclusion, Changes::Immediate, parent), m_language(language)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(8);

    auto* icon = new QLabel(this);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setPixmap(symbolPixmap(QStringLiteral("doc.text"), Palette::secondary(this), 16, devicePixelRatioF()));
    icon->setFixedWidth(16);
    layout->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto* name = new ElidedTextLine(ProjectRelativePath::fileName(relativePath), Qt::ElideMiddle, this);
    name->setFont(styledFont(font(), TypeScale::body));
    texts->addWidget(name);
    auto* path = new ElidedTextLine(relativePath, Qt::ElideMiddle, this);
    path->setFont(styledFont(font(), TypeScale::footnote.asMonospaced()));
    path->setColor(Palette::secondary(this));
    texts->addWidget(path);
    layout->addLayout(texts, 1);

    m_star = new QToolButton(this);
    m_star->setAutoRaise(true);
    m_star->setFocusPolicy(Qt::NoFocus);
    m_star->setFixedSize(18, 18);
    m_star->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_star->setIcon(symbolIcon(QStringLiteral("star.fill"), QColor(0xff, 0xcc, 0x00), 12));
    m_star->setIconSize(QSize(12, 12));
    m_star->setToolTip(localizedString(QStringLiteral("projects.remove_favorite"), language));
    m_star->setAccessibleName(m_star->toolTip());
    connect(m_star, &QToolButton::clicked, this, &ProjectFavoriteFileRow::removeFavoriteRequested);
    layout->addWidget(m_star);
}

ProjectFavoriteFileRow::~ProjectFavoriteFileRow() = default;

std::unique_ptr<QMenu> ProjectFavoriteFileRow::makeContextMenu()
{
    auto menu = std::make_unique<QMenu>(); // no parent: it may outlive the row
    menu->setToolTipsVisible(true);
    addContextMenuItem(*menu, QStringLiteral("projects.show_in_finder"), m_language, this,
                       &ProjectFavoriteFileRow::showInFileManagerRequested);
    addContextMenuItem(*menu, QStringLiteral("projects.remove_favorite"), m_language, this,
                       &ProjectFavoriteFileRow::removeFavoriteRequested);
    return menu;
}

void ProjectFavoriteFileRow::contextMenuEvent(QContextMenuEvent* event)
{
    const auto menu = makeContextMenu();
    menu->exec(event->globalPos());
}

} // namespace qrv

#include "moc_ProjectFavoriteFileRow.cpp"
