// SPDX-License-Identifier: MIT
#include "utility_windows/ui/HelpView.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "permissions/PermissionsService.h"
#include "permissions/ui/PermissionRow.h"
#include "utility_windows/HelpContent.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TypeScale.h"
#include "widgets/ViewParts.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qrv {

namespace {

const char* const kSectionProperty = "qrvHelpSection";

// A section: its title in the headline style, then one bulleted line per row.
QWidget* makeSection(const HelpSectionText& section, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setProperty(kSectionProperty, section.title);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* title = new QLabel(section.title, box);
    title->setObjectName(QStringLiteral("qrv-help-section-title"));
    applyTextStyle(title, TypeScale::Scaled::headline);
    title->setWordWrap(true);
    column->addWidget(title);
    for (const QString& row : section.rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* bullet = new QLabel(QStringLiteral("•"), box);
        applySecondaryColor(bullet);
        applyTextStyle(bullet, TypeScale::Scaled::callout);
        auto* text = new QLabel(row, box);
        text->setObjectName(QStringLiteral("qrv-help-row"));
        text->setWordWrap(true);
        applyTextStyle(text, TypeScale::Scaled::callout);
        line->addWidget(bullet, 0, Qt::AlignTop);
        line->addWidget(text, 1, Qt::AlignTop);
        column->addLayout(line);
    }
    return box;
}

} // namespace

HelpView::HelpView(PermissionsService& permissions, AppSettings& settings, QUrl website, QWidget* parent)
    : QWidget(parent), m_permissions(permissions), m_settings(settings), m_websiteUrl(std::move(website))
{
    setObjectName(QStringLiteral("qrv-help-view"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(
        symbolPixmap(QStringLiteral("questionmark.circle.fill"), Palette::accent(this), 28, devicePixelRatioF()));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* headerColumn = new QVBoxLayout;
    headerColumn->setSpacing(2);
    m_title = new QLabel(this);
    applyTextStyle(m_title, TypeScale::Scaled::title2);
    m_subtitle = new QLabel(this);
    m_subtitle->setWordWrap(true);
    applyTextStyle(m_subtitle, TypeScale::Scaled::caption);
    applySecondaryColor(m_subtitle);
    m_copyright = new QLabel(this);
    m_copyright->setWordWrap(true);
    applyTextStyle(m_copyright, TypeScale::Scaled::caption2);
    applySecondaryColor(m_copyright);
    headerColumn->addWidget(m_title);
    headerColumn->addWidget(m_subtitle);
    headerColumn->addWidget(m_copyright);
    if (m_websiteUrl.isValid() && !m_websiteUrl.isEmpty()) {
        const QString address = m_websiteUrl.toString();
        m_website = new QPushButton(address, this);
        m_website->setObjectName(QStringLiteral("qrv-help-website"));
        m_website->setFlat(true);
        m_website->setCursor(Qt::PointingHandCursor);
        m_website->setToolTip(address);
        applyTextStyle(m_website, TypeScale::Scaled::caption2);
        m_website->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 1px 3px; "
                                                "text-align: left; border-radius: 4px; }"
                                                "QPushButton:hover { background: %2; }")
                                     .arg(Palette::css(Palette::accent(this)),
                                          Palette::css(Palette::withAlpha(Palette::accent(this), 0.1))));
        connect(m_website, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(m_websiteUrl); });
        headerColumn->addWidget(m_website, 0, Qt::AlignLeft);
    }
    header->addLayout(headerColumn, 1);
    root->addLayout(header);
    root->addWidget(makeDivider(this));

    // The sections.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("qrv-help-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    root->addWidget(m_scroll, 1);
    root->addWidget(makeDivider(this));

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(8);
    m_license = makeButton(QString(), ButtonSize::small, this);
    m_notices = makeButton(QString(), ButtonSize::small, this);
    m_feedback = makeButton(QString(), ButtonSize::small, this);
    m_close = makeButton(QString(), ButtonSize::regular, this);
    m_close->setObjectName(QStringLiteral("qrv-help-close"));
    footer->addWidget(m_license);
    footer->addWidget(m_notices);
    footer->addWidget(m_feedback);
    footer->addStretch(1);
    footer->addWidget(m_close);
    root->addLayout(footer);
    makeDefaultAction(this, m_close);

    connect(m_license, &QPushButton::clicked, this,
            [this] { emit legalDocumentRequested(LegalDocument::licenseAgreement); });
    connect(m_notices, &QPushButton::clicked, this,
            [this] { emit legalDocumentRequested(LegalDocument::thirdPartyNotices); });
    connect(m_feedback, &QPushButton::clicked, this, &HelpView::feedbackRequested);
    connect(m_close, &QPushButton::clicked, this, &HelpView::closeRequested);
    connect(&settings, &AppSettings::interfaceLanguageChanged, this, &HelpView::rebuild);
    rebuild();
}

void HelpView::rebuild()
{
    const InterfaceLanguage language = m_settings.interfaceLanguage();
    auto text = [language](const char* key) { return localizedString(QString::fromLatin1(key), language); };
    m_title->setText(text("help_title"));
    m_subtitle->setText(text("help_subtitle"));
    m_copyright->setText(text("legal.copyright"));
    for (auto [button, key] :
         {std::pair{m_license, "legal.license_agreement"}, std::pair{m_notices, "legal.third_party_notices"},
          std::pair{m_feedback, "feedback.open"}}) {
        button->setText(text(key));
        button->setToolTip(text(key));
    }
    m_close->setText(text("close"));
    m_close->setToolTip(text("close_help"));

    const int scrolled = m_scroll->verticalScrollBar()->value();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("qrv-help-content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    const HelpSections sections = HelpContent::sections(language);
    for (const HelpSectionText& section : sections.beforePermissions)
        column->addWidget(makeSection(section, content));

    // The permissions block: heading, the three rows, "check again".
    m_permissionsBlock = new QWidget(content);
    m_permissionsBlock->setObjectName(QStringLiteral("qrv-help-permissions"));
    auto* block = new QVBoxLayout(m_permissionsBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(10);
    auto* heading = new QLabel(text("macos_permissions"), m_permissionsBlock);
    applyTextStyle(heading, TypeScale::Scaled::headline);
    block->addWidget(heading);
    for (const PermissionKind kind : kAllPermissionKinds)
        block->addWidget(
            new PermissionRow(kind, m_permissions, m_settings, PermissionRow::Style::detailed, m_permissionsBlock));
    auto* checkAgain = makeButton(text("check_again"), ButtonSize::small, m_permissionsBlock,
                                  text("refresh_permission_status"));
    checkAgain->setObjectName(QStringLiteral("qrv-help-check-again"));
    connect(checkAgain, &QPushButton::clicked, this, [this] { m_permissions.refresh(); });
    block->addWidget(checkAgain, 0, Qt::AlignLeft);
    column->addWidget(m_permissionsBlock);

    for (const HelpSectionText& section : sections.afterPermissions)
        column->addWidget(makeSection(section, content));
    column->addStretch(1);

    delete m_scroll->takeWidget();
    m_scroll->setWidget(content);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

void HelpView::revealPermissions()
{
    auto scroll = [this] {
        if (!m_permissionsBlock)
            return;
        m_scroll->widget()->adjustSize(); // the block has its place once laid out
        QScrollBar* bar = m_scroll->verticalScrollBar();
        bar->setValue(std::min(bar->maximum(), std::max(0, m_permissionsBlock->y() - 20)));
    };
    scroll();
    // A window shown a moment ago lays its scroll area out on a later turn.
    QTimer::singleShot(0, this, scroll);
}

QStringList HelpView::shownSectionTitles() const
{
    QStringList titles;
    const auto* content = m_scroll->widget();
    for (const QWidget* child : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child == m_permissionsBlock)
            titles.append(QString());
        else if (child->property(kSectionProperty).isValid())
            titles.append(child->property(kSectionProperty).toString());
    }
    return titles;
}

QStringList HelpView::shownRows(const QString& title) const
{
    const auto* content = m_scroll->widget();
    for (const QWidget* child : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->property(kSectionProperty).toString() != title)
            continue;
        QStringList rows;
        for (const QLabel* label : child->findChildren<QLabel*>(QStringLiteral("qrv-help-row")))
            rows.append(label->text());
        return rows;
    }
    return {};
}

QList<PermissionRow*> HelpView::permissionRows() const
{
    return m_permissionsBlock ? m_permissionsBlock->findChildren<PermissionRow*>() : QList<PermissionRow*>();
}

} // namespace qrv

#include "moc_HelpView.cpp"
