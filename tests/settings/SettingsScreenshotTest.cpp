// SPDX-License-Identifier: MIT
// The settings window and its pages on a real X display, one table of
// screens run in each interface language: every page of the window; the
// general, microphone and speech-recognition pages with every row they can
// show (a missing permission, a failed launch-at-login switch, a device
// that is gone, a history limit waiting to delete); and the hotkeys,
// projects and developer pages and the exclusion rules editor (with its
// popups and its damaged-file state) whole, at the width the window gives a
// page. The pictures are kept under the build tree (artifacts/settings/)
// for people to look at; each also checks that no text is cut off and that
// no English text of the screen's string tables is left on a Russian or
// Ukrainian screen.
#include "PipeSource.h"
#include "SettingsFixture.h"

#include "capture/AudioRecorder.h"
#include "capture/RecorderSettingsLink.h"
#include "core/AnalyticsService.h"
#include "core/LoginItemSetting.h"
#include "core/OpenAIKeyEntry.h"
#include "permissions/PermissionsService.h"
#include "platform/PlatformFactory.h"
#include "platform/XdgAutostartLoginItem.h"
#include "processing/TranscriptionFilterStore.h"
#include "settings/ui/DeveloperPage.h"
#include "settings/ui/ExclusionRulesSection.h"
#include "settings/ui/HistorySection.h"
#include "settings/ui/HotkeysPage.h"
#include "settings/ui/ProjectsPage.h"
#include "settings/ui/SpeechRecognitionPage.h"
#include "support/DictationFakes.h"
#include "support/ManualClock.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/ScreenshotChecks.h"
#include "support/TestUtil.h"
#include "widgets/Motion.h"

#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

using namespace qrv;
using namespace qrv::test;

namespace {

// The width the settings window gives a page: 960 − 250 sidebar − 1 − 2 × 24.
constexpr int kPageWidth = 661;

class SettingsScreenshots;

// One row of the table: what the screen is called in the test's name, the
// string tables its texts come from, and how it is brought up and shot.
struct Screen {
    const char* name;
    QStringList tables;
    std::function<void(SettingsScreenshots&)> show;
};

// A failing case names its screen.
void PrintTo(const Screen& screen, std::ostream* out)
{
    *out << screen.name;
}

class SettingsScreenshots : public SettingsFixture,
                            public ::testing::WithParamInterface<std::tuple<InterfaceLanguage, Screen>> {
public:
    static std::vector<Screen> screens();

protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        if (HasFatalFailure())
            return;
        settings->setInterfaceLanguage(language());
        QCursor::setPos(0, 0);    // no hover look in the pictures
        motion::setReduced(true); // the pictures show where each change ends
    }

    void TearDown() override
    {
        motion::setReduced(false);
        view.reset();
        frame.reset();
        ownRecorder.reset();
        SettingsFixture::TearDown();
    }

    InterfaceLanguage language() const { return std::get<0>(GetParam()); }

    // Saves `widget` as artifacts/settings/<name>-<language>.png after the
    // checks.
    void shoot(const QString& name, QWidget* widget)
    {
        // A text that changed just before (a key check's failure) reaches
        // the layouts as posted requests, one level of widgets at a time:
        // every level is taken before anything is judged.
        for (int level = 0; level < 10; ++level) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        const std::string where = (name + QLatin1Char('-') + rawValue(language())).toStdString();
        expectReadable(widget, language(), englishTexts(std::get<1>(GetParam()).tables), where);
        const QString path = artifactsDir(QStringLiteral("settings"))
                             + QStringLiteral("/%1-%2.png").arg(name, rawValue(language()));
        ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
    }

    // The whole window, shown on `page`, with every line a page can add:
    // developer mode unlocked, a model selected that is not recommended, a
    // model installed, an update available.
    void showWindow(SettingsPage page)
    {
        settings->setDeveloperModeUnlocked(true);
        settings->setWhisperModel(QStringLiteral("openai_whisper-large-v3")); // shows the warning line
        installByHand(QStringLiteral("openai_whisper-tiny"), QStringLiteral("ggml-tiny.bin"),
                      QByteArray::fromStdString(modelBytes()));
        makeView(page);
        view->setUpdateAvailable(true);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), kWindowWaitMs));
    }

    // The window over services of the test's own: a launch-at-login entry,
    // a session that lacks a permission, the analytics, and a recorder on
    // the sound server with the test's microphone.
    void showWindowWithOwnServices(SettingsPage page)
    {
        microphone = std::make_unique<PipeSource>(QStringLiteral("qrv_screenshot_microphone"));
        ASSERT_TRUE(microphone->isLoaded());
        ownLogin = std::make_unique<LoginItemSetting>(&loginEntry, *settings);
        ownPermissions = std::make_unique<PermissionsService>(
            PermissionProbes{[] {
                                 return InputCapabilities{true, false};
                             },
                             [](const QString&) { return MicrophoneAuthorization::authorized; },
                             [](const QString&) { return false; }},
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
        makeView(page);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), kWindowWaitMs));
    }

    // A page alone in a frame as wide as the window gives it, shown and
    // laid out.
    QWidget* host(QWidget* page)
    {
        frame = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(frame.get());
        layout->setContentsMargins(24, 16, 24, 24);
        layout->addWidget(page);
        layout->addStretch(1);
        frame->setFixedWidth(kPageWidth + 48);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get(), kWindowWaitMs));
        settle();
        return frame.get();
    }

    // Sizes the frame to its page and waits until the window has that size.
    // A page whose texts wrap learns its height only once laid out at its
    // width, which may ask for another layout round, and the window server
    // confirms each new size of a window later: the frame is done when a
    // round changes its size no more and its page fits in it.
    void settle()
    {
        const auto fits = [this] {
            QCoreApplication::processEvents(); // the layout requests of the last round first
            const QSize before = frame->size();
            frame->adjustSize();
            QCoreApplication::processEvents();
            return frame->size() == before && frame->childrenRect().bottom() < frame->height();
        };
        EXPECT_TRUE(QTest::qWaitFor(fits, kWindowWaitMs)) << "the frame never took its page's size";
    }

    static QImage square(QColor color)
    {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (int y = 4; y < 28; ++y)
            for (int x = 4; x < 28; ++x)
                image.setPixelColor(x, y, color);
        return image;
    }

    std::unique_ptr<QWidget> frame;
    std::unique_ptr<PipeSource> microphone;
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

std::vector<Screen> SettingsScreenshots::screens()
{
    const QStringList window{QStringLiteral("settings_ui"), QStringLiteral("openai_key")};
    const QStringList generalAndMicrophone{QStringLiteral("settings_general"), QStringLiteral("settings_microphone"),
                                           QStringLiteral("settings_history"), QStringLiteral("settings_ui")};
    const QStringList pages{QStringLiteral("settings_hotkeys"), QStringLiteral("settings_rules"),
                            QStringLiteral("settings_developer")};
    const auto windowOn = [](SettingsPage page, const char* name) {
        return [page, name](SettingsScreenshots& t) {
            ASSERT_NO_FATAL_FAILURE(t.showWindow(page));
            t.shoot(QString::fromLatin1(name), t.view.get());
        };
    };
    return {
        // Each page of the window as it opens.
        {"general", window, windowOn(SettingsPage::general, "general")},
        {"speech", window, windowOn(SettingsPage::speechRecognition, "speech")},
        {"microphone", window, windowOn(SettingsPage::microphone, "microphone")},
        {"hotkeys", window, windowOn(SettingsPage::hotkeys, "hotkeys")},
        {"projects", window, windowOn(SettingsPage::projects, "projects")},
        {"developer", window, windowOn(SettingsPage::developer, "developer")},
        // The whole speech page, below the fold too, with a download running
        // and a key problem shown.
        {"speech_full", window,
         [](SettingsScreenshots& t) {
             ASSERT_NO_FATAL_FAILURE(t.showWindow(SettingsPage::speechRecognition));
             t.m_slow = true;
             t.m_models->download(QStringLiteral("openai_whisper-base"));
             ASSERT_TRUE(waitUntil([&] { return t.m_models->downloadProgress() > 0; }));
             t.view->keyEntry().setInput(QStringLiteral("sk-typo"));
             qputenv("QRV_OPENAI_BASE_URL", "http://127.0.0.1:9"); // refused: the check fails
             t.view->keyEntry().save();
             ASSERT_TRUE(waitUntil([&] { return !t.view->keyEntry().isChecking(); }));
             qunsetenv("QRV_OPENAI_BASE_URL");
             QCoreApplication::processEvents();
             t.shoot(QStringLiteral("speech-full"), t.view->scrollArea()->widget());
             t.m_models->deleteModel(QStringLiteral("openai_whisper-base"));
         }},
        // General: a failed launch-at-login switch and a missing permission.
        {"general_full", generalAndMicrophone,
         [](SettingsScreenshots& t) {
             ASSERT_NO_FATAL_FAILURE(t.showWindowWithOwnServices(SettingsPage::general));
             t.ownLogin->setLaunchAtLogin(false);
             const QString autostart = QFileInfo(t.loginEntry.entryPath()).absolutePath();
             QDir(autostart).removeRecursively();
             QFile blocker(autostart);
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
             blocker.close();
             t.ownLogin->setLaunchAtLogin(true);
             t.view->selectPage(SettingsPage::general);
             t.shoot(QStringLiteral("general-full"), t.view->scrollArea()->widget());
             QFile::remove(autostart);
         }},
        // Microphone: the devices of the sound server, then a stored one that
        // is gone.
        {"microphone_devices", generalAndMicrophone,
         [](SettingsScreenshots& t) {
             ASSERT_NO_FATAL_FAILURE(t.showWindowWithOwnServices(SettingsPage::microphone));
             t.shoot(QStringLiteral("microphone-full"), t.view.get());
             t.settings->setSelectedMicrophoneUID(QStringLiteral("alsa_input.usb-Headset_Microphone-00.mono-fallback"));
             t.shoot(QStringLiteral("microphone-unavailable"), t.view->scrollArea()->widget());
         }},
        // Speech recognition: the dictionaries and a history limit waiting
        // to delete.
        {"speech_dictionaries_history", generalAndMicrophone,
         [](SettingsScreenshots& t) {
             ASSERT_NO_FATAL_FAILURE(t.showWindowWithOwnServices(SettingsPage::general));
             for (int i = 0; i < 5; ++i)
                 t.history->add(QStringLiteral("item"), QStringLiteral("Item."), RecognitionLanguage::english,
                                std::nullopt, {}, 50);
             t.settings->setTranscriptionHistoryLimit(5);
             QCoreApplication::processEvents();
             t.view->selectPage(SettingsPage::speechRecognition);
             auto* speech = qobject_cast<SpeechRecognitionPage*>(t.view->page());
             ASSERT_NE(speech, nullptr);
             ASSERT_NE(speech->history(), nullptr);
             speech->history()->limit()->stepBy(-2);
             QCoreApplication::processEvents();
             ASSERT_FALSE(speech->history()->pendingNote()->isHidden());
             t.view->scrollArea()->ensureWidgetVisible(speech->history());
             t.shoot(QStringLiteral("speech-dictionaries-history"), t.view.get());
         }},
        // The hotkeys page with application rules, then recording the
        // voice-input hotkey after a refused bare letter.
        {"page_hotkeys", pages,
         [](SettingsScreenshots& t) {
             t.settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
             t.settings->setHotkeyAppRules(
                 {HotkeyAppRule{QStringLiteral("org.example.Notes"), QStringLiteral("Notes"), false, true, false}});
             const QList<RunningApplication> running{{QStringLiteral("org.telegram.desktop"),
                                                      QStringLiteral("Telegram Desktop"), true,
                                                      square(QColor(0x2a, 0xa1, 0xda))},
                                                     {QStringLiteral("firefox"), QStringLiteral("Firefox"), true,
                                                      square(QColor(0xff, 0x95, 0x00))},
                                                     {QStringLiteral("XTerm"), QStringLiteral("XTerm"), true, {}}};
             auto* page = new HotkeysPage({*t.settings, [running] { return running; }, {}}, t.language());
             QWidget* shown = t.host(page);
             t.shoot(QStringLiteral("page-hotkeys"), shown);
             page->recordButton(ShortcutTarget::voiceInput)->click();
             page->recorder().handle({KeyCombo::Event::Type::keyDown, 0, 0, QStringLiteral("A")});
             t.settle();
             t.shoot(QStringLiteral("page-hotkeys-refused"), shown);
             page->recorder().stop();
         }},
        {"page_projects", pages,
         [](SettingsScreenshots& t) {
             t.shoot(QStringLiteral("page-projects"), t.host(new ProjectsPage(t.navigator, t.language())));
         }},
        {"page_developer", pages,
         [](SettingsScreenshots& t) {
             t.settings->setDeveloperModeUnlocked(true);
             t.settings->setDeveloperModeEnabled(true);
             t.shoot(QStringLiteral("page-developer"),
                     t.host(new DeveloperPage({*t.settings, t.navigator}, t.language())));
         }},
        // The exclusion rules editor: collapsed, expanded, its two popups,
        // and a rules file it cannot read.
        {"exclusion_rules", pages,
         [](SettingsScreenshots& t) {
             const QString path = testTempDir() + QStringLiteral("/rules-") + rawValue(t.language())
                                  + QStringLiteral(".json");
             QFile::remove(path);
             TranscriptionFilterStore store(path);
             store.setRules(store.rules().mid(0, 6));
             store.save();
             const auto cancel = [](QWidget*, Confirmation c) { c.onCancel(); };
             auto* section = new ExclusionRulesSection(store, cancel, t.language());
             QWidget* shown = t.host(section);
             t.shoot(QStringLiteral("rules-collapsed"), shown);
             section->setExpanded(true);
             t.settle();
             t.shoot(QStringLiteral("rules-expanded"), shown);

             section->openSettings(1);
             ASSERT_TRUE(QTest::qWaitForWindowExposed(section->settingsPopup(), kWindowWaitMs));
             t.shoot(QStringLiteral("rules-settings-popup"), section->settingsPopup());
             section->settingsPopup()->close();

             section->openAddPopup();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(section->addPopup(), kWindowWaitMs));
             section->newPhraseField()->setText(store.rules().at(0).phrase.toUpper());
             section->submitNewPhrase();
             t.shoot(QStringLiteral("rules-add-popup-duplicate"), section->addPopup());
             section->addPopup()->close();
             t.frame.reset();

             {
                 QFile file(path);
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                 file.write("{\"rules\": [");
             }
             store.reload();
             auto* damaged = new ExclusionRulesSection(store, cancel, t.language());
             damaged->setExpanded(true);
             t.shoot(QStringLiteral("rules-damaged"), t.host(damaged));
             t.frame.reset(); // before the store it shows
         }},
    };
}

} // namespace

TEST_P(SettingsScreenshots, IsReadableAndSaved)
{
    std::get<1>(GetParam()).show(*this);
}

INSTANTIATE_TEST_SUITE_P(Screens, SettingsScreenshots,
                         ::testing::Combine(::testing::Values(InterfaceLanguage::russian, InterfaceLanguage::english,
                                                              InterfaceLanguage::ukrainian),
                                            ::testing::ValuesIn(SettingsScreenshots::screens())),
                         [](const auto& info) {
                             return rawValue(std::get<0>(info.param)).toStdString() + "_"
                                    + std::get<1>(info.param).name;
                         });
