// SPDX-License-Identifier: MIT
#include "settings/ui/GeneralPage.h"

#include "core/AnalyticsService.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "core/LoginItemSetting.h"
#include "dictation/SoundPlayer.h"
#include "dictation/VoiceInputSound.h"
#include "permissions/PermissionKind.h"
#include "permissions/PermissionsService.h"
#include "permissions/ui/PermissionRow.h"
#include "settings/ui/HoverHighlightButton.h"
#include "settings/ui/SettingsSection.h"
#include "settings/ui/SettingsSliderRow.h"
#include "widgets/Palette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace qrv {

namespace {

// The picker's order, whatever the order of the enumeration.
constexpr InterfaceLanguage kPickerLanguages[] = {InterfaceLanguage::english, InterfaceLanguage::russian,
                                                  InterfaceLanguage::ukrainian};

constexpr double kVolumeMaximum = 10.0;

} // namespace

GeneralPage::GeneralPage(Parts parts, InterfaceLanguage language, QWidget* parent)
    : QWidget(parent), m_parts(parts), m_interfaceLanguage(language)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(systemSection());
    if (m_parts.permissions)
        layout->addWidget(permissionsSection());
    layout->addWidget(privacySection());
    layout->addStretch(1);
}

QString GeneralPage::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_interfaceLanguage);
}

QString GeneralPage::volumeText(double multiplier, InterfaceLanguage language)
{
    return QLocale(rawValue(language)).toString(multiplier, 'f', 1) + QChar(0x00D7);
}

QWidget* GeneralPage::systemSection()
{
    auto* section = new SettingsSection(text("system"), this);
    section->setObjectName(QStringLiteral("qrv-section-system"));
    AppSettings& settings = m_parts.settings;

    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(new QLabel(text("interface_language"), section));
    languageRow->addStretch(1);
    m_language = new QComboBox(section);
    m_language->setObjectName(QStringLiteral("qrv-interface-language"));
    m_language->setToolTip(text("interface_language"));
    // Each language is named in itself, so a user who cannot read the
    // current one still finds their own.
    for (InterfaceLanguage option : kPickerLanguages)
        m_language->addItem(localizedString(QStringLiteral("language.") + rawValue(option), option),
                            QVariant::fromValue(int(option)));
    m_language->setCurrentIndex(m_language->findData(QVariant::fromValue(int(settings.interfaceLanguage()))));
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        const auto chosen = InterfaceLanguage(m_language->itemData(index).toInt());
        if (chosen == m_parts.settings.interfaceLanguage())
            return;
        m_parts.settings.setInterfaceLanguage(chosen);
        if (m_parts.analytics)
            m_parts.analytics->log(QStringLiteral("Settings.LanguageChanged"),
                                   {{QStringLiteral("language"), rawValue(chosen)}});
    });
    languageRow->addWidget(m_language);
    section->addLayout(languageRow);

    if (m_parts.loginItem) {
        m_launchAtLogin = new QCheckBox(text("launch_at_login"), section);
        m_launchAtLogin->setObjectName(QStringLiteral("qrv-launch-at-login"));
        m_launchAtLogin->setToolTip(text("launch_at_login"));
        section->addRow(m_launchAtLogin);
        m_launchAtLoginError = SettingsLabels::caption(QString(), Palette::orange(), section);
        m_launchAtLoginError->setObjectName(QStringLiteral("qrv-launch-at-login-error"));
        section->addRow(m_launchAtLoginError);
        showLaunchAtLogin();
        // The box shows the login entry's state after each attempt, so a
        // switch that failed springs back. Stored on every change however it
        // came (mouse, keyboard, an assistive tool's toggle); the page's own
        // showing of the entry's state changes nothing.
        connect(m_launchAtLogin, &QCheckBox::toggled, this, [this](bool on) {
            if (on == m_parts.loginItem->launchAtLogin())
                return;
            m_parts.loginItem->setLaunchAtLogin(on);
            showLaunchAtLogin();
        });
        connect(m_parts.loginItem, &LoginItemSetting::launchAtLoginChanged, this, &GeneralPage::showLaunchAtLogin);
        connect(m_parts.loginItem, &LoginItemSetting::launchAtLoginErrorChanged, this, &GeneralPage::showLaunchAtLogin);
    }

    struct Volume {
        const char* key;
        const QString& sound;
        double (AppSettings::*read)() const;
        void (AppSettings::*write)(double);
        void (AppSettings::*changed)(double);
        SettingsSliderRow** row;
    };
    const Volume volumes[] = {
        {"voice_input_sound_volume", kVoiceInputSound, &AppSettings::voiceInputSoundVolumeMultiplier,
         &AppSettings::setVoiceInputSoundVolumeMultiplier, &AppSettings::voiceInputSoundVolumeMultiplierChanged,
         &m_voiceVolume},
        {"insertion_feedback_sound_volume", kInsertionSound, &AppSettings::insertionFeedbackSoundVolumeMultiplier,
         &AppSettings::setInsertionFeedbackSoundVolumeMultiplier,
         &AppSettings::insertionFeedbackSoundVolumeMultiplierChanged, &m_insertionVolume},
    };
    for (const Volume& volume : volumes) {
        auto* row = new SettingsSliderRow(
            text(volume.key), 0.0, kVolumeMaximum,
            [language = m_interfaceLanguage](double value) { return volumeText(value, language); }, 42, section);
        row->setObjectName(QStringLiteral("qrv-volume-") + QString::fromLatin1(volume.key));
        row->setValue((settings.*volume.read)());
        if (volume.row == &m_voiceVolume)
            row->setToolTip(text(volume.key));
        connect(row, &SettingsSliderRow::edited, this,
                [&settings, write = std::mem_fn(volume.write)](double value) { write(settings, value); });
        auto read = std::mem_fn(volume.read);
        const QString sound = volume.sound;
        connect(row, &SettingsSliderRow::released, this,
                [this, read, sound] { playVolumePreview(sound, read(m_parts.settings)); });
        connect(&settings, volume.changed, row, [row, read, &settings] {
            if (std::abs(row->value() - read(settings)) > 1e-9)
                row->setValue(read(settings));
        });
        section->addRow(row);
        *volume.row = row;
    }
    SettingsSliderRow::alignTitles({m_voiceVolume, m_insertionVolume});
    return section;
}

void GeneralPage::showLaunchAtLogin()
{
    LoginItemSetting& item = *m_parts.loginItem;
    m_launchAtLogin->setChecked(item.launchAtLogin());
    const std::optional<QString> error = item.launchAtLoginError();
    m_launchAtLoginError->setVisible(error.has_value());
    m_launchAtLoginError->setText(error ? localizedString(*error, m_interfaceLanguage) : QString());
}

void GeneralPage::playVolumePreview(const QString& sound, double multiplier)
{
    if (!m_parts.sounds)
        return;
    const std::optional<VoiceInputSound::Copies> copies = VoiceInputSound::copiesFor(multiplier);
    if (!copies)
        return;
    // A copy that cannot be played is skipped; the player says nothing of it
    // and neither does the page.
    for (int i = 0; i < copies->count; ++i)
        m_parts.sounds->play(sound, copies->volume);
}

QWidget* GeneralPage::permissionsSection()
{
    auto* section = new SettingsSection(text("macos_permissions"), this);
    section->setObjectName(QStringLiteral("qrv-section-permissions"));
    for (PermissionKind kind : kAllPermissionKinds) {
        auto* row = new PermissionRow(kind, *m_parts.permissions, m_parts.settings, PermissionRow::Style::compact,
                                      section);
        section->addRow(row);
        m_permissionRows << row;
    }
    TextHoverButton::Look look;
    look.ink = [](const QWidget* w) { return Palette::accent(w); };
    look.textPixelSize = 11;
    look.padding = QMargins(4, 2, 4, 2);
    m_checkAgain = new TextHoverButton(text("check_permissions_again"), look, 4, HoverTint::accent, section);
    m_checkAgain->setObjectName(QStringLiteral("qrv-check-permissions-again"));
    m_checkAgain->setToolTip(text("check_permissions_again"));
    connect(m_checkAgain, &QAbstractButton::clicked, this, [this] { m_parts.permissions->refresh(); });
    auto* again = new QHBoxLayout;
    again->addWidget(m_checkAgain);
    again->addStretch(1);
    section->addLayout(again);
    return section;
}

QWidget* GeneralPage::privacySection()
{
    auto* section = new SettingsSection(text("privacy"), this);
    section->setObjectName(QStringLiteral("qrv-section-privacy"));
    m_analytics = new QCheckBox(text("anonymous_analytics"), section);
    m_analytics->setObjectName(QStringLiteral("qrv-analytics"));
    m_analytics->setToolTip(text("anonymous_analytics_help"));
    m_analytics->setChecked(m_parts.settings.analyticsEnabled());
    connect(m_analytics, &QCheckBox::toggled, this, [this](bool on) {
        // The box following a change made elsewhere is no choice of the user's.
        if (on != m_parts.settings.analyticsEnabled())
            setAnalyticsEnabled(on);
    });
    followSetting(m_analytics, m_parts.settings, &AppSettings::analyticsEnabledChanged);
    section->addRow(m_analytics);
    section->addRow(SettingsLabels::caption(text("anonymous_analytics_help"), Palette::secondary(this), section));
    return section;
}

void GeneralPage::setAnalyticsEnabled(bool enabled)
{
    m_parts.settings.setAnalyticsEnabled(enabled);
    if (!m_parts.analytics)
        return;
    if (m_parts.analytics->isAnalyticsConfigured() || enabled)
        m_parts.analytics->setCollectionEnabled(enabled);
    if (enabled)
        m_parts.analytics->log(QStringLiteral("Settings.AnalyticsEnabled"));
}

} // namespace qrv

#include "moc_GeneralPage.cpp"
