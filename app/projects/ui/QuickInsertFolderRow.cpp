// SPDX-License-Identifier: MIT
#include "projects/ui/QuickInsertFolderRow.h"

#include "core/Localizer.h"
#include "widgets/ElidedTextLine.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace qrv {

QuickInsertFolderRow::QuickInsertFolderRow(const QString& relativePath, const QString& name, int depth, bool expanded,
                                           InterfaceLanguage language, QWidget* parent)
    : QuickInsertRowBase(kEaseMilliseconds, parent), m_language(language)
{
    setToolTip(relativePath);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(depth * kIndentPerLevel, 4, 14, 4);
    layout->setSpacing(7);

    m_chevron = new QToolButton(this);
    m_chevron->setAutoRaise(true);
    m_chevron->setFocusPolicy(Qt::NoFocus);
    m_chevron->setFixedSize(22, 22);
    m_chevron->setIcon(symbolIcon(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                  Palette::secondary(this), 10));
    m_chevron->setToolTip(localizedString(QStringLiteral("open"), language));
    connect(m_chevron, &QToolButton::clicked, this, &QuickInsertFolderRow::expansionToggleRequested);
    layout->addWidget(m_chevron);

    auto* icon = new QLabel(this);
    icon->setPixmap(symbolPixmap(QStringLiteral("folder"), Palette::accent(this), 16, devicePixelRatioF()));
    icon->setFixedWidth(16);
    layout->addWidget(icon);
    layout->addWidget(new ElidedTextLine(name, Qt::ElideMiddle, this), 1);
}

QStringList QuickInsertFolderRow::contextMenuTitles() const
{
    return {localizedString(QStringLiteral("projects.show_in_finder"), m_language),
            localizedString(QStringLiteral("projects.exclude"), m_language)};
}

void QuickInsertFolderRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit expansionToggleRequested();
}

void QuickInsertFolderRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const QStringList titles = contextMenuTitles();
    QAction* show = menu.addAction(titles[0]);
    show->setToolTip(titles[0]);
    QAction* exclude = menu.addAction(titles[1]);
    exclude->setToolTip(titles[1]);
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == show)
        emit showInFileManagerRequested();
    else if (chosen == exclude)
        emit excludeRequested();
}

} // namespace qrv

#include "moc_QuickInsertFolderRow.cpp"
