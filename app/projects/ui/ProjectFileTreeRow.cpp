// SPDX-License-Identifier: MIT
#include "projects/ui/ProjectFileTreeRow.h"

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
#include <QMouseEvent>
#include <QToolButton>

namespace qrv {

namespace {
QColor starColor(bool favorite, const QWidget* widget)
{
    return favorite ? QColor(0xff, 0xcc, 0x00) : Palette::accent(widget);
}
} // namespace

ProjectFileTreeRow::ProjectFileTreeRow(const ProjectFileNode& node, int depth, Expansion expansion, Favorite favorite,
                                       Exclusion exclusion, InterfaceLanguage language, QWidget* parent)
    : ProjectFileRowBase(node.relativePath, exclusion, Changes::Eased, parent), m_name(node.name),
      m_isDirectory(node.isDirectory), m_depth(depth), m_expansion(expansion), m_favorite(favorite),
      m_language(language)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(depth * kIndentPerLevel, 4, 14, 4);
    layout->setSpacing(7);

    m_chevron = new QToolButton(this);
    m_chevron->setAutoRaise(true);
    m_chevron->setFocusPolicy(Qt::NoFocus);
    m_chevron->setFixedSize(14, 18);
    m_chevron->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    if (m_isDirectory) {
        m_chevron->setIcon(symbolIcon(isExpanded() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                      Palette::secondary(this), 10));
        m_chevron->setIconSize(QSize(10, 10));
        m_chevron->setToolTip(localizedString(QStringLiteral("open"), language));
        m_chevron->setAccessibleName(m_chevron->toolTip());
        connect(m_chevron, &QToolButton::clicked, this, &ProjectFileTreeRow::expansionToggleRequested);
    } else {
        m_chevron->setEnabled(false); // keeps the names of files and folders in one column
    }
    layout->addWidget(m_chevron);

    auto* icon = new QLabel(this);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setPixmap(m_isDirectory
                        ? symbolPixmap(QStringLiteral("folder"), Palette::accent(this), 16, devicePixelRatioF())
                        : symbolPixmap(QStringLiteral("doc.text"), Palette::secondary(this), 16, devicePixelRatioF()));
    icon->setFixedWidth(16);
    layout->addWidget(icon);

    auto* label = new ElidedTextLine(m_name, Qt::ElideMiddle, this);
    label->setFont(styledFont(font(), TypeScale::body));
    label->setToolTip(relativePath());
    layout->addWidget(label, 1);

    if (!m_isDirectory) {
        m_star = new QToolButton(this);
        m_star->setAutoRaise(true);
        m_star->setFocusPolicy(Qt::NoFocus);
        m_star->setFixedSize(18, 18);
        m_star->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        m_star->setToolTip(localizedString(isFavorite() ? QStringLiteral("projects.remove_favorite")
                                                        : QStringLiteral("projects.add_favorite"),
                                           language));
        m_star->setAccessibleName(m_star->toolTip());
        connect(m_star, &QToolButton::clicked, this, &ProjectFileTreeRow::favoriteToggleRequested);
        layout->addWidget(m_star);
    }
    emphasisChanged();
}

ProjectFileTreeRow::~ProjectFileTreeRow() = default;

namespace {
constexpr double kQuietStarOpacity = 0.65;
} // namespace

double ProjectFileTreeRow::starOpacity() const
{
    return isHovered() || isSelected() || isFavorite() ? 1.0 : kQuietStarOpacity;
}

double ProjectFileTreeRow::drawnStarOpacity() const
{
    return isFavorite() ? 1.0 : kQuietStarOpacity + (1.0 - kQuietStarOpacity) * highlight().emphasis();
}

void ProjectFileTreeRow::emphasisChanged()
{
    if (!m_star)
        return;
    m_star->setIcon(symbolIcon(isFavorite() ? QStringLiteral("star.fill") : QStringLiteral("star"),
                               Palette::withAlpha(starColor(isFavorite(), this), drawnStarOpacity()), 12));
    m_star->setIconSize(QSize(12, 12));
}

std::unique_ptr<QMenu> ProjectFileTreeRow::makeContextMenu()
{
    auto menu = std::make_unique<QMenu>(); // no parent: it may outlive the row
    menu->setToolTipsVisible(true);
    addContextMenuItem(*menu, QStringLiteral("projects.show_in_finder"), m_language, this,
                       &ProjectFileTreeRow::showInFileManagerRequested);
    addContextMenuItem(*menu,
                       isDimmed() ? QStringLiteral("projects.remove_exclusion") : QStringLiteral("projects.exclude"),
                       m_language, this, &ProjectFileTreeRow::exclusionToggleRequested);
    return menu;
}

void ProjectFileTreeRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        ProjectFileRowBase::mouseDoubleClickEvent(event);
        return;
    }
    emit selectRequested();
    if (m_isDirectory)
        emit expansionToggleRequested();
}

void ProjectFileTreeRow::contextMenuEvent(QContextMenuEvent* event)
{
    const auto menu = makeContextMenu();
    menu->exec(event->globalPos());
}

} // namespace qrv

#include "moc_ProjectFileTreeRow.cpp"
