// SPDX-License-Identifier: MIT
// The microphone page on a real PulseAudio daemon: pipe sources loaded with
// pactl are the devices, and what the test writes into them, a square wave
// of known amplitude, is what the level meter must show (its RMS times the
// gain). The settings window drives the recorder's monitoring: shown, hidden,
// a new device, and after a dictation.
#include "PipeSource.h"
#include "SettingsFixture.h"

#include "capture/AudioRecorder.h"
#include "capture/RecorderSettingsLink.h"
#include "platform/PlatformFactory.h"
#include "platform/SoundServerWatch.h"
#include "settings/ui/HoverHighlightButton.h"
#include "settings/ui/MicrophoneLevelMeter.h"
#include "settings/ui/MicrophonePage.h"
#include "settings/ui/SettingsSliderRow.h"
#include "support/NextEvent.h"
#include "support/PrivateSoundServer.h"
#include "support/ScreenshotChecks.h"

#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QStandardItemModel>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace qrv;
using namespace qrv::test;
using namespace std::chrono_literals;

namespace {

// A square wave whose RMS is exactly `level` (of full scale).
std::vector<std::int16_t> squareWave(double level, int frames)
{
    const auto amplitude = static_cast<std::int16_t>(std::lround(level * 32768.0));
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[static_cast<std::size_t>(i)] = (i / 20) % 2 == 0 ? amplitude : static_cast<std::int16_t>(-amplitude);
    return samples;
}

QStringList deviceIds(const QComboBox* box)
{
    QStringList ids;
    for (int i = 0; i < box->count(); ++i)
        ids << (box->itemData(i).isValid() ? box->itemData(i).toString() : QStringLiteral("<default>"));
    return ids;
}

bool isEnabled(const QComboBox* box, int index)
{
    const auto* model = qobject_cast<const QStandardItemModel*>(box->model());
    return model && model->item(index)->isEnabled();
}

class MicrophonePageTest : public ::testing::Test {
protected:
    MicrophonePageTest()
    {
        static int generation = 0;
        const QString folder = testTempDir() + QStringLiteral("/mic-config-") + QString::number(++generation);
        QDir().mkpath(folder);
        qputenv("XDG_CONFIG_HOME", folder.toLocal8Bit());
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        settings = std::make_unique<AppSettings>(std::move(environment));
        recorder = std::make_unique<AudioRecorder>(PlatformFactory::createAudioSourceBackend());
        linkMicrophoneGain(*recorder, *settings);
    }

    ~MicrophonePageTest() override { page.reset(); }

    void makePage()
    {
        page = std::make_unique<MicrophonePage>(*settings, *recorder, settings->interfaceLanguage());
        page->resize(700, page->sizeHint().height());
    }

    // The recorder asks the sound server off the main thread; these wait for
    // its answer.
    bool answered() const { return !recorder->isAskingServer(); }
    void listDevices()
    {
        recorder->refreshAvailableMicrophones();
        ASSERT_TRUE(waitUntil([&] { return answered(); }));
    }
    void clickRefresh()
    {
        page->refreshButton()->click();
        ASSERT_TRUE(waitUntil([&] { return answered(); }));
    }

    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AudioRecorder> recorder;
    std::unique_ptr<MicrophonePage> page;
};

} // namespace

TEST_F(MicrophonePageTest, TheDefaultComesFirstThenTheCaptureSourcesWithoutMonitors)
{
    PipeSource first(QStringLiteral("qrv_settings_mic_a"));
    PipeSource second(QStringLiteral("qrv_settings_mic_b"));
    ASSERT_TRUE(first.isLoaded() && second.isLoaded());
    makePage();
    clickRefresh();
    const QStringList ids = deviceIds(page->devicePicker());
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_EQ(ids.first(), QStringLiteral("<default>"));
    EXPECT_EQ(page->devicePicker()->itemText(0),
              localizedString(QStringLiteral("settings.microphone.system_default"), InterfaceLanguage::english));
    EXPECT_TRUE(ids.contains(first.name()));
    EXPECT_TRUE(ids.contains(second.name()));
    for (const QString& id : ids)
        EXPECT_FALSE(id.endsWith(QStringLiteral(".monitor"))) << id.toStdString();
    EXPECT_EQ(page->devicePicker()->currentIndex(), 0) << "nothing stored: the default is chosen";
}

TEST_F(MicrophonePageTest, ChoosingADeviceStoresItsNameAndTheDefaultStoresNothing)
{
    PipeSource source(QStringLiteral("qrv_settings_mic_pick"));
    ASSERT_TRUE(source.isLoaded());
    listDevices();
    makePage();
    QComboBox* picker = page->devicePicker();
    const int index = picker->findData(source.name());
    ASSERT_GE(index, 0);
    picker->setCurrentIndex(index);
    emit picker->activated(index);
    EXPECT_EQ(settings->selectedMicrophoneUID(), std::optional<QString>(source.name()));

    picker->setCurrentIndex(0);
    emit picker->activated(0);
    EXPECT_EQ(settings->selectedMicrophoneUID(), std::nullopt) << "the default is stored as no device, not \"\"";
}

TEST_F(MicrophonePageTest, AStoredDeviceThatIsGoneStaysChosenAsUnavailableUntilItComesBack)
{
    const QString name = QStringLiteral("qrv_settings_mic_later");
    settings->setSelectedMicrophoneUID(name);
    listDevices();
    makePage();
    QComboBox* picker = page->devicePicker();
    const int gone = picker->currentIndex();
    ASSERT_GE(gone, 0);
    EXPECT_EQ(picker->itemData(gone).toString(), name);
    EXPECT_EQ(picker->currentText(), name + QStringLiteral(" (not connected)"));
    EXPECT_FALSE(isEnabled(picker, gone)) << "it cannot be picked again";
    clickRefresh();
    EXPECT_EQ(settings->selectedMicrophoneUID(), std::optional<QString>(name))
        << "never replaced behind the user's back";

    // The device is plugged in again: a refresh shows it, still chosen.
    PipeSource source(name);
    ASSERT_TRUE(source.isLoaded());
    clickRefresh();
    const int back = picker->currentIndex();
    EXPECT_EQ(picker->itemData(back).toString(), name);
    EXPECT_TRUE(isEnabled(picker, back));
    EXPECT_FALSE(picker->currentText().contains(QStringLiteral("(not connected)")));
    EXPECT_EQ(picker->findText(name + QStringLiteral(" (not connected)")), -1);
}

TEST_F(MicrophonePageTest, ADeviceUnpluggedWhileThePageIsOpenIsStillCalledByItsName)
{
    const QString id = QStringLiteral("qrv_settings_mic_unplugged");
    QString listedName;
    {
        PipeSource source(id);
        ASSERT_TRUE(source.isLoaded());
        settings->setSelectedMicrophoneUID(id);
        listDevices();
        makePage();
        QComboBox* picker = page->devicePicker();
        ASSERT_EQ(picker->itemData(picker->currentIndex()).toString(), id);
        listedName = picker->currentText();
        ASSERT_NE(listedName, id) << "the sound server describes its sources";
    }
    clickRefresh();
    QComboBox* picker = page->devicePicker();
    const int gone = picker->currentIndex();
    ASSERT_GE(gone, 0);
    EXPECT_EQ(picker->itemData(gone).toString(), id);
    // Called by its name (a long one gives way in its middle), marked.
    EXPECT_TRUE(picker->currentText().startsWith(listedName.left(20))) << picker->currentText().toStdString();
    EXPECT_TRUE(picker->currentText().endsWith(QStringLiteral(" (not connected)")));
    EXPECT_TRUE(picker->itemData(gone, Qt::ToolTipRole).toString().contains(id)) << "the id stays at hand";
    EXPECT_FALSE(isEnabled(picker, gone));
}

TEST_F(MicrophonePageTest, TheSlidersStoreEachValueAndTheThresholdReachesTheRecorderAtOnce)
{
    makePage();
    EXPECT_EQ(page->threshold()->valueLabel()->text(), QStringLiteral("0.012"));
    EXPECT_EQ(page->gain()->valueLabel()->text(), QStringLiteral("1.0×"));

    QSlider* threshold = page->threshold()->slider();
    threshold->setValue(threshold->maximum());
    EXPECT_DOUBLE_EQ(settings->silenceThreshold(), 0.05);
    EXPECT_FLOAT_EQ(recorder->silenceThreshold(), 0.05f) << "no recording needed";
    EXPECT_EQ(page->threshold()->valueLabel()->text(), QStringLiteral("0.050"));
    EXPECT_DOUBLE_EQ(page->meter()->threshold(), 0.05) << "the mark moves at once";
    threshold->setValue(threshold->minimum());
    EXPECT_DOUBLE_EQ(settings->silenceThreshold(), 0.003);
    EXPECT_FLOAT_EQ(recorder->silenceThreshold(), 0.003f);

    QSlider* gain = page->gain()->slider();
    gain->setValue(gain->maximum() / 2);
    EXPECT_DOUBLE_EQ(settings->microphoneGain(), 3.0);
    EXPECT_EQ(page->gain()->valueLabel()->text(), QStringLiteral("3.0×"));
    gain->setValue(gain->maximum());
    EXPECT_DOUBLE_EQ(settings->microphoneGain(), 5.0);
}

TEST_F(MicrophonePageTest, TheSliderValuesUseTheDecimalCommaOfARussianOrUkrainianInterface)
{
    for (const InterfaceLanguage language : {InterfaceLanguage::russian, InterfaceLanguage::ukrainian}) {
        settings->setInterfaceLanguage(language);
        makePage();
        EXPECT_EQ(page->threshold()->valueLabel()->text(), QStringLiteral("0,012"));
        EXPECT_EQ(page->gain()->valueLabel()->text(), QStringLiteral("1,0×"));
    }
}

struct MeterCase {
    const char* name;
    double value;
    double expected; // as a share of the width
};

class MeterBar : public ::testing::TestWithParam<MeterCase> {};
class MeterMark : public ::testing::TestWithParam<MeterCase> {};

TEST_P(MeterBar, IsAsWideAsTheLevelOnAScaleOfFiveHundredths)
{
    EXPECT_NEAR(MicrophoneLevelMeter::barWidth(GetParam().value, 200.0), GetParam().expected * 200.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Levels, MeterBar,
                         ::testing::Values(MeterCase{"SilenceShowsNoBar", 0.0, 0.0},
                                           MeterCase{"HalfTheScaleFillsHalf", 0.025, 0.5},
                                           MeterCase{"TheTopOfTheScaleFillsIt", 0.05, 1.0},
                                           MeterCase{"LouderStillFillsItOnce", 0.4, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(MeterMark, SitsAtTheThresholdInsideTheTrack)
{
    EXPECT_NEAR(MicrophoneLevelMeter::markOffset(GetParam().value, 200.0), GetParam().expected * 200.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, MeterMark,
                         ::testing::Values(MeterCase{"TheLowestThresholdSitsAtSixPercent", 0.003, 0.06},
                                           MeterCase{"TheDefaultSitsAtItsShare", 0.012, 0.24},
                                           MeterCase{"TheHighestStaysInsideTheTrack", 0.05, (200.0 - 1.5) / 200.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MicrophoneLevelMeter, TheBarShowsSpeechFromTheThresholdUp)
{
    MicrophoneLevelMeter meter;
    meter.setThreshold(0.012);
    meter.setLevel(0.011);
    EXPECT_FALSE(meter.isAboveThreshold());
    meter.setLevel(0.012);
    EXPECT_TRUE(meter.isAboveThreshold()) << "the threshold itself counts";
    meter.setLevel(0.03);
    EXPECT_TRUE(meter.isAboveThreshold());
}

// ---- the window drives the monitoring ---------------------------------------

class MicrophoneMonitoring : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        ownRecorder = std::make_unique<AudioRecorder>(PlatformFactory::createAudioSourceBackend());
        linkMicrophoneGain(*ownRecorder, *settings);
        recorder = ownRecorder.get();
    }

    void TearDown() override
    {
        view.reset();
        ownRecorder.reset();
        SettingsFixture::TearDown();
    }

    MicrophonePage* microphonePage() const { return qobject_cast<MicrophonePage*>(view->page()); }

    // Feeds the wave until the meter settles near `level`.
    bool meterReaches(PipeSource& source, double level)
    {
        return waitUntil([&] {
            EXPECT_TRUE(
                source.write(squareWave(level / settings->microphoneGain(), AudioRecorder::kMeterBlockFrames * 4)));
            return std::abs(microphonePage()->meter()->level() - level) < level * 0.05;
        });
    }

    std::unique_ptr<AudioRecorder> ownRecorder;
};

TEST_F(MicrophoneMonitoring, TheMeterReadsTheChosenSourcesLevelTimesTheGain)
{
    PipeSource source(QStringLiteral("qrv_settings_meter"));
    ASSERT_TRUE(source.isLoaded());
    makeView(SettingsPage::microphone);
    view->show();
    ASSERT_NE(microphonePage(), nullptr);
    EXPECT_TRUE(ownRecorder->isMonitoring()) << "the shown window listens";

    // Choosing the device restarts the monitoring on it.
    QComboBox* picker = microphonePage()->devicePicker();
    ASSERT_TRUE(waitUntil([&] { return picker->findData(source.name()) >= 0; }))
        << "the window lists the devices when shown";
    const int index = picker->findData(source.name());
    picker->setCurrentIndex(index);
    emit picker->activated(index);
    ASSERT_TRUE(ownRecorder->isMonitoring());

    // A square wave of RMS 0.01 at gain 1.0, then the gain slider at 3.0.
    ASSERT_TRUE(meterReaches(source, 0.01)) << microphonePage()->meter()->level();
    QSlider* gain = microphonePage()->gain()->slider();
    gain->setValue(gain->maximum() / 2);
    ASSERT_DOUBLE_EQ(settings->microphoneGain(), 3.0);
    const bool tripled = waitUntil([&] {
        EXPECT_TRUE(source.write(squareWave(0.01, AudioRecorder::kMeterBlockFrames * 4)));
        return std::abs(microphonePage()->meter()->level() - 0.03) < 0.03 * 0.05;
    });
    EXPECT_TRUE(tripled) << microphonePage()->meter()->level();
    EXPECT_TRUE(microphonePage()->meter()->isAboveThreshold());

    // Hidden, the window lets go of the input and the page's meter rests at
    // 0, its bar below the threshold.
    view->hide();
    EXPECT_FALSE(ownRecorder->isMonitoring());
    EXPECT_EQ(microphonePage()->meter()->level(), 0.0);
    EXPECT_FALSE(microphonePage()->meter()->isAboveThreshold());
    // Shown again, the page's meter reads the stored device again.
    view->show();
    EXPECT_TRUE(ownRecorder->isMonitoring()) << "shown again, on the stored device";
    EXPECT_TRUE(meterReaches(source, 0.03)) << microphonePage()->meter()->level();
}

TEST_F(MicrophoneMonitoring, TheMeterListensAgainAfterADictation)
{
    PipeSource source(QStringLiteral("qrv_settings_dictation"));
    ASSERT_TRUE(source.isLoaded());
    settings->setSelectedMicrophoneUID(source.name());
    makeView(SettingsPage::microphone);
    view->show();
    ASSERT_TRUE(ownRecorder->isMonitoring());

    const QString path = ownRecorder->startRecording(source.name());
    EXPECT_FALSE(ownRecorder->isMonitoring()) << "the recording has the input";
    ASSERT_TRUE(source.write(squareWave(0.01, 16000 / 4)));
    ASSERT_TRUE(ownRecorder->stopRecording().has_value());
    QFile::remove(path);
    EXPECT_TRUE(waitUntil([&] { return ownRecorder->isMonitoring(); }));
    EXPECT_TRUE(meterReaches(source, 0.02));

    // A dictation while the window is hidden leaves the input alone.
    view->hide();
    const QString second = ownRecorder->startRecording(source.name());
    ASSERT_TRUE(ownRecorder->stopRecording().has_value());
    QFile::remove(second);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ownRecorder->isMonitoring());
}

// ---- a sound server that answers nothing ------------------------------------

// The window over a recorder on a PulseAudio daemon of the test's own, which
// the test stops with SIGSTOP before the recorder is made (a stuck audio
// device can leave a server so: it takes connections and answers nothing).
class MicrophonePageWithAHungServer : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        if (HasFatalFailure())
            return;
        server.emplace(QStringLiteral("hung-settings-pulse"));
        ASSERT_TRUE(server->isReady());
        microphone.emplace(QStringLiteral("qrv_hung_settings_mic"));
        ASSERT_TRUE(microphone->isLoaded());
        ASSERT_TRUE(server->hang());
        ownRecorder = std::make_unique<AudioRecorder>(PlatformFactory::createAudioSourceBackend());
        linkMicrophoneGain(*ownRecorder, *settings);
        recorder = ownRecorder.get();
    }

    void TearDown() override
    {
        if (server)
            server->resume(); // the source is unloaded through the server
        view.reset();
        ownRecorder.reset();
        microphone.reset();
        server.reset();
        SettingsFixture::TearDown();
    }

    MicrophonePage* microphonePage() const { return qobject_cast<MicrophonePage*>(view->page()); }
    bool answered() const { return !ownRecorder->isAskingServer(); }

    std::optional<PrivateSoundServer> server;
    std::optional<PipeSource> microphone;
    std::unique_ptr<AudioRecorder> ownRecorder;
};

TEST_F(MicrophonePageWithAHungServer, ThePageOpensAtOnceSaysTheListCannotBeReadAndFillsInWhenTheServerAnswers)
{
    settings->setInterfaceLanguage(InterfaceLanguage::russian);
    makeView(SettingsPage::microphone);

    // The window is there and the event loop runs while the server is asked.
    struct Seen {
        QStringList devices;
        bool noteShown = true;
        double level = -1;
        bool waiting = false;
    };
    const std::optional<Seen> seen =
        whenTheNextEventRuns([&] { view->show(); },
                             [&] {
                                 return Seen{deviceIds(microphonePage()->devicePicker()),
                                             microphonePage()->listUnreadableNote()->isVisible(),
                                             microphonePage()->meter()->level(), !answered()};
                             });
    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(seen->waiting) << "the event loop waited for the hung sound server";
    EXPECT_EQ(seen->devices, QStringList{QStringLiteral("<default>")}) << "what is known is shown";
    EXPECT_FALSE(seen->noteShown) << "nothing is said before the server's time is up";
    EXPECT_EQ(seen->level, 0.0) << "no level until the stream runs";
    EXPECT_EQ(microphonePage()->devicePicker()->itemText(0), text("settings.microphone.system_default"));

    // The server's time is up: the page says so, in the interface language.
    QLabel* note = microphonePage()->listUnreadableNote();
    ASSERT_TRUE(waitUntil([&] { return note->isVisible(); }, 30s));
    EXPECT_EQ(note->text(), text("settings.microphone.list_unreadable"));
    EXPECT_EQ(deviceIds(microphonePage()->devicePicker()), QStringList{QStringLiteral("<default>")});
    ASSERT_TRUE(waitUntil([&] { return answered(); }, 30s));
    QCoreApplication::processEvents();
    expectReadable(view.get(), InterfaceLanguage::russian,
                   englishTexts({QStringLiteral("settings_microphone"), QStringLiteral("settings_hotkeys")}),
                   "hung-server microphone page");
    const QString shot = artifactsDir(QStringLiteral("settings"))
                         + QStringLiteral("/microphone-list-unreadable-ru.png");
    EXPECT_TRUE(view->grab().save(shot)) << shot.toStdString();

    // The server answers again: the list fills in and the note goes; the
    // chosen microphone shows its level.
    server->resume();
    microphonePage()->refreshButton()->click();
    QComboBox* picker = microphonePage()->devicePicker();
    ASSERT_TRUE(waitUntil([&] { return picker->findData(microphone->name()) >= 0; }, 30s));
    EXPECT_FALSE(note->isVisible());
    const int index = picker->findData(microphone->name());
    picker->setCurrentIndex(index);
    emit picker->activated(index);
    const bool shown = waitUntil([&] {
        EXPECT_TRUE(microphone->write(squareWave(0.01, AudioRecorder::kMeterBlockFrames * 4)));
        return std::abs(microphonePage()->meter()->level() - 0.01) < 0.01 * 0.05;
    });
    EXPECT_TRUE(shown) << microphonePage()->meter()->level();
}

TEST_F(MicrophonePageWithAHungServer, ClosingTheWindowWhileTheServerIsAskedDropsTheLateAnswers)
{
    makeView(SettingsPage::microphone);
    view->show();
    ASSERT_TRUE(ownRecorder->isMonitoring());
    view->hide();
    view.reset(); // the window goes while the list and the meter wait
    EXPECT_FALSE(ownRecorder->isMonitoring());
    EXPECT_EQ(ownRecorder->currentMicrophoneLevel(), 0.0);

    server->resume();
    ASSERT_TRUE(waitUntil([&] { return answered(); }, 30s));
    EXPECT_FALSE(ownRecorder->isMonitoring()) << "a meter that opens late is closed";
    EXPECT_EQ(ownRecorder->currentMicrophoneLevel(), 0.0);
    EXPECT_TRUE(waitUntil([] {
        QByteArray streams;
        return runProgram(QStringLiteral("pactl"),
                          {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}, &streams)
                   == 0
               && streams.trimmed().isEmpty();
    })) << "the server records nothing for the closed window";
}

// ---- a sound server with no microphone ---------------------------------------

// The window over a recorder on a PulseAudio daemon of the test's own whose
// only source is its null sink's monitor, as on a desktop with speakers and
// nothing to speak into.
class MicrophonePageWithOnlyAMonitor : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        if (HasFatalFailure())
            return;
        server.emplace(QStringLiteral("monitor-only-settings-pulse"), PrivateSoundServer::Inputs::monitorOnly);
        ASSERT_TRUE(server->isReady());
        // The recorder follows the server as the app's does, through a
        // watch of it.
        soundServer = PlatformFactory::createSoundServerWatch();
        ownRecorder = std::make_unique<AudioRecorder>(PlatformFactory::createAudioSourceBackend(), soundServer.get());
        linkMicrophoneGain(*ownRecorder, *settings);
        recorder = ownRecorder.get();
    }

    void TearDown() override
    {
        view.reset();
        ownRecorder.reset();
        soundServer.reset();
        server.reset();
        SettingsFixture::TearDown();
    }

    MicrophonePage* microphonePage() const { return qobject_cast<MicrophonePage*>(view->page()); }
    bool answered() const { return !ownRecorder->isAskingServer(); }

    std::optional<PrivateSoundServer> server;
    std::unique_ptr<SoundServerWatch> soundServer;
    std::unique_ptr<AudioRecorder> ownRecorder;
};

TEST_F(MicrophonePageWithOnlyAMonitor, ThePageFollowsTheSoundServerByItselfAndPointsAtItsOwnList)
{
    settings->setInterfaceLanguage(InterfaceLanguage::russian);
    makeView(SettingsPage::microphone);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return answered(); }, 30s));
    QCoreApplication::processEvents();

    QLabel* note = microphonePage()->noMicrophoneNote();
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), text("settings.microphone.none_connected"));
    EXPECT_FALSE(microphonePage()->listUnreadableNote()->isVisible());
    EXPECT_EQ(deviceIds(microphonePage()->devicePicker()), QStringList{QStringLiteral("<default>")})
        << "an output's monitor is offered as a microphone";
    EXPECT_EQ(microphonePage()->meter()->level(), 0.0) << "the meter shows what the speakers play";
    expectReadable(view.get(), InterfaceLanguage::russian,
                   englishTexts({QStringLiteral("settings_microphone"), QStringLiteral("settings_hotkeys")}),
                   "microphone page without a microphone");
    const QString shot = artifactsDir(QStringLiteral("settings")) + QStringLiteral("/microphone-none-connected-ru.png");
    EXPECT_TRUE(view->grab().save(shot)) << shot.toStdString();

    // A microphone plugged in: the list has it and the note goes, with no
    // press of "Refresh list".
    std::optional<PipeSource> microphone(std::in_place, QStringLiteral("qrv_settings_plugged_in"));
    ASSERT_TRUE(microphone->isLoaded());
    QComboBox* picker = microphonePage()->devicePicker();
    ASSERT_TRUE(waitUntil([&] { return picker->findData(microphone->name()) >= 0; }, 30s))
        << "the list did not follow the sound server";
    EXPECT_FALSE(note->isVisible());

    // The default set to the speakers' monitor behind the app's back: the
    // note says so and points at the list above it.
    ASSERT_EQ(runProgram(QStringLiteral("pactl"),
                         {QStringLiteral("set-default-source"), QStringLiteral("qrv_null_sink.monitor")}),
              0);
    QLabel* monitorNote = microphonePage()->defaultIsMonitorNote();
    ASSERT_TRUE(waitUntil([&] { return monitorNote->isVisible(); }, 30s)) << "the note did not follow the default";
    EXPECT_EQ(monitorNote->text(), text("settings.microphone.default_input_is_monitor"));
    EXPECT_TRUE(monitorNote->text().contains(QStringLiteral("«Устройство ввода»"))) << "it points at the list";
    const QString monitorShot = artifactsDir(QStringLiteral("settings"))
                                + QStringLiteral("/microphone-default-is-monitor-ru.png");
    EXPECT_TRUE(view->grab().save(monitorShot)) << monitorShot.toStdString();

    // Chosen, then unplugged: it stays the choice, marked as not connected,
    // by the name it had.
    settings->setSelectedMicrophoneUID(microphone->name());
    QCoreApplication::processEvents();
    EXPECT_FALSE(monitorNote->isVisible());
    const QString listedName = picker->currentText();
    microphone.reset();
    ASSERT_TRUE(waitUntil([&] { return picker->currentText().endsWith(QStringLiteral("(не подключено)")); }, 30s))
        << picker->currentText().toStdString();
    EXPECT_TRUE(picker->currentText().startsWith(listedName.left(20))) << picker->currentText().toStdString();
    EXPECT_EQ(settings->selectedMicrophoneUID(), std::optional<QString>(QStringLiteral("qrv_settings_plugged_in")));
    expectReadable(view.get(), InterfaceLanguage::russian,
                   englishTexts({QStringLiteral("settings_microphone"), QStringLiteral("settings_hotkeys")}),
                   "microphone page with its microphone unplugged");
    const QString unpluggedShot = artifactsDir(QStringLiteral("settings"))
                                  + QStringLiteral("/microphone-chosen-not-connected-ru.png");
    EXPECT_TRUE(view->grab().save(unpluggedShot)) << unpluggedShot.toStdString();
}

// A microphone whose description holds markup and runs to 10,000 characters,
// as a sound server hands it over: the list shows it as text, shortened in
// its middle, and the window keeps its size; once it is unplugged its "not
// connected" mark stays in sight. In each interface language.
TEST_F(MicrophonePageWithOnlyAMonitor, ALongDeviceNameWithMarkupIsShownAsTextWithinTheWindow)
{
    const QString name = QStringLiteral("qrv_settings_long_name");
    const QString description = QStringLiteral("<b>Mic</b><h1>x</h1><hr>") + QString(10000, QLatin1Char('m'));
    QByteArray index;
    ASSERT_EQ(runProgram(QStringLiteral("pactl"),
                         {QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                          QStringLiteral("source_name=") + name, QStringLiteral("description='%1'").arg(description)},
                         &index),
              0);
    settings->setSelectedMicrophoneUID(name);
    makeView(SettingsPage::microphone);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), kWindowWaitMs));
    QComboBox* picker = microphonePage()->devicePicker();
    ASSERT_TRUE(waitUntil([&] { return answered() && picker->currentData().toString() == name; }, 30s));

    const auto check = [&](const char* state) {
        for (const InterfaceLanguage language :
             {InterfaceLanguage::english, InterfaceLanguage::russian, InterfaceLanguage::ukrainian}) {
            settings->setInterfaceLanguage(language);
            QCoreApplication::processEvents();
            picker = microphonePage()->devicePicker();
            const std::string where = std::string(state) + '-' + rawValue(language).toStdString();
            EXPECT_TRUE(picker->currentText().startsWith(QStringLiteral("<b>Mic</b>"))) << where;
            EXPECT_TRUE(picker->currentText().contains(QChar(0x2026))) << where << ": not shortened";
            EXPECT_LT(picker->currentText().size(), 200) << where;
            EXPECT_TRUE(picker->currentData(Qt::ToolTipRole).toString().contains(description.toHtmlEscaped()))
                << where << ": the whole name, as text";
            EXPECT_LE(view->width(), 1024) << where;
            EXPECT_LE(view->height(), 768) << where;
            expectReadable(view.get(), language,
                           englishTexts({QStringLiteral("settings_microphone"), QStringLiteral("settings_ui")}), where);
            const QString shot = artifactsDir(QStringLiteral("settings"))
                                 + QStringLiteral("/microphone-long-name-%1.png").arg(QString::fromStdString(where));
            EXPECT_TRUE(view->grab().save(shot)) << shot.toStdString();
        }
    };
    check("listed");

    // Unplugged: still chosen, called by its name, marked.
    ASSERT_EQ(runProgram(QStringLiteral("pactl"),
                         {QStringLiteral("unload-module"), QString::fromUtf8(index.trimmed())}),
              0);
    ASSERT_TRUE(waitUntil(
        [&] {
            QComboBox* shown = microphonePage()->devicePicker();
            return !shown->itemData(shown->currentIndex(), Qt::ToolTipRole).isNull()
                   && shown->currentText().endsWith(QLatin1Char(')'));
        },
        30s));
    check("not-connected");
    EXPECT_TRUE(microphonePage()->devicePicker()->currentText().endsWith(
        localizedString(QStringLiteral("settings.microphone.unavailable"), InterfaceLanguage::ukrainian)
            .section(QStringLiteral("%1"), 1)));
}
