// SPDX-License-Identifier: MIT
// The settings window's general page over real parts: the preferences file
// and the XDG autostart entry in the test's own config folder, the
// permission service with the session it reads set by the test, the
// analytics wrapper over a recording client, and the volume previews both
// counted through a recording player and heard on the sound server's null
// sink through the app's own sound player.
#include "settings/ui/GeneralPage.h"
#include "core/AnalyticsService.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "core/LoginItemSetting.h"
#include "dictation/SoundEffectPlayer.h"
#include "permissions/PermissionsService.h"
#include "permissions/ui/PermissionRow.h"
#include "platform/XdgAutostartLoginItem.h"
#include "settings/ui/HoverHighlightButton.h"
#include "settings/ui/SettingsSliderRow.h"
#include "support/DictationFakes.h"
#include "support/ManualClock.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/SinkListener.h"
#include "support/TestUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

using namespace qrv;
using namespace qrv::test;

namespace {

// A config folder of its own for each test: a fresh install.
void freshConfigHome()
{
    static int generation = 0;
    const QString folder = testTempDir() + QStringLiteral("/general-config-") + QString::number(++generation);
    QDir().mkpath(folder);
    qputenv("XDG_CONFIG_HOME", folder.toLocal8Bit());
}

// The session as the permission probes read it; tests change it.
struct Session {
    InputCapabilities capabilities{true, true};
    MicrophoneAuthorization microphone = MicrophoneAuthorization::authorized;
    bool desktopHasSettings = false;
    bool launchFails = false; // the settings program is there but does not start
    int reads = 0;
    QStringList panesOpened;

    PermissionProbes probes()
    {
        return PermissionProbes{[this] {
                                    ++reads;
                                    return capabilities;
                                },
                                [this](const QString&) { return microphone; },
                                [this](const QString& pane) {
                                    if (desktopHasSettings && !launchFails)
                                        panesOpened << pane;
                                    return desktopHasSettings && !launchFails;
                                },
                                [this](const QString&) { return desktopHasSettings; }};
    }
};

class GeneralPageTest : public ::testing::Test {
protected:
    GeneralPageTest()
    {
        freshConfigHome();
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        settings = std::make_unique<AppSettings>(std::move(environment));
        login = std::make_unique<LoginItemSetting>(&loginEntry, *settings);
        permissions = std::make_unique<PermissionsService>(session.probes(), clock);
        analytics = std::make_unique<AnalyticsService>(*settings, analyticsClient);
    }

    ~GeneralPageTest() override { page.reset(); }

    void makePage(SoundPlayer* player = nullptr)
    {
        page.reset();
        page = std::make_unique<GeneralPage>(GeneralPage::Parts{*settings, login.get(), player ? player : &sounds,
                                                                permissions.get(), analytics.get()},
                                             settings->interfaceLanguage());
        page->resize(700, page->sizeHint().height());
    }

    QString text(const char* key) const
    {
        return localizedString(QString::fromLatin1(key), settings->interfaceLanguage());
    }

    PermissionRow* row(PermissionKind kind) const
    {
        for (PermissionRow* row : page->permissionRows())
            if (row->kind() == kind)
                return row;
        return nullptr;
    }

    XdgAutostartLoginItem loginEntry{QStringLiteral("quorvellantis"), QStringLiteral("Quorvellantis"),
                                     QStringLiteral("/usr/bin/quorvellantis")};
    Session session;
    ManualClock clock;
    RecordingSoundPlayer sounds;
    RecordingAnalyticsClient analyticsClient;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<LoginItemSetting> login;
    std::unique_ptr<PermissionsService> permissions;
    std::unique_ptr<AnalyticsService> analytics;
    std::unique_ptr<GeneralPage> page;
};

QStringList pickerTexts(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

TEST_F(GeneralPageTest, EachLanguageIsNamedInItselfInTheSameOrderWhateverTheInterfaceLanguage)
{
    for (InterfaceLanguage language :
         {InterfaceLanguage::english, InterfaceLanguage::russian, InterfaceLanguage::ukrainian}) {
        settings->setInterfaceLanguage(language);
        makePage();
        EXPECT_EQ(pickerTexts(page->languagePicker()),
                  QStringList({QStringLiteral("English"), QStringLiteral("Русский"), QStringLiteral("Українська")}))
            << rawValue(language).toStdString();
        EXPECT_EQ(page->languagePicker()->currentText(),
                  localizedString(QStringLiteral("language.") + rawValue(language), language));
    }
}

TEST_F(GeneralPageTest, ChoosingALanguageStoresItAndReportsTheChangeOnce)
{
    makePage();
    QSignalSpy changes(settings.get(), &AppSettings::interfaceLanguageChanged);
    page->languagePicker()->setCurrentIndex(2);
    emit page->languagePicker()->activated(2);
    EXPECT_EQ(settings->interfaceLanguage(), InterfaceLanguage::ukrainian);
    ASSERT_EQ(analyticsClient.events.size(), 1);
    EXPECT_EQ(analyticsClient.events[0].name, QStringLiteral("settings_language_changed"));
    EXPECT_EQ(analyticsClient.events[0].parameters.value(QStringLiteral("language")), QStringLiteral("uk"));

    // The language already shown writes nothing.
    emit page->languagePicker()->activated(2);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(analyticsClient.events.size(), 1);
}

TEST_F(GeneralPageTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry)
{
    login->setLaunchAtLogin(false);
    makePage();
    QCheckBox* box = page->launchAtLogin();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(QFile::exists(loginEntry.entryPath()));
    EXPECT_TRUE(loginEntry.entryPath().startsWith(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))
                                                  + QStringLiteral("/autostart/")));

    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(QFile::exists(loginEntry.entryPath()));
    EXPECT_TRUE(page->launchAtLoginError()->isHidden());

    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(QFile::exists(loginEntry.entryPath()));
}

TEST_F(GeneralPageTest, AFailedSwitchSpringsBackAndShowsWhyUntilASwitchSucceeds)
{
    login->setLaunchAtLogin(false);
    makePage();
    // The autostart folder cannot be written: a file stands where it should
    // be. (Permission bits would not stop a test running as root.)
    const QString folder = QFileInfo(loginEntry.entryPath()).absolutePath();
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QCheckBox* box = page->launchAtLogin();
    box->click();
    EXPECT_FALSE(box->isChecked()) << "the box shows the entry's real state";
    EXPECT_FALSE(page->launchAtLoginError()->isHidden());
    EXPECT_EQ(page->launchAtLoginError()->text(), text("settings.launch_at_login.register_failed"));

    ASSERT_TRUE(QFile::remove(folder));
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(page->launchAtLoginError()->isHidden());
}

struct PreviewCase {
    const char* name;
    double multiplier;
    int copies;
    float volume;
};

class VolumePreview : public GeneralPageTest, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(VolumePreview, PlaysTheLoudnessOfTheMultiplierAsCopiesOfAtMostFullVolume)
{
    const PreviewCase c = GetParam();
    makePage();
    page->playVolumePreview(GeneralPage::kVoiceInputSound, c.multiplier);
    ASSERT_EQ(sounds.played.size(), c.copies);
    for (int i = 0; i < c.copies; ++i) {
        EXPECT_EQ(sounds.played[i], QStringLiteral("Pop"));
        EXPECT_NEAR(sounds.volumes[i], c.volume, 1e-4);
    }
}

INSTANTIATE_TEST_SUITE_P(Multipliers, VolumePreview,
                         ::testing::Values(PreviewCase{"ZeroPlaysNothing", 0.0, 0, 0.0f},
                                           PreviewCase{"ANegativeMultiplierPlaysNothing", -1.0, 0, 0.0f},
                                           PreviewCase{"OnePlaysOneCopyAtTheBaseLoudness", 1.0, 1, 0.28f},
                                           PreviewCase{"ThreeAndAHalfStillFitsOneCopy", 3.5, 1, 0.98f},
                                           PreviewCase{"ThreePointSixNeedsTwoCopies", 3.6, 2, 0.504f},
                                           PreviewCase{"SevenAndAHalfPlaysThreeCopies", 7.5, 3, 0.7f},
                                           PreviewCase{"TenPlaysThreeCopies", 10.0, 3, 0.93333f},
                                           PreviewCase{"AboveTenPlaysAsTen", 12.0, 3, 0.93333f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeneralPageTest, DraggingAVolumeStoresEveryStepAndPlaysOnlyWhenReleased)
{
    makePage();
    QSlider* slider = page->voiceVolume()->slider();
    QSignalSpy stored(settings.get(), &AppSettings::voiceInputSoundVolumeMultiplierChanged);
    slider->setSliderDown(true);
    slider->setValue(300); // 3.0x
    slider->setValue(500); // 5.0x
    EXPECT_EQ(stored.count(), 2);
    EXPECT_DOUBLE_EQ(settings->voiceInputSoundVolumeMultiplier(), 5.0);
    EXPECT_TRUE(sounds.played.isEmpty()) << "nothing plays while the slider is held";
    EXPECT_EQ(page->voiceVolume()->valueLabel()->text(), QStringLiteral("5.0×"));

    slider->setSliderDown(false);
    ASSERT_EQ(sounds.played.size(), 2) << "5.0 × 0.28 = 1.4: two copies";
    EXPECT_EQ(sounds.played, QStringList({"Pop", "Pop"}));
    EXPECT_NEAR(sounds.volumes[0], 0.7, 1e-4);

    // A step by key ends its edit at once: the insertion sound plays.
    sounds.played.clear();
    sounds.volumes.clear();
    page->insertionVolume()->slider()->setFocus();
    page->insertionVolume()->slider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_GT(settings->insertionFeedbackSoundVolumeMultiplier(), 1.0);
    EXPECT_EQ(sounds.played, QStringList({"insertion-09"}));
}

TEST_F(GeneralPageTest, TheVolumeTextShowsOneDecimalInTheInterfaceLanguageAndATimesSign)
{
    EXPECT_EQ(GeneralPage::volumeText(2.5, InterfaceLanguage::english), QStringLiteral("2.5×"));
    EXPECT_EQ(GeneralPage::volumeText(0.0, InterfaceLanguage::english), QStringLiteral("0.0×"));
    EXPECT_EQ(GeneralPage::volumeText(1.0, InterfaceLanguage::russian), QStringLiteral("1,0×"));
    EXPECT_EQ(GeneralPage::volumeText(2.5, InterfaceLanguage::ukrainian), QStringLiteral("2,5×"));
    settings->setInsertionFeedbackSoundVolumeMultiplier(2.5);
    makePage();
    EXPECT_EQ(page->insertionVolume()->valueLabel()->text(), QStringLiteral("2.5×"));
    EXPECT_EQ(page->voiceVolume()->valueLabel()->text(), QStringLiteral("1.0×"));
    // A change made elsewhere moves the slider and its text.
    settings->setVoiceInputSoundVolumeMultiplier(7.0);
    EXPECT_EQ(page->voiceVolume()->valueLabel()->text(), QStringLiteral("7.0×"));
    EXPECT_EQ(page->voiceVolume()->slider()->value(), 700);
    EXPECT_TRUE(sounds.played.isEmpty());
}

TEST_F(GeneralPageTest, GrantedPermissionsShowGreenRowsWithNothingToAsk)
{
    makePage();
    ASSERT_EQ(page->permissionRows().size(), 3);
    for (PermissionRow* row : page->permissionRows()) {
        EXPECT_TRUE(row->showsGranted()) << row->objectName().toStdString();
        EXPECT_FALSE(row->actionButton()->isVisibleTo(row));
        EXPECT_FALSE(row->reasonLabel()->isVisibleTo(row));
    }
}

TEST_F(GeneralPageTest, AMicrophoneNotYetAskedForIsRedAndItsOpenAsksTheDesktopSoundSettings)
{
    session.microphone = MicrophoneAuthorization::notDetermined;
    session.desktopHasSettings = true;
    permissions->refresh();
    makePage();
    PermissionRow* microphone = row(PermissionKind::microphone);
    ASSERT_NE(microphone, nullptr);
    EXPECT_FALSE(microphone->showsGranted());
    ASSERT_TRUE(microphone->actionButton()->isVisibleTo(microphone));
    EXPECT_EQ(microphone->actionButton()->text(),
              localizedString(QStringLiteral("permission.open_sound_settings"), settings->interfaceLanguage()));
    QSignalSpy unavailable(permissions.get(), &PermissionsService::settingsPaneUnavailable);
    microphone->actionButton()->click();
    EXPECT_EQ(session.panesOpened, QStringList({PermissionsService::kMicrophonePane}));
    EXPECT_EQ(unavailable.count(), 0);

    // Granted in the desktop's settings: the row turns green on its own.
    session.microphone = MicrophoneAuthorization::authorized;
    clock.advance(PermissionsService::kPollingInterval * 2);
    EXPECT_TRUE(microphone->showsGranted());
}

TEST_F(GeneralPageTest, WithoutDesktopSettingsNoButtonIsOfferedAndAFailedLaunchAsksForTheHelpOnPermissions)
{
    session.capabilities.canObserveKeys = false;
    permissions->refresh();
    makePage();
    PermissionRow* keys = row(PermissionKind::inputMonitoring);
    ASSERT_NE(keys, nullptr);
    EXPECT_FALSE(keys->showsGranted());
    EXPECT_FALSE(keys->actionButton()->isVisibleTo(keys)) << "no keyboard settings program is installed";
    EXPECT_TRUE(keys->reasonLabel()->isVisibleTo(keys));

    // Installed, but it does not start: the help's permission section stands in.
    session.desktopHasSettings = true;
    session.launchFails = true;
    permissions->refresh();
    ASSERT_TRUE(keys->actionButton()->isVisibleTo(keys));
    EXPECT_EQ(keys->actionButton()->text(),
              localizedString(QStringLiteral("permission.open_keyboard_settings"), settings->interfaceLanguage()));
    QSignalSpy unavailable(permissions.get(), &PermissionsService::settingsPaneUnavailable);
    keys->actionButton()->click();
    ASSERT_EQ(unavailable.count(), 1) << "the app shows its help's permission section for it";
    EXPECT_EQ(unavailable[0][0].toString(), PermissionsService::kInputMonitoringPane);
}

TEST_F(GeneralPageTest, CheckAgainReadsTheSessionAgain)
{
    makePage();
    ASSERT_TRUE(row(PermissionKind::accessibility)->showsGranted());
    session.capabilities.canInjectInput = false;
    const int reads = session.reads;
    page->checkPermissionsAgain()->click();
    EXPECT_GT(session.reads, reads);
    EXPECT_FALSE(row(PermissionKind::accessibility)->showsGranted());
    EXPECT_EQ(row(PermissionKind::accessibility)->reasonLabel()->text(),
              localizedString(QStringLiteral("permission.missing.no_xtest"), settings->interfaceLanguage()));
    EXPECT_FALSE(row(PermissionKind::accessibility)->actionButton()->isVisibleTo(row(PermissionKind::accessibility)))
        << "nothing to open turns pasting on";
}

TEST_F(GeneralPageTest, SwitchingAnalyticsOffStoresItSwitchesCollectionOffAndReportsNothing)
{
    analytics->configureIfNeeded();
    makePage();
    ASSERT_TRUE(page->analytics()->isChecked());
    page->analytics()->click();
    EXPECT_FALSE(settings->analyticsEnabled());
    EXPECT_EQ(analyticsClient.collectionSwitches, QList<bool>({false}));
    EXPECT_TRUE(analyticsClient.events.isEmpty());

    page->analytics()->click();
    EXPECT_TRUE(settings->analyticsEnabled());
    ASSERT_FALSE(analyticsClient.collectionSwitches.isEmpty());
    EXPECT_EQ(analyticsClient.collectionSwitches[1], true);
    ASSERT_EQ(analyticsClient.events.size(), 1);
    EXPECT_EQ(analyticsClient.events[0].name, QStringLiteral("settings_analytics_enabled"));
}

TEST_F(GeneralPageTest, AnUnconfiguredClientIsNotSwitchedOff)
{
    analyticsClient.serviceInfo = false;
    makePage();
    page->analytics()->click();
    EXPECT_FALSE(settings->analyticsEnabled());
    EXPECT_TRUE(analyticsClient.collectionSwitches.isEmpty());
    EXPECT_TRUE(analyticsClient.events.isEmpty());
}

// The app's own player on the sound server: letting go of the slider is
// heard on the null sink.
TEST_F(GeneralPageTest, ReleasingTheSliderIsHeardThroughTheAppsSoundPlayer)
{
    SoundEffectPlayer player;
    makePage(&player);
    SinkListener listener;
    ASSERT_TRUE(listener.started());
    QSlider* slider = page->voiceVolume()->slider();
    slider->setSliderDown(true);
    slider->setValue(200);
    slider->setSliderDown(false);
    const SinkHeard heard = listener.waitForSoundToEnd();
    EXPECT_GT(heard.peak, 0.01);
    EXPECT_TRUE(waitUntil([&] { return player.copiesInFlight() == 0; }));
}
