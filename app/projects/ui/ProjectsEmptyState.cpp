// SPDX-License-Identifier: MIT
#include "projects/ui/ProjectsEmptyState.h"

#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TypeScale.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qrv {

ProjectsEmptyState::ProjectsEmptyState(const QString& symbol, const QString& title, const QString& subtitle,
                                       QWidget* parent)
    : QWidget(parent), m_symbol(symbol)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addStretch(1);

    auto* icon = new QLabel(this);
    icon->setPixmap(symbolPixmap(symbol, Palette::secondary(this), 26, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    m_title = new QLabel(title, this);
    m_title->setFont(styledFont(font(), TypeScale::caption));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    setTextColor(m_title, Palette::secondary(this));
    layout->addWidget(m_title);

    if (!subtitle.isEmpty()) {
        m_subtitle = new QLabel(subtitle, this);
        m_subtitle->setFont(styledFont(font(), TypeScale::footnote));
        m_subtitle->setAlignment(Qt::AlignCenter);
        m_subtitle->setWordWrap(true);
        setTextColor(m_subtitle, Palette::secondary(this));
        layout->addWidget(m_subtitle);
    }
    layout->addStretch(1);
}

QString ProjectsEmptyState::title() const
{
    return m_title->text();
}

QString ProjectsEmptyState::subtitle() const
{
    return m_subtitle ? m_subtitle->text() : QString();
}

} // namespace qrv

#include "moc_ProjectsEmptyState.cpp"
