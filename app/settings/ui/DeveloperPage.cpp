// SPDX-License-Identifier: MIT
#include "settings/ui/DeveloperPage.h"

#include "core/AppNavigator.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "settings/ui/SettingsSection.h"
#include "widgets/Palette.h"
#include "widgets/SeparatorRule.h"
#include "widgets/SymbolIcon.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qrv {

namespace {

QPushButton* symbolButton(const QString& symbol, const QString& text, const QColor& ink, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setIcon(QIcon(symbolPixmap(symbol, ink, 14, parent->devicePixelRatioF())));
    button->setAutoDefault(false);
    return button;
}

} // namespace

DeveloperPage::DeveloperPage(Parts parts, InterfaceLanguage language, QWidget* parent)
    : QWidget(parent), m_parts(std::move(parts))
{
    const auto text = [language](const char* key) { return localizedString(QString::fromLatin1(key), language); };
    AppSettings& settings = m_parts.settings;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* section = new SettingsSection(text("developer_settings"), this);
    section->setObjectName(QStringLiteral("qrv-section-developer"));

    m_developerMode = new QCheckBox(text("developer_mode"), section);
    m_developerMode->setObjectName(QStringLiteral("qrv-developer-mode"));
    m_developerMode->setToolTip(text("developer_mode"));
    m_developerMode->setChecked(settings.developerModeEnabled());
    connect(m_developerMode, &QCheckBox::toggled, this, &DeveloperPage::setDeveloperModeEnabled);
    followSetting(m_developerMode, settings, &AppSettings::developerModeEnabledChanged);
    section->addRow(m_developerMode);

    m_pinnedFiles = new QCheckBox(text("developer_show_pinned_files_panel"), section);
    m_pinnedFiles->setObjectName(QStringLiteral("qrv-developer-pinned-files"));
    m_pinnedFiles->setToolTip(text("developer_show_pinned_files_panel_help"));
    m_pinnedFiles->setChecked(settings.developerShowPinnedFilesPanel());
    connect(m_pinnedFiles, &QCheckBox::toggled, &settings, &AppSettings::setDeveloperShowPinnedFilesPanel);
    followSetting(m_pinnedFiles, settings, &AppSettings::developerShowPinnedFilesPanelChanged);
    section->addRow(m_pinnedFiles);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_logs = symbolButton(QStringLiteral("text.page"), text("developer_logs"), Palette::primary(this), section);
    m_logs->setObjectName(QStringLiteral("qrv-developer-logs"));
    m_logs->setToolTip(text("developer_logs"));
    m_logs->setEnabled(settings.developerModeEnabled());
    connect(&settings, &AppSettings::developerModeEnabledChanged, m_logs, &QPushButton::setEnabled);
    connect(m_logs, &QPushButton::clicked, this, &DeveloperPage::developerLogRequested);
    buttons->addWidget(m_logs);
    m_whatsNew = symbolButton(QStringLiteral("sparkles"), text("developer.whats_new_preview.button"),
                              Palette::primary(this), section);
    m_whatsNew->setObjectName(QStringLiteral("qrv-developer-whats-new"));
    m_whatsNew->setToolTip(text("developer.whats_new_preview.help"));
    connect(m_whatsNew, &QPushButton::clicked, this, [this] { m_parts.navigator.showWhatsNewPreview(); });
    buttons->addWidget(m_whatsNew);
    buttons->addStretch(1);
    section->addLayout(buttons);

    auto* line = makeSeparatorRule(section);
    section->addRow(line);

    auto* resetRow = new QHBoxLayout;
    resetRow->setContentsMargins(0, 0, 0, 0);
    m_reset = symbolButton(QStringLiteral("arrow.counterclockwise"), text("developer.reset_settings.button"),
                           Palette::red(), section);
    m_reset->setObjectName(QStringLiteral("qrv-settings-reset"));
    m_reset->setToolTip(text("developer.reset_settings.help"));
    QPalette destructive = m_reset->palette();
    destructive.setColor(QPalette::ButtonText, Palette::red());
    m_reset->setPalette(destructive);
    connect(m_reset, &QPushButton::clicked, this, &DeveloperPage::resetRequested);
    resetRow->addWidget(m_reset);
    resetRow->addStretch(1);
    section->addLayout(resetRow);
    QLabel* help = SettingsLabels::caption(text("developer.reset_settings.help"), Palette::secondary(this), section);
    help->setObjectName(QStringLiteral("qrv-developer-reset-help"));
    section->addRow(help);
    layout->addWidget(section);
}

void DeveloperPage::setDeveloperModeEnabled(bool enabled)
{
    AppSettings& settings = m_parts.settings;
    if (settings.developerModeEnabled() == enabled)
        return;
    settings.setDeveloperModeEnabled(enabled);
    if (enabled) {
        emit developerLogRequested();
        return;
    }
    // Off locks developer mode away: the page leaves the sidebar (the window
    // then also forgets the unlock key count), and the pinned panel goes.
    settings.setDeveloperModeUnlocked(false);
    settings.setDeveloperShowPinnedFilesPanel(false);
}

} // namespace qrv

#include "moc_DeveloperPage.cpp"
