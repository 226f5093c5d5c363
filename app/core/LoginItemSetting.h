// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace qrv {

class AppSettings;
class LoginItem;

// The launch-at-login switch of the settings: whether the desktop starts the
// app at login, the first-launch default (on, applied once per install, once
// the first-run setup is finished, and never for a program inside a build
// tree), and the outcome of the last switch of the entry. The truth is the
// login entry itself; the settings file only remembers that the default was
// applied.
//
// It registers with the settings' factory reset, which removes the entry and
// then applies the first-launch default again; it must outlive every
// resetAll() of `settings`. Main thread only.
class LoginItemSetting final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginItemSetting)

    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(std::optional<QString> launchAtLoginError READ launchAtLoginError NOTIFY launchAtLoginErrorChanged)

public:
    // `item` is the app's login entry, or null where there is none (launch at
    // login then reads off and cannot be switched). `isSetupDone` tells
    // whether the first-run setup was finished (none: it was). Applies the
    // first-launch default at once when setup is done.
    LoginItemSetting(LoginItem* item, AppSettings& settings, std::function<bool()> isSetupDone = {},
                     QObject* parent = nullptr);
    ~LoginItemSetting() override;

    bool launchAtLogin() const { return m_launchAtLogin; }
    // A localisation key describing the last failed switch of the login entry.
    std::optional<QString> launchAtLoginError() const { return m_launchAtLoginError; }

    // Applies the first-launch default of launch at login (once setup is
    // done) and mirrors the entry.
    void refresh();
    // The first-run setup was just finished: the first-launch default applies.
    void setupFinished();
    // Switches the launch-at-login entry; the outcome is in launchAtLogin and
    // launchAtLoginError.
    void setLaunchAtLogin(bool on);

signals:
    void launchAtLoginChanged(bool value);
    void launchAtLoginErrorChanged(const std::optional<QString>& value);

private:
    // Factory reset: the entry goes, then the first launch's default applies.
    void reset();
    void setLaunchAtLoginValue(bool value);
    void setLaunchAtLoginError(const std::optional<QString>& error);

    LoginItem* m_item = nullptr;
    AppSettings& m_settings;
    std::function<bool()> m_isSetupDone;
    bool m_launchAtLogin = false;
    std::optional<QString> m_launchAtLoginError;
};

} // namespace qrv
