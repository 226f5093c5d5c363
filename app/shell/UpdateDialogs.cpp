// SPDX-License-Identifier: MIT
#include "shell/UpdateDialogs.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace qrv::UpdateDialogs {

namespace {
QMessageBox* makeBox(AppSettings& settings, QMessageBox::Icon icon, const QString& text, const QString& detail)
{
    auto* box = new QMessageBox(icon,
                                localizedString(QStringLiteral("shell.update.title"), settings.interfaceLanguage()),
                                text);
    box->setInformativeText(detail);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}
} // namespace

AppUpdater::UserDriver userDriver(AppSettings& settings)
{
    AppUpdater::UserDriver driver;
    driver.showUpdateFound = [&settings](const UpdateItem& item) {
        const auto language = settings.interfaceLanguage();
        QMessageBox* box = makeBox(
            settings, QMessageBox::Information, localizedString(QStringLiteral("shell.update.available"), language),
            localizedString(QStringLiteral("shell.update.available_version"), language).arg(item.displayVersionString));
        QPushButton* now = box->addButton(localizedString(QStringLiteral("update_now"), language),
                                          QMessageBox::AcceptRole);
        box->addButton(localizedString(QStringLiteral("shell.update.later"), language), QMessageBox::RejectRole);
        box->setDefaultButton(now);
        box->setAttribute(Qt::WA_DeleteOnClose, false);
        box->exec();
        const bool accepted = box->clickedButton() == now;
        delete box;
        return accepted;
    };
    driver.showNoUpdate = [&settings] {
        const auto language = settings.interfaceLanguage();
        QMessageBox* box = makeBox(settings, QMessageBox::Information,
                                   localizedString(QStringLiteral("shell.update.up_to_date"), language), {});
        box->open();
    };
    driver.showError = [&settings](const UpdateError& error) {
        const auto language = settings.interfaceLanguage();
        QString said = error.detail;
        if (!error.detailKey.isEmpty()) {
            said = localizedString(error.detailKey, language);
            if (!error.detail.isEmpty())
                said = said.arg(error.detail);
        }
        const QString detail = error.localizationKey.isEmpty()
                                   ? error.description
                                   : localizedString(error.localizationKey, language).arg(said);
        QMessageBox* box = makeBox(settings, QMessageBox::Warning,
                                   localizedString(QStringLiteral("shell.update.failed"), language), detail);
        box->open();
    };
    driver.showNotConfigured = [&settings] {
        const auto language = settings.interfaceLanguage();
        QMessageBox* box = makeBox(settings, QMessageBox::Information,
                                   localizedString(QStringLiteral("shell.update.not_configured"), language), {});
        box->open();
    };
    driver.showCheckRunning = [&settings] {
        const auto language = settings.interfaceLanguage();
        QMessageBox* box = makeBox(settings, QMessageBox::Information,
                                   localizedString(QStringLiteral("shell.update.check_running"), language), {});
        box->open();
    };
    driver.openDownloadPage = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return driver;
}

} // namespace qrv::UpdateDialogs
