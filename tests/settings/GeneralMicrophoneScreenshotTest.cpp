// SPDX-License-Identifier: MIT
// The general, microphone and speech-recognition pages with every row they
// can show, on a real X display in each interface language, kept under the
// build tree (artifacts/settings/) for people to look at: a missing
// permission, a failed launch-at-login switch, a device that is gone, a
// history limit waiting to delete. Each also checks that no text is cut off
// and that no English text of these pages is left on a Russian or Ukrainian
// page.
#include "PipeSource.h"
#include "SettingsFixture.h"

#include "capture/AudioRecorder.h"
#include "capture/RecorderSettingsLink.h"
#include "core/AnalyticsService.h"
#include "core/LoginItemSetting.h"
#include "permissions/PermissionsService.h"
#include "platform/PlatformFactory.h"
#include "platform/XdgAutostartLoginItem.h"
#include "settings/ui/GeneralPage.h"
#include "settings/ui/HistorySection.h"
#include "settings/ui/MicrophonePage.h"
#include "settings/ui/SpeechRecognitionPage.h"
#include "support/DictationFakes.h"
#include "support/ManualClock.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/ScreenshotChecks.h"
#include "support/TestUtil.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCursor>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::test;

namespace {

// The English texts of these pages' string tables.
QSet<QString> englishTexts()
{
    QSet<QString> texts;
    for (const char* file : {"settings_general", "settings_microphone", "settings_history", "settings_ui"}) {
        QFile table(sourceDir() + QStringLiteral("/resources/strings/en/%1.json").arg(QString::fromLatin1(file)));
        if (!table.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(table.readAll()).object();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!it.value().toString().contains(QLatin1Char('%')))
                texts.insert(it.value().toString());
    }
    return texts;
}

// Every visible text fits its space and, on a Russian or Ukrainian screen,
// none is left in English.
void expectReadable(QWidget* root, InterfaceLanguage language, const std::string& where)
{
    expectNothingClipped(root, where);
    const QSet<QString> english = language == InterfaceLanguage::english ? QSet<QString>() : englishTexts();
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && label->pixmap().isNull()) {
            EXPECT_FALSE(english.contains(label->text())) << where << ": English text " << label->text().toStdString();
        }
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(root)) {
            EXPECT_FALSE(english.contains(button->text()))
                << where << ": English text " << button->text().toStdString();
        }
    }
}

class GeneralMicrophoneScreenshots : public SettingsFixture, public ::testing::WithParamInterface<InterfaceLanguage> {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        settings->setInterfaceLanguage(GetParam());
        ownLogin = std::make_unique<LoginItemSetting>(&loginEntry, *settings);
        ownPermissions = std::make_unique<PermissionsService>(
            PermissionProbes{[] {
                                 return InputCapabilities{true, false};
                             },
                             [] { return MicrophoneAuthorization::authorized; }, [](const QString&) { return false; }},
            clock);
        ownAnalytics = std::make_unique<AnalyticsService>(*settings, analyticsClient);
        ownRecorder = std::make_unique<AudioRecorder>(PlatformFactory::createAudioSourceBackend());
        linkMicrophoneGain(*ownRecorder, *settings);
        loginItem = ownLogin.get();
        sounds = &player;
        permissions = ownPermissions.get();
        analytics = ownAnalytics.get();
        recorder = ownRecorder.get();
        runAfter = [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
            clock.runAfter(delay, context, std::move(work));
        };
    }

    void TearDown() override
    {
        view.reset();
        ownRecorder.reset();
        SettingsFixture::TearDown();
    }

    void shoot(const QString& name, QWidget* widget)
    {
        QCoreApplication::processEvents();
        const std::string where = (name + QLatin1Char('-') + rawValue(GetParam())).toStdString();
        expectReadable(widget, GetParam(), where);
        const QString path = artifactsDir(QStringLiteral("settings"))
                             + QStringLiteral("/%1-%2.png").arg(name, rawValue(GetParam()));
        ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
    }

    XdgAutostartLoginItem loginEntry{QStringLiteral("quorvellantis"), QStringLiteral("Quorvellantis"),
                                     QStringLiteral("/usr/bin/quorvellantis")};
    ManualClock clock;
    RecordingSoundPlayer player;
    RecordingAnalyticsClient analyticsClient;
    std::unique_ptr<LoginItemSetting> ownLogin;
    std::unique_ptr<PermissionsService> ownPermissions;
    std::unique_ptr<AnalyticsService> ownAnalytics;
    std::unique_ptr<AudioRecorder> ownRecorder;
};

} // namespace

TEST_P(GeneralMicrophoneScreenshots, GeneralMicrophoneAndHistory)
{
    QCursor::setPos(0, 0); // no hover look in the pictures
    PipeSource source(QStringLiteral("qrv_screenshot_microphone"));
    ASSERT_TRUE(source.isLoaded());
    makeView(SettingsPage::general);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), qrv::test::kWindowWaitMs));

    // General: a failed launch-at-login switch and a missing permission.
    ownLogin->setLaunchAtLogin(false);
    const QString autostart = QFileInfo(loginEntry.entryPath()).absolutePath();
    QDir(autostart).removeRecursively();
    QFile blocker(autostart);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ownLogin->setLaunchAtLogin(true);
    view->selectPage(SettingsPage::general);
    shoot(QStringLiteral("general-full"), view->scrollArea()->widget());
    QFile::remove(autostart);

    // Microphone: the devices of the sound server, then a stored one that is gone.
    view->selectPage(SettingsPage::microphone);
    shoot(QStringLiteral("microphone-full"), view.get());
    settings->setSelectedMicrophoneUID(QStringLiteral("alsa_input.usb-Headset_Microphone-00.mono-fallback"));
    shoot(QStringLiteral("microphone-unavailable"), view->scrollArea()->widget());

    // Speech recognition: the dictionaries and a history limit waiting to delete.
    for (int i = 0; i < 5; ++i)
        history->add(QStringLiteral("item"), QStringLiteral("Item."), RecognitionLanguage::english, std::nullopt, {},
                     50);
    settings->setTranscriptionHistoryLimit(5);
    QCoreApplication::processEvents();
    view->selectPage(SettingsPage::speechRecognition);
    auto* speech = qobject_cast<SpeechRecognitionPage*>(view->page());
    ASSERT_NE(speech, nullptr);
    ASSERT_NE(speech->history(), nullptr);
    speech->history()->limit()->stepBy(-2);
    QCoreApplication::processEvents();
    ASSERT_FALSE(speech->history()->pendingNote()->isHidden());
    view->scrollArea()->ensureWidgetVisible(speech->history());
    shoot(QStringLiteral("speech-dictionaries-history"), view.get());
}

INSTANTIATE_TEST_SUITE_P(Languages, GeneralMicrophoneScreenshots,
                         ::testing::Values(InterfaceLanguage::russian, InterfaceLanguage::english,
                                           InterfaceLanguage::ukrainian),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });
