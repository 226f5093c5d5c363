// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

namespace qrv {

class AnalyticsService;
class AppSettings;
class LoginItemSetting;
class PermissionRow;
class PermissionsService;
class SettingsSliderRow;
class SoundPlayer;
class TextHoverButton;

// The general page of the settings window, in three sections:
//  system       the interface language (each named in itself), launch at
//               login with the line that says why a switch failed, and the
//               volumes of the two dictation sounds, each heard once when
//               its slider is let go;
//  permissions  the three permission rows, asking or opening the desktop's
//               settings, and a button that reads them again;
//  privacy      the usage-analytics switch and what it means.
// Everything it shows is read from, and written to, the services it is given;
// a service that is missing (null) leaves its rows out. Main thread only.
class GeneralPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeneralPage)

public:
    struct Parts {
        AppSettings& settings;
        LoginItemSetting* loginItem = nullptr;
        // The app's sound player, the one a dictation plays through.
        SoundPlayer* sounds = nullptr;
        PermissionsService* permissions = nullptr;
        AnalyticsService* analytics = nullptr;
    };

    // The sounds of a dictation, by the names the player knows them.
    static inline const QString kVoiceInputSound = QStringLiteral("Pop");
    static inline const QString kInsertionSound = QStringLiteral("insertion-09");

    GeneralPage(Parts parts, InterfaceLanguage language, QWidget* parent = nullptr);

    // Plays a sound once at the loudness of a volume multiplier, the way a
    // dictation plays it: louder than one copy can be is played as several
    // copies at once; a multiplier giving no loudness plays nothing.
    void playVolumePreview(const QString& sound, double multiplier);
    // The analytics switch: stores the choice, switches the client's
    // collection, and tells of an opt-in (never of an opt-out).
    void setAnalyticsEnabled(bool enabled);

    // "%.1fx": 1.0x, 2.5x.
    // "1.0×" in English, "1,0×" in Russian and Ukrainian.
    static QString volumeText(double multiplier, InterfaceLanguage language);

    QComboBox* languagePicker() const { return m_language; }
    QCheckBox* launchAtLogin() const { return m_launchAtLogin; }
    QLabel* launchAtLoginError() const { return m_launchAtLoginError; }
    SettingsSliderRow* voiceVolume() const { return m_voiceVolume; }
    SettingsSliderRow* insertionVolume() const { return m_insertionVolume; }
    QList<PermissionRow*> permissionRows() const { return m_permissionRows; }
    TextHoverButton* checkPermissionsAgain() const { return m_checkAgain; }
    QCheckBox* analytics() const { return m_analytics; }

private:
    QWidget* systemSection();
    QWidget* permissionsSection();
    QWidget* privacySection();
    void showLaunchAtLogin();
    QString text(const char* key) const;

    Parts m_parts;
    InterfaceLanguage m_interfaceLanguage;
    QComboBox* m_language = nullptr;
    QCheckBox* m_launchAtLogin = nullptr;
    QLabel* m_launchAtLoginError = nullptr;
    SettingsSliderRow* m_voiceVolume = nullptr;
    SettingsSliderRow* m_insertionVolume = nullptr;
    QList<PermissionRow*> m_permissionRows;
    TextHoverButton* m_checkAgain = nullptr;
    QCheckBox* m_analytics = nullptr;
};

} // namespace qrv
