// SPDX-License-Identifier: MIT
#include "projects/ui/QuickInsertFileRow.h"

#include "core/Localizer.h"
#include "projects/ProjectRelativePath.h"
#include "widgets/ElidedTextLine.h"
#include "widgets/Palette.h"
#include "widgets/ScaleFadeEffect.h"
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

QLabel* checkMark(QWidget* parent, ScaleFadeEffect*& look)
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
    look = new ScaleFadeEffect(QuickInsertFileRow::kMarkStartScale, mark);
    mark->setGraphicsEffect(look);
    mark->hide();
    return mark;
}

} // namespace

QuickInsertFileRow::QuickInsertFileRow(const QString& relativePath, int depth, bool showPath,
                                       InterfaceLanguage language, const QuickInsertMarks* marks,
                                       const QString& extraTitle, QWidget* parent)
    : QuickInsertRowBase(kEaseMilliseconds, parent), m_relativePath(relativePath), m_language(language),
      m_extraTitle(extraTitle), m_marks(marks)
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
    // The file's own name and path, as they are; a long one gives way in its
    // middle, where the row ends.
    auto* name = new ElidedTextLine(ProjectRelativePath::fileName(relativePath), Qt::ElideMiddle, m_nameButton);
    texts->addWidget(name);
    int height = name->sizeHint().height();
    if (showPath) {
        auto* path = new ElidedTextLine(relativePath, Qt::ElideMiddle, m_nameButton);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(font().pointSizeF() * 0.8);
        path->setFont(mono);
        path->setColor(Palette::secondary(this));
        texts->addWidget(path);
        height += 1 + path->sizeHint().height();
    }
    nameLayout->addLayout(texts, 1);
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
    layout->addWidget(m_pathButton);

    if (m_marks) {
        connect(m_marks, &QuickInsertMarks::changed, this, &QuickInsertFileRow::showMarks);
        showMarks();
    }

    connect(m_nameButton, &QToolButton::clicked, this, [this] { emit insertRequested(false); });
    connect(m_pathButton, &QToolButton::clicked, this, [this] { emit insertRequested(true); });
}

void QuickInsertFileRow::showMarks()
{
    for (const bool fullPath : {false, true}) {
        QLabel*& mark = fullPath ? m_pathMark : m_nameMark;
        ScaleFadeEffect*& look = fullPath ? m_pathMarkLook : m_nameMarkLook;
        const bool shown = m_marks->isShown(m_relativePath, fullPath);
        if (!mark) {
            // Made the first time it shows: a list builds many rows and
            // marks one.
            if (!shown)
                continue;
            QToolButton* button = fullPath ? m_pathButton : m_nameButton;
            mark = checkMark(button, look);
            auto* buttonLayout = static_cast<QHBoxLayout*>(button->layout());
            if (fullPath)
                buttonLayout->addWidget(mark, 0, Qt::AlignCenter);
            else
                buttonLayout->addWidget(mark);
        }
        look->setProgress(m_marks->progress(m_relativePath, fullPath));
        // Kept out of the way (and of painting) while it has no mark.
        mark->setVisible(shown);
    }
}

bool QuickInsertFileRow::showsMarkOnName() const
{
    return m_nameMark && !m_nameMark->isHidden();
}

bool QuickInsertFileRow::showsMarkOnPath() const
{
    return m_pathMark && !m_pathMark->isHidden();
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

#include "moc_QuickInsertFileRow.cpp"
