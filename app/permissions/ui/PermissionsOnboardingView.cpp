// SPDX-License-Identifier: MIT
#include "permissions/ui/PermissionsOnboardingView.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "permissions/PermissionsService.h"
#include "permissions/ui/PermissionRow.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TypeScale.h"
#include "widgets/ViewParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qrv {

PermissionsOnboardingView::PermissionsOnboardingView(PermissionsService& permissions, AppSettings& settings,
                                                     QWidget* parent)
    : QWidget(parent), m_permissions(permissions), m_settings(settings)
{
    setObjectName(QStringLiteral("qrv-permissions-view"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new QWidget(this);
    // At most the sheet's own width, and never wider than the window.
    sheet->setMaximumWidth(460 + 2 * 24);
    outer->addWidget(sheet, 0, Qt::AlignHCenter | Qt::AlignTop);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* icon = new QLabel(sheet);
    icon->setPixmap(
        symbolPixmap(QStringLiteral("keyboard.badge.ellipsis"), Palette::accent(this), 28, devicePixelRatioF()));
    m_title = new QLabel(sheet);
    applyTextStyle(m_title, TypeScale::Scaled::title2);
    header->addWidget(icon);
    header->addWidget(m_title, 1);
    column->addLayout(header);

    m_body = new QLabel(sheet);
    m_body->setWordWrap(true);
    applySecondaryColor(m_body);
    column->addWidget(m_body);

    for (const PermissionKind kind : kAllPermissionKinds)
        column->addWidget(new PermissionRow(kind, permissions, settings, PermissionRow::Style::compact, sheet));

    auto* footer = new QHBoxLayout;
    m_checkAgain = makeButton(QString(), ButtonSize::regular, sheet);
    m_checkAgain->setObjectName(QStringLiteral("qrv-permissions-check-again"));
    m_done = makeButton(QString(), ButtonSize::regular, sheet);
    m_done->setObjectName(QStringLiteral("qrv-permissions-done"));
    footer->addWidget(m_checkAgain);
    footer->addStretch(1);
    footer->addWidget(m_done);
    column->addLayout(footer);
    column->addStretch(1);
    makeDefaultAction(this, m_done);

    connect(m_checkAgain, &QPushButton::clicked, this, [this] { m_permissions.refresh(); });
    connect(m_done, &QPushButton::clicked, this, &PermissionsOnboardingView::done);
    connect(&settings, &AppSettings::interfaceLanguageChanged, this, &PermissionsOnboardingView::retranslate);
    retranslate();
}

void PermissionsOnboardingView::retranslate()
{
    const InterfaceLanguage language = m_settings.interfaceLanguage();
    m_title->setText(localizedString(QStringLiteral("permissions_title"), language));
    m_body->setText(localizedString(QStringLiteral("permissions_body"), language));
    for (auto [button, key] : {std::pair{m_checkAgain, "check_again"}, std::pair{m_done, "done"}}) {
        button->setText(localizedString(QString::fromLatin1(key), language));
        button->setToolTip(button->text());
    }
}

QList<PermissionRow*> PermissionsOnboardingView::rows() const
{
    return findChildren<PermissionRow*>();
}

void PermissionsOnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    m_permissions.refresh();
}

} // namespace qrv

#include "moc_PermissionsOnboardingView.cpp"
