// SPDX-License-Identifier: MIT
#include "projects/ui/QuickInsertFileRow.h"

#include "core/Localizer.h"
#include "projects/ProjectRelativePath.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace qrv {

namespace {

QLabel* checkMark(QWidget* parent)
{
    // A green disc with a white tick drawn over it.
    const qreal ratio = parent->devicePixelRatioF();
    QPixmap disc = symbolPixmap(QStringLiteral("checkmark.circle.fill"), Palette::green(), 18, ratio);
    {
        QPainter painter(&disc);
        const QPixmap tick = symbolPixmap(QStringLiteral("checkmark"), Palette::inkOnColor(), 12, ratio);
        painter.drawPixmap(QPointF(3, 3), tick);
    }
    auto* mark = new QLabel(parent);
    mark->setPixmap(disc);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->setFixedSize(18, 18);
    return mark;
}

} // namespace

QuickInsertFileRow::QuickInsertFileRow(const QString& relativePath, int depth, bool showPath,
                                       InterfaceLanguage language, const std::optional<QuickInsertFeedback>& feedback,
                                       const QString& extraTitle, QWidget* parent)
    : QuickInsertRowBase(parent), m_relativePath(relativePath), m_language(language), m_extraTitle(extraTitle)
{
    setToolTip(relativePath);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(depth * kIndentPerLevel, 4, 14, 4);
    layout->setSpacing(7);
    layout->addSpacing(22); // the chevron's place, so names line up with folder names

    m_nameButton = new QToolButton(this);
    m_nameButton->setAutoRaise(true);
    m_nameButton->setFocusPolicy(Qt::NoFocus);
    m_nameButton->setCursor(Qt::PointingHandCursor);
    m_nameButton->setToolTip(localizedString(QStringLiteral("projects.insert_file_name"), language));
    m_nameButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_nameButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    auto* nameLayout = new QHBoxLayout(m_nameButton);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->setSpacing(7);
    auto* icon = new QLabel(m_nameButton);
    icon->setPixmap(symbolPixmap(QStringLiteral("doc.text"), Palette::secondary(this), 16, devicePixelRatioF()));
    icon->setFixedWidth(16);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    nameLayout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new QLabel(ProjectRelativePath::fileName(relativePath), m_nameButton);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    int height = name->sizeHint().height();
    if (showPath) {
        auto* path = new QLabel(relativePath, m_nameButton);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(font().pointSizeF() * 0.8);
        path->setFont(mono);
        path->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(Palette::secondary(this))));
        path->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(path);
        height += 1 + path->sizeHint().height();
    }
    nameLayout->addLayout(texts, 1);
    m_nameMark = checkMark(m_nameButton);
    nameLayout->addWidget(m_nameMark);
    m_nameButton->setMinimumHeight(height);
    layout->addWidget(m_nameButton, 1);

    m_pathButton = new QToolButton(this);
    m_pathButton->setAutoRaise(true);
    m_pathButton->setFocusPolicy(Qt::NoFocus);
    m_pathButton->setCursor(Qt::PointingHandCursor);
    m_pathButton->setFixedSize(28, 24);
    m_pathButton->setIcon(symbolIcon(QStringLiteral("link"), Palette::secondary(this), 15));
    m_pathButton->setToolTip(localizedString(QStringLiteral("projects.insert_file_path"), language));
    auto* pathLayout = new QHBoxLayout(m_pathButton);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    m_pathMark = checkMark(m_pathButton);
    pathLayout->addWidget(m_pathMark, 0, Qt::AlignCenter);
    layout->addWidget(m_pathButton);

    const bool markName = feedback && feedback->relativePath == relativePath && !feedback->insertFullPath;
    const bool markPath = feedback && feedback->relativePath == relativePath && feedback->insertFullPath;
    m_nameMark->setVisible(markName);
    m_pathMark->setVisible(markPath);
    if (markPath)
        m_pathButton->setIcon(QIcon());

    connect(m_nameButton, &QToolButton::clicked, this, [this] { emit insertRequested(false); });
    connect(m_pathButton, &QToolButton::clicked, this, [this] { emit insertRequested(true); });
}

bool QuickInsertFileRow::showsMarkOnName() const
{
    return !m_nameMark->isHidden();
}

bool QuickInsertFileRow::showsMarkOnPath() const
{
    return !m_pathMark->isHidden();
}

QStringList QuickInsertFileRow::contextMenuTitles() const
{
    QStringList titles{localizedString(QStringLiteral("projects.show_in_finder"), m_language)};
    if (!m_extraTitle.isEmpty())
        titles << m_extraTitle;
    return titles;
}

void QuickInsertFileRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const QStringList titles = contextMenuTitles();
    QAction* show = menu.addAction(titles.first());
    show->setToolTip(titles.first());
    QAction* extra = nullptr;
    if (titles.size() > 1) {
        extra = menu.addAction(titles[1]);
        extra->setToolTip(titles[1]);
    }
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == show)
        emit showInFileManagerRequested();
    else if (chosen && chosen == extra)
        emit extraItemChosen();
}

} // namespace qrv
