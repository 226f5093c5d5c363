// SPDX-License-Identifier: MIT
#include "shell/UpdateDialogs.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace qrv::UpdateDialogs {

namespace {

// Room beside a title bar's text for the window manager's icon and buttons.
constexpr int kTitleBarRoom = 160;

QString text(AppSettings& settings, const char* key)
{
    return localizedString(QString::fromLatin1(key), settings.interfaceLanguage());
}

// The one window of the checks the user starts: it tells a check under way
// and then, in place, its outcome. A click while it is open brings it up.
class UpdateWindow {
public:
    explicit UpdateWindow(AppSettings& settings) : m_settings(settings) {}

    // The open window, or a new one over the window the user clicked in,
    // showing `message` and `detail`; raised and activated.
    void show(QMessageBox::Icon icon, const QString& message, const QString& detail)
    {
        if (m_box && !m_box->isVisible())
            delete m_box; // closed, its deletion not yet come
        if (!m_box) {
            m_box = new QMessageBox(icon, text(m_settings, "shell.update.title"), message, QMessageBox::Close,
                                    clickedIn());
            m_box->button(QMessageBox::Close)->setText(text(m_settings, "close"));
            m_box->setAttribute(Qt::WA_DeleteOnClose);
            m_box->setWindowModality(Qt::NonModal);
            fitTitle(*m_box);
        }
        m_box->setIcon(icon);
        m_box->setText(message);
        m_box->setInformativeText(detail);
        m_box->show();
        raise();
    }

    bool raise()
    {
        if (!m_box || !m_box->isVisible())
            return false;
        m_box->raise();
        m_box->activateWindow();
        return true;
    }

    // The offer of an update asks for an answer: the window waits for it.
    bool offer(const UpdateItem& item)
    {
        // The window under way has no buttons for an answer: a new one asks.
        delete m_box;
        show(QMessageBox::Information, text(m_settings, "shell.update.available"),
             text(m_settings, "shell.update.available_version").arg(item.displayVersionString));
        QPointer<QMessageBox> box = m_box;
        box->setStandardButtons(QMessageBox::NoButton);
        QPushButton* now = box->addButton(text(m_settings, "update_now"), QMessageBox::AcceptRole);
        box->addButton(text(m_settings, "shell.update.later"), QMessageBox::RejectRole);
        box->setDefaultButton(now);
        box->setAttribute(Qt::WA_DeleteOnClose, false);
        box->exec();
        const bool accepted = box && box->clickedButton() == now;
        delete box;
        return accepted;
    }

private:
    // The window the click came from, when it is one that stays (the
    // settings): the dialog stays in front of it. A popup or a panel that
    // goes when it loses the focus would take the dialog with it.
    static QWidget* clickedIn()
    {
        QWidget* active = QApplication::activeWindow();
        if (!active || qobject_cast<QMessageBox*>(active))
            return nullptr;
        const Qt::WindowType type = active->windowType();
        return type == Qt::Window || type == Qt::Dialog ? active : nullptr;
    }

    // The window manager shows the title with the app's name after it; the
    // window is made wide enough for all of it.
    static void fitTitle(QMessageBox& box)
    {
        QString title = box.windowTitle();
        const QString app = QGuiApplication::applicationDisplayName();
        if (!app.isEmpty() && !title.endsWith(app))
            title += QStringLiteral(" \u2014 ") + app;
        QFont bold = box.font();
        bold.setBold(true);
        // The message box lays itself out anew whenever its texts change;
        // its text label stays, and holds the width.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            label->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(title) + kTitleBarRoom);
    }

    AppSettings& m_settings;
    QPointer<QMessageBox> m_box;
};

} // namespace

AppUpdater::UserDriver userDriver(AppSettings& settings)
{
    auto window = std::make_shared<UpdateWindow>(settings);
    AppUpdater::UserDriver driver;
    driver.showChecking = [window, &settings] {
        window->show(QMessageBox::Information, text(settings, "shell.update.checking"), {});
    };
    driver.raiseOpenDialog = [window] { return window->raise(); };
    driver.showUpdateFound = [window](const UpdateItem& item) { return window->offer(item); };
    driver.showNoUpdate = [window, &settings] {
        window->show(QMessageBox::Information, text(settings, "shell.update.up_to_date"), {});
    };
    driver.showError = [window, &settings](const UpdateError& error) {
        const auto language = settings.interfaceLanguage();
        // Only the interface language: the English description is the log's.
        QString detail;
        if (!error.localizationKey.isEmpty()) {
            detail = localizedString(error.localizationKey, language);
            if (!error.detailKey.isEmpty()) {
                QString said = localizedString(error.detailKey, language);
                if (!error.detail.isEmpty())
                    said = said.arg(error.detail);
                detail = detail.arg(said);
            } else if (!error.detail.isEmpty()) {
                detail = detail.arg(error.detail);
            }
        }
        window->show(QMessageBox::Warning, text(settings, "shell.update.failed"), detail);
    };
    driver.showNotConfigured = [window, &settings] {
        window->show(QMessageBox::Information, text(settings, "shell.update.not_configured"), {});
    };
    driver.showCheckRunning = [window, &settings] {
        window->show(QMessageBox::Information, text(settings, "shell.update.check_running"), {});
    };
    driver.openDownloadPage = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return driver;
}

} // namespace qrv::UpdateDialogs
