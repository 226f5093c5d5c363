// SPDX-License-Identifier: MIT
#include "projects/ui/QuickInsertPanelHeader.h"

#include "core/Localizer.h"
#include "projects/ProjectProfileStore.h"
#include "projects/ProjectQuickInsertSearchState.h"
#include "projects/ui/QuickInsertSearchField.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWindow>

#include <utility>

namespace qrv {

namespace {

// The strip at the header's left edge that moves the panel when dragged.
class DragHandle final : public QLabel {
public:
    explicit DragHandle(QWidget* parent) : QLabel(parent)
    {
        setFixedSize(16, 16);
        setAlignment(Qt::AlignCenter);
        setPixmap(symbolPixmap(QStringLiteral("line.3.horizontal"), Palette::secondary(this), 12, devicePixelRatioF()));
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && window()->windowHandle())
            window()->windowHandle()->startSystemMove();
    }
};

QToolButton* modeButton(QWidget* parent, const QString& symbol, const QString& tooltip)
{
    auto* button = new QToolButton(parent);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(24, 20);
    button->setToolTip(tooltip);
    button->setProperty("symbol", symbol);
    return button;
}

} // namespace

QuickInsertPanelHeader::QuickInsertPanelHeader(ProjectProfileStore& store, ProjectQuickInsertSearchState& search,
                                               InterfaceLanguage language, QWidget* parent)
    : QWidget(parent), m_store(store), m_search(search), m_language(language)
{
    setFocusPolicy(Qt::NoFocus);
    auto* header = new QHBoxLayout(this);
    header->setContentsMargins(12, 12, 12, 2);
    header->setSpacing(8);
    header->addWidget(new DragHandle(this));

    m_projectButton = new QToolButton(this);
    m_projectButton->setPopupMode(QToolButton::InstantPopup);
    m_projectButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_projectButton->setAutoRaise(true);
    m_projectButton->setFocusPolicy(Qt::NoFocus);
    m_projectButton->setMaximumWidth(176);
    QFont headline = m_projectButton->font();
    headline.setBold(true);
    m_projectButton->setFont(headline);
    m_projectButton->setMenu(new QMenu(m_projectButton));
    header->addWidget(m_projectButton);

    m_searchField = new QuickInsertSearchField(text("projects.search_placeholder"), this);
    connect(m_searchField, &QuickInsertSearchField::clicked, this, [this] { m_search.openSearch(); });
    header->addWidget(m_searchField, 1);

    auto* switcher = new QWidget(this);
    switcher->setObjectName(QStringLiteral("modeSwitch"));
    switcher->setStyleSheet(QStringLiteral("#modeSwitch { background: %1; border-radius: 7px; }")
                                .arg(Palette::css(Palette::withAlpha(Palette::control(this), 0.8))));
    auto* switchLayout = new QHBoxLayout(switcher);
    switchLayout->setContentsMargins(2, 2, 2, 2);
    switchLayout->setSpacing(2);
    m_treeButton = modeButton(switcher, QStringLiteral("list.bullet.indent"), text("projects.files_tree_view"));
    m_favoritesButton = modeButton(switcher, QStringLiteral("star.fill"), text("projects.favorites"));
    // A mode is chosen however its button changes (a click, an assistive
    // tool's toggle); the shown mode cannot be switched off: its mark
    // springs back, and the press still writes the mode.
    for (auto [button, mode] :
         {std::pair{m_treeButton, DisplayMode::Tree}, {m_favoritesButton, DisplayMode::Favorites}}) {
        connect(button, &QToolButton::toggled, this, [this, button, mode](bool on) {
            if (on == (mode == m_shownMode))
                return;
            if (!on) {
                const QSignalBlocker blocker(button);
                button->setChecked(true);
            }
            emit displayModeChosen(mode);
        });
    }
    switchLayout->addWidget(m_treeButton);
    switchLayout->addWidget(m_favoritesButton);
    header->addWidget(switcher);
}

QString QuickInsertPanelHeader::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_language);
}

void QuickInsertPanelHeader::refresh(DisplayMode mode)
{
    m_shownMode = mode;
    const auto active = m_store.activeProject();
    const QString title = active ? active->name : text("projects");
    m_projectButton->setText(m_projectButton->fontMetrics().elidedText(title, Qt::ElideMiddle, 150));
    m_projectButton->setToolTip(title);
    QMenu* menu = m_projectButton->menu();
    menu->clear();
    for (const ProjectProfile& project : m_store.projects()) {
        QAction* action = menu->addAction(project.name + QStringLiteral("\n") + project.rootPath);
        action->setToolTip(project.name);
        action->setCheckable(true);
        action->setChecked(m_store.activeProjectId() == project.id);
        const QUuid id = project.id;
        connect(action, &QAction::triggered, this, [this, id] { m_store.setActiveProject(id); });
    }

    m_searchField->showSearch(m_search.isVisible(), m_search.text());

    for (QToolButton* button : {m_treeButton, m_favoritesButton}) {
        const bool current = (button == m_favoritesButton) == (mode == DisplayMode::Favorites);
        button->setChecked(current);
        button->setIcon(symbolIcon(button->property("symbol").toString(),
                                   current ? Palette::inkOnColor() : Palette::secondary(this), 12));
        button->setStyleSheet(current
                                  ? QStringLiteral("QToolButton { background: %1; border-radius: 5px; border: none; }")
                                        .arg(Palette::css(Palette::accent(this)))
                                  : QStringLiteral("QToolButton { background: transparent; border: none; }"));
    }
}

} // namespace qrv

#include "moc_QuickInsertPanelHeader.cpp"
