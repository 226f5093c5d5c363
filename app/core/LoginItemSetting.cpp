// SPDX-License-Identifier: MIT
#include "core/LoginItemSetting.h"

#include "core/AppSettings.h"
#include "core/CoreLog.h"
#include "platform/LoginItem.h"

#include <QSettings>

namespace qrv {

namespace {

// A one-shot step of the settings file; never a property.
const QString kDidApplyLaunchAtLoginDefault = QStringLiteral("didApplyLaunchAtLoginDefault");

const QString kLaunchAtLoginRegisterFailed = QStringLiteral("settings.launch_at_login.register_failed");
const QString kLaunchAtLoginUnregisterFailed = QStringLiteral("settings.launch_at_login.unregister_failed");

} // namespace

LoginItemSetting::LoginItemSetting(LoginItem* item, AppSettings& settings, std::function<bool()> isSetupDone,
                                   QObject* parent)
    : QObject(parent), m_item(item), m_settings(settings), m_isSetupDone(std::move(isSetupDone)),
      m_launchAtLogin(item && item->isEnabled())
{
    refresh();
    m_settings.store().sync();
    m_settings.registerResetParticipant(QStringLiteral("login item"), [this] { reset(); });
}

LoginItemSetting::~LoginItemSetting() = default;

void LoginItemSetting::setLaunchAtLoginValue(bool value)
{
    m_launchAtLogin = value;
    emit launchAtLoginChanged(m_launchAtLogin);
}

void LoginItemSetting::setLaunchAtLoginError(const std::optional<QString>& error)
{
    m_launchAtLoginError = error;
    emit launchAtLoginErrorChanged(m_launchAtLoginError);
}

void LoginItemSetting::refresh()
{
    if (!m_item) {
        setLaunchAtLoginValue(false);
        return;
    }
    QSettings& store = m_settings.store();
    if (store.contains(kDidApplyLaunchAtLoginDefault)) {
        setLaunchAtLoginValue(m_item->isEnabled());
        return;
    }
    // Until setup is finished the app has not been set up to be started, and
    // a program in a build tree is the developer's, not one to start at
    // login: neither gets an entry the user did not ask for.
    if (m_isSetupDone && !m_isSetupDone()) {
        setLaunchAtLoginValue(m_item->isEnabled());
        return;
    }
    // First launch: the app starts at login unless the user turns it off.
    store.setValue(kDidApplyLaunchAtLoginDefault, true);
    if (m_item->startsBuildTreeProgram()) {
        qCInfo(lcCore) << "not starting a program in a build tree at login unless asked to";
        setLaunchAtLoginValue(m_item->isEnabled());
        return;
    }
    if (!m_item->isEnabled()) {
        if (const auto error = m_item->registerItem()) {
            qCWarning(lcCore) << "cannot register the login entry:" << *error;
            setLaunchAtLoginError(kLaunchAtLoginRegisterFailed);
        } else {
            setLaunchAtLoginError(std::nullopt);
        }
    } else {
        setLaunchAtLoginError(std::nullopt);
    }
    setLaunchAtLoginValue(m_item->isEnabled());
}

void LoginItemSetting::setupFinished()
{
    refresh();
    m_settings.store().sync();
}

void LoginItemSetting::setLaunchAtLogin(bool on)
{
    if (!m_item)
        return;
    const bool enabled = m_item->isEnabled();
    std::optional<QString> error;
    if (on && !enabled) {
        if (const auto failure = m_item->registerItem()) {
            qCWarning(lcCore) << "cannot register the login entry:" << *failure;
            error = kLaunchAtLoginRegisterFailed;
        }
    } else if (!on && enabled) {
        if (const auto failure = m_item->unregisterItem()) {
            qCWarning(lcCore) << "cannot remove the login entry:" << *failure;
            error = kLaunchAtLoginUnregisterFailed;
        }
    }
    setLaunchAtLoginValue(m_item->isEnabled());
    setLaunchAtLoginError(error);
}

void LoginItemSetting::reset()
{
    // The settings file was cleared before: the refresh applies the default
    // of a first launch, and registers the entry again.
    if (m_item && m_item->isEnabled()) {
        if (const auto error = m_item->unregisterItem()) {
            qCWarning(lcCore) << "cannot remove the login entry:" << *error;
            setLaunchAtLoginError(kLaunchAtLoginUnregisterFailed);
        }
    }
    refresh();
}

} // namespace qrv

#include "moc_LoginItemSetting.cpp"
