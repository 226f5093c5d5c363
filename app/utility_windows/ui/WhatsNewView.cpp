// SPDX-License-Identifier: MIT
#include "utility_windows/ui/WhatsNewView.h"

#include "core/Localizer.h"
#include "utility_windows/ui/WhatsNewMediaView.h"
#include "widgets/ClampedTextLabel.h"
#include "widgets/Palette.h"
#include "widgets/TypeScale.h"
#include "widgets/ViewParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qrv {

namespace {

// The links row: the prefix, then the links separated by "/".
QString linksHtml(const WhatsNewItem& item, const QWidget* palette)
{
    QString html;
    if (item.linkPrefix && !item.linkPrefix->isEmpty())
        html += QStringLiteral("<span style=\"color:%1\">%2</span>&nbsp;&nbsp;")
                    .arg(Palette::secondary(palette).name(), item.linkPrefix->toHtmlEscaped());
    for (qsizetype i = 0; i < item.links.size(); ++i) {
        if (i > 0)
            html += QStringLiteral("&nbsp;&nbsp;<span style=\"color:%1\">/</span>&nbsp;&nbsp;")
                        .arg(Palette::withAlpha(Palette::primary(palette), 0.3).name(QColor::HexArgb));
        const WhatsNewLink& link = item.links.at(i);
        html += QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(link.url.toString(QUrl::FullyEncoded).toHtmlEscaped(), link.title.toHtmlEscaped());
    }
    return html;
}

} // namespace

WhatsNewItemView::WhatsNewItemView(const WhatsNewItem& item, const WhatsNewLibrary& library, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("qrv-whats-new-item"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("qrv--WhatsNewItemView { background: %1; border-radius: 8px; }")
                      .arg(Palette::css(Palette::controlBackground(this))));
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(14, 14, 14, 14);
    card->setSpacing(10);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(item.title, this);
    title->setObjectName(QStringLiteral("qrv-whats-new-item-title"));
    title->setWordWrap(true);
    title->setTextFormat(Qt::PlainText);
    applyTextStyle(title, TypeScale::Scaled::headline);
    texts->addWidget(title);
    auto* body = new QLabel(item.body, this);
    body->setWordWrap(true);
    body->setTextFormat(Qt::PlainText);
    applySecondaryColor(body);
    texts->addWidget(body);
    if (!item.links.isEmpty()) {
        m_links = new QLabel(linksHtml(item, this), this);
        m_links->setObjectName(QStringLiteral("qrv-whats-new-links"));
        m_links->setTextFormat(Qt::RichText);
        m_links->setWordWrap(true);
        m_links->setOpenExternalLinks(true);
        m_links->setTextInteractionFlags(Qt::TextBrowserInteraction);
        texts->addWidget(m_links);
    }
    card->addLayout(texts);
    if (item.media)
        card->addWidget(new WhatsNewMediaView(*item.media, library, this));
}

WhatsNewView::WhatsNewView(const WhatsNewContent& content, const QString& title, InterfaceLanguage language,
                           const WhatsNewLibrary& library, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("qrv-whats-new-view"));
    setMinimumSize(520, 520);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(28, 30, 28, 22);
    stack->setSpacing(18);

    auto* heading = new QVBoxLayout;
    heading->setContentsMargins(14, 0, 14, 0);
    heading->setSpacing(12);
    m_title = new ClampedTextLabel(title, 2, column);
    m_title->setObjectName(QStringLiteral("qrv-whats-new-title"));
    applyTextStyle(m_title, TypeScale::Scaled::title2);
    heading->addWidget(m_title);
    if (content.subtitle && !content.subtitle->isEmpty()) {
        m_subtitle = new QLabel(*content.subtitle, column);
        m_subtitle->setObjectName(QStringLiteral("qrv-whats-new-subtitle"));
        m_subtitle->setWordWrap(true);
        m_subtitle->setTextFormat(Qt::PlainText);
        applySecondaryColor(m_subtitle);
        heading->addWidget(m_subtitle);
    }
    stack->addLayout(heading);

    auto* items = new QVBoxLayout;
    items->setSpacing(12);
    for (const WhatsNewItem& item : content.items)
        items->addWidget(new WhatsNewItemView(item, library, column));
    stack->addLayout(items);
    stack->addStretch(1);
    scroll->setWidget(column);
    root->addWidget(scroll, 1);
    root->addWidget(makeDivider(this));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(28, 16, 28, 16);
    buttons->addStretch(1);
    m_close = makeButton(localizedString(QStringLiteral("whats_new.close"), language), ButtonSize::regular, this);
    m_close->setObjectName(QStringLiteral("qrv-whats-new-close"));
    buttons->addWidget(m_close);
    root->addLayout(buttons);
    makeDefaultAction(this, m_close);
    connect(m_close, &QPushButton::clicked, this, &WhatsNewView::closeRequested);
}

QList<WhatsNewItemView*> WhatsNewView::itemViews() const
{
    return findChildren<WhatsNewItemView*>();
}

} // namespace qrv

#include "moc_WhatsNewView.cpp"
