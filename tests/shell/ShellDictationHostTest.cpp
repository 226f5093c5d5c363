// SPDX-License-Identifier: MIT
// The shell's answers to the dictation: the microphone alert, its "Open
// Settings" button, and what a second refusal does while it is open.
#include "shell/ShellDictationHost.h"

#include "core/AppSettings.h"
#include "shell/ToastPresenter.h"
#include "support/DictationFakes.h"
#include "support/ManualClock.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

QList<QMessageBox*> microphoneAlerts()
{
    QList<QMessageBox*> alerts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget);
            box && box->objectName() == QLatin1String("microphonePermissionAlert") && box->isVisible())
            alerts.append(box);
    }
    return alerts;
}

class MicrophoneAlert : public ::testing::Test {
protected:
    MicrophoneAlert()
    {
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::russian;
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setInterfaceLanguage(InterfaceLanguage::russian);
        host = std::make_unique<ShellDictationHost>(*settings, clipboard, toasts, nullptr,
                                                    [this] { ++settingsOpened; });
    }
    ~MicrophoneAlert() override
    {
        host.reset();
        QApplication::processEvents();
    }

    QPushButton* button(QMessageBox* box, const char* name)
    {
        return box->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    std::unique_ptr<AppSettings> settings;
    test::MemoryClipboard clipboard;
    test::ManualClock clock;
    ToastPresenter toasts{clock};
    std::unique_ptr<ShellDictationHost> host;
    int settingsOpened = 0;
};

TEST_F(MicrophoneAlert, showsAWarningInTheInterfaceLanguageWithOpenSettingsFirst)
{
    host->showMicrophonePermissionAlert(QStringLiteral("Нет доступа к микрофону."));
    const auto alerts = microphoneAlerts();
    ASSERT_EQ(alerts.size(), 1);
    QMessageBox* box = alerts.first();
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Микрофон"));
    EXPECT_EQ(box->text(), QStringLiteral("Нет доступа к микрофону."));
    ASSERT_NE(button(box, "openSettings"), nullptr);
    ASSERT_NE(button(box, "cancel"), nullptr);
    EXPECT_EQ(button(box, "openSettings")->text(), QStringLiteral("Открыть настройки"));
    EXPECT_EQ(button(box, "cancel")->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(box->defaultButton(), button(box, "openSettings"));
}

TEST_F(MicrophoneAlert, openSettingsOpensTheSoundSettingsOnceAndCancelOpensNothing)
{
    host->showMicrophonePermissionAlert(QStringLiteral("a"));
    button(microphoneAlerts().first(), "cancel")->click();
    QApplication::processEvents();
    EXPECT_EQ(settingsOpened, 0);
    EXPECT_TRUE(microphoneAlerts().isEmpty());

    host->showMicrophonePermissionAlert(QStringLiteral("b"));
    button(microphoneAlerts().first(), "openSettings")->click();
    QApplication::processEvents();
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_TRUE(microphoneAlerts().isEmpty());
}

TEST_F(MicrophoneAlert, aSecondRefusalWhileTheAlertIsOpenUpdatesItInsteadOfStacking)
{
    host->showMicrophonePermissionAlert(QStringLiteral("first"));
    host->showMicrophonePermissionAlert(QStringLiteral("second"));
    const auto alerts = microphoneAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->text(), QStringLiteral("second"));
}

} // namespace
