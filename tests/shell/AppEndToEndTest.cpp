// SPDX-License-Identifier: MIT
// The built app as a user meets it: started with a fresh home on a desktop
// with a window manager, a tray host, a sound server and a keyring; found in
// the tray, its window opened and closed by clicks, a dictation driven by the
// right Alt key into another application, a second launch that reopens the
// first, and a quit from the tray menu. Screenshots of the menu and the
// window are kept under the build tree (artifacts/).
#include "../capture/PipeSource.h"
#include "capture/AudioRecorder.h"
#include "capture/WavFormat.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/OpenAIKeyStorage.h"
#include "platform/PlatformFactory.h"
#include "platform/SecretStore.h"
#include "platform/pulse/PulseConnection.h"
#include "shell/ToastPresenter.h"
#include "support/ClipboardOwners.h"
#include "support/LocalHttpServer.h"
#include "support/PasteTarget.h"
#include "support/PrivateSoundServer.h"
#include "support/RecordingSoFar.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <optional>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

const char* kRecognised = "Open the readme file.";

QString run(const QStringList& arguments)
{
    QByteArray out;
    test::runProgram(QStringLiteral("xdotool"), arguments, &out);
    return QString::fromUtf8(out).trimmed();
}

struct Window {
    QString id;
    QRect geometry;
};

// The app's mapped windows (the tray icon, the main window, menus).
QList<Window> visibleAppWindows()
{
    QList<Window> windows;
    const QStringList ids =
        run({"search", "--onlyvisible", "--class", "quorvellantis"}).split('\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QString shell = run({"getwindowgeometry", "--shell", id});
        QMap<QString, int> values;
        for (const QString& line : shell.split('\n')) {
            const auto parts = line.split('=');
            if (parts.size() == 2)
                values[parts[0]] = parts[1].toInt();
        }
        windows.append({id, QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"])});
    }
    return windows;
}

std::optional<Window> findWindow(const std::function<bool(const QRect&)>& match)
{
    for (const Window& window : visibleAppWindows())
        if (match(window.geometry))
            return window;
    return std::nullopt;
}

bool isTrayIcon(const QRect& r)
{
    return r.top() < 28 && r.width() <= 32 && r.height() <= 32;
}
bool isMainWindow(const QRect& r)
{
    return r.size() == QSize(494, 300);
}
bool isMenu(const QRect& r)
{
    return !isTrayIcon(r) && !isMainWindow(r) && r.height() > 60;
}

// One press of the right Alt key, down and up as separate events.
void pressRightAlt()
{
    run({"keydown", "Alt_R"});
    run({"keyup", "Alt_R"});
}

void click(const QPoint& at, int button = 1)
{
    run({"mousemove", QString::number(at.x()), QString::number(at.y())});
    run({"click", QString::number(button)});
}

QString screenshot(const QString& name)
{
    const QString folder = test::binaryDir() + QStringLiteral("/artifacts");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    test::runProgram(QStringLiteral("import"), {"-window", "root", path});
    return path;
}

class App : public ::testing::Test {
protected:
    App()
    {
        server.server().Post("/v1/audio/transcriptions", [this](const httplib::Request& request,
                                                                httplib::Response& response) {
            audioBytes = request.has_file("file") ? request.get_file_value("file").content.size() : 0;
            ++requests;
            response.set_content(kRecognised, "text/plain");
        });
        server.start();

        // A home as the setup leaves it: setup done, the cloud engine, the
        // key in the keyring, the test's microphone.
        const auto keyring = PlatformFactory::createSecretStore();
        AppSettingsEnvironment environment;
        {
            AppSettings settings(std::move(environment));
            settings.setInterfaceLanguage(InterfaceLanguage::english);
            settings.setTranscriptionEngine(TranscriptionEngine::openai);
            settings.setRecognitionLanguage(RecognitionLanguage::english);
            settings.setMarkdownFormattingMode(MarkdownFormattingMode::plain);
            settings.setAutoPasteEnabled(true);
            settings.setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
            settings.setTranslateToEnglish(false);
            settings.setAutoAIFixAfterTranscription(false);
            settings.setSelectedMicrophoneUID(source.name());
            OpenAIKeyStorage openAIKey(*keyring, AppPaths::dataFolder(), {});
            openAIKey.migrateLegacyKey();
            bool stored = false;
            openAIKey.setKey(QStringLiteral("sk-app-0123456789abcdef"), [&](auto) { stored = true; });
            EXPECT_TRUE(waitUntil([&] { return stored; }));
            settings.store().setValue(QStringLiteral("setupCompletedVersion"), 1);
            settings.store().sync();
        }

        app.setProgram(test::binaryDir() + QStringLiteral("/app/shell/quorvellantis"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QRV_OPENAI_BASE_URL"), server.baseUrl());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&app, &QProcess::readyRead, [this] {
            const QByteArray chunk = app.readAll();
            output += chunk;
            std::fwrite(chunk.constData(), 1, chunk.size(), stderr);
        });
    }

    ~App() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
        server.stop();
    }

    // The samples in the recording the app is writing now (the newest file
    // in the recordings folder; an earlier test's dictation leaves its own).
    static std::size_t recordedSamples() { return test::samplesInNewestRecording(); }

    // Starts the app, dictates a sentence into `target` with two right Alt
    // presses and returns after the second one.
    void startAndDictate(test::PasteTarget& target)
    {
        ASSERT_TRUE(source.isLoaded());
        app.start();
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return findWindow(isTrayIcon).has_value(); })) << "no tray icon";
        ASSERT_TRUE(waitUntil([&] { return output.contains("global hotkeys active"); })) << output.toStdString();
        ASSERT_TRUE(waitUntil([&] { return target.hasFocus(); })) << "the field lost the keyboard focus";
        pressRightAlt();
        ASSERT_TRUE(waitUntil([&] { return output.contains("Recording started"); })) << output.toStdString();
        auto samples = test::speechSamples(QStringLiteral("en"), QStringLiteral("open the readme file"));
        ASSERT_GT(samples.size(), 16000u) << "espeak-ng made no speech";
        const auto tail = test::silence(1.0);
        samples.insert(samples.end(), tail.begin(), tail.end());
        ASSERT_TRUE(source.write(samples));
        ASSERT_TRUE(
            waitUntil([&] { return recordedSamples() + AudioRecorder::kRecordingBlockFrames > samples.size(); }));
        ASSERT_TRUE(waitUntil([&] { return target.hasFocus(); })) << "the field lost the keyboard focus";
        pressRightAlt();
    }

    bool appEnded()
    {
        return waitUntil([&] { return app.state() == QProcess::NotRunning; });
    }

    test::LocalHttpServer server;
    test::PipeSource source{QStringLiteral("qrv_app_mic")};
    std::atomic<int> requests{0};
    std::atomic<std::size_t> audioBytes{0};
    QProcess app;
    QByteArray output;
};

} // namespace

TEST_F(App, LivesInTheTrayOpensItsWindowReopensOnASecondLaunchAndQuitsFromTheMenu)
{
    app.start();
    ASSERT_TRUE(app.waitForStarted());
    std::optional<Window> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = findWindow(isTrayIcon)).has_value(); })) << "no tray icon";
    EXPECT_FALSE(findWindow(isMainWindow).has_value()); // no window of its own at start

    // A click opens the main window under the icon, a second one closes it.
    click(icon->geometry.center());
    std::optional<Window> main;
    ASSERT_TRUE(waitUntil([&] { return (main = findWindow(isMainWindow)).has_value(); }));
    EXPECT_GE(main->geometry.top(), icon->geometry.bottom());
    screenshot(QStringLiteral("shell-main-window.png"));
    click(icon->geometry.center());
    ASSERT_TRUE(waitUntil([&] { return !findWindow(isMainWindow).has_value(); }));

    // A second launch hands over to the running app, which shows its window.
    QProcess second;
    second.setProgram(app.program());
    second.setProcessEnvironment(app.processEnvironment());
    second.start();
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return findWindow(isMainWindow).has_value(); }));
    EXPECT_EQ(app.state(), QProcess::Running);

    // The context menu, and its last item quits with status 0.
    click(icon->geometry.center(), 3);
    std::optional<Window> menu;
    ASSERT_TRUE(waitUntil([&] { return (menu = findWindow(isMenu)).has_value(); })) << "no tray menu";
    screenshot(QStringLiteral("shell-tray-menu.png"));
    click(QPoint(menu->geometry.center().x(), menu->geometry.bottom() - 10));
    ASSERT_TRUE(appEnded());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

TEST_F(App, TwoRightAltPressesDictateIntoTheFrontmostApplicationAndTheSessionsSigtermEndsTheAppCleanly)
{
    ASSERT_TRUE(source.isLoaded());
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    app.start();
    ASSERT_TRUE(app.waitForStarted());
    std::optional<Window> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = findWindow(isTrayIcon)).has_value(); })) << "no tray icon";
    ASSERT_TRUE(waitUntil([&] { return output.contains("global hotkeys active"); })) << output.toStdString();

    // First press, made while the field has the keyboard: the recording
    // starts and its window shows without taking the focus. The app says
    // so once the sound server's stream runs, and a recording holds only
    // what the source plays from then on.
    ASSERT_TRUE(waitUntil([&] { return target.hasFocus(); })) << "the field lost the keyboard focus";
    pressRightAlt();
    std::optional<Window> main;
    if (!waitUntil(
            [&] { return output.contains("Recording started") && (main = findWindow(isMainWindow)).has_value(); })) {
        screenshot(QStringLiteral("shell-recording-failed.png"));
        FAIL() << "no recording started; the app said:\n" << output.toStdString();
    }
    EXPECT_EQ(run({"getactivewindow"}).toULongLong(), target.windowId());
    screenshot(QStringLiteral("shell-recording.png"));

    // Speech and a second of silence, then wait until the app has written
    // all but its last unfinished block of them into its recording.
    auto samples = test::speechSamples(QStringLiteral("en"), QStringLiteral("open the readme file"));
    ASSERT_GT(samples.size(), 16000u) << "espeak-ng made no speech";
    const auto tail = test::silence(1.0);
    samples.insert(samples.end(), tail.begin(), tail.end());
    ASSERT_TRUE(source.write(samples));
    ASSERT_TRUE(waitUntil([&] { return recordedSamples() + AudioRecorder::kRecordingBlockFrames > samples.size(); }))
        << "the app recorded " << recordedSamples() << " of " << samples.size() << " samples";

    // Second press, again into the field: recognised by the local server
    // and pasted where the cursor was.
    ASSERT_TRUE(waitUntil([&] { return target.hasFocus(); })) << "the field lost the keyboard focus";
    pressRightAlt();
    ASSERT_TRUE(waitUntil([&] { return target.text() == QString::fromUtf8(kRecognised); }))
        << "field holds: " << target.text().toStdString() << "; transcription requests: " << requests.load()
        << "; the app said:\n"
        << output.toStdString();
    EXPECT_EQ(requests.load(), 1);
    EXPECT_GT(audioBytes.load(), 16000u);
    EXPECT_TRUE(waitUntil([&] { return !findWindow(isMainWindow).has_value(); })); // closes with the recording

    app.terminate(); // SIGTERM, as the session sends it
    ASSERT_TRUE(appEnded());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

TEST_F(App, AMicrophoneChosenInSettingsIsDictatedFromWhileTheDefaultInputIsTheSpeakersMonitor)
{
    // The system's default input set to the null sink's monitor, as screen
    // recorders and some desktop settings do; the test's microphone stays
    // chosen in the settings, and is what the press records.
    QByteArray info;
    ASSERT_EQ(test::runProgram(QStringLiteral("pactl"), {QStringLiteral("info")}, &info), 0);
    const qsizetype at = info.indexOf("Default Source: ");
    ASSERT_GE(at, 0) << info.toStdString();
    const QString before = QString::fromUtf8(info.mid(at + 16, info.indexOf('\n', at) - at - 16));
    const auto restore = qScopeGuard([&] {
        test::runProgram(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), before});
    });
    ASSERT_EQ(test::runProgram(QStringLiteral("pactl"),
                               {QStringLiteral("set-default-source"), QStringLiteral("qrv_null_sink.monitor")}),
              0);
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    ASSERT_NO_FATAL_FAILURE(startAndDictate(target));
    EXPECT_TRUE(waitUntil([&] { return target.text() == QString::fromUtf8(kRecognised); }))
        << "field holds: " << target.text().toStdString() << "; the app said:\n"
        << output.toStdString();
    EXPECT_GT(audioBytes.load(), 16000u);
    app.terminate();
    ASSERT_TRUE(appEnded());
}

TEST_F(App, QuitsWithinTwoSecondsWhileTheSoundServerHangsAndLeavesNoThreadBehind)
{
    // A sound server of the test's own, frozen (SIGSTOP) before the app
    // starts, as a stuck audio device can leave it: every question the app
    // asks it waits until the app gives up on it.
    test::PrivateSoundServer hungServer(QStringLiteral("quit-hung-pulse"));
    ASSERT_TRUE(hungServer.isReady());
    QProcessEnvironment env = app.processEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), qEnvironmentVariable("PULSE_SERVER"));
    app.setProcessEnvironment(env);
    ASSERT_TRUE(hungServer.hang());

    app.start();
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return findWindow(isTrayIcon).has_value(); }, 60s)) << "no tray icon";
    // The app asks the server again and again (its devices, the
    // microphone), each question waiting until the app gives up on it. The
    // quit comes right after a new one has reached the frozen server (a new
    // connection in its backlog): that question is still waiting then.
    const int asked = hungServer.connectionsWaiting();
    ASSERT_GE(asked, 0) << "the hung server's socket could not be looked at";
    QElapsedTimer looking;
    looking.start();
    qint64 lastLookWithoutIt = 0; // the question came after this look began
    ASSERT_TRUE(waitUntil(
        [&] {
            const qint64 look = looking.elapsed();
            if (hungServer.connectionsWaiting() > asked)
                return true;
            lastLookWithoutIt = look;
            return false;
        },
        30s))
        << "the app asked the hung server nothing more";
    ASSERT_LT(looking.elapsed() - lastLookWithoutIt, qint64(pulse::PulseConnection::kServerTimeout.count()))
        << "the app's question to the hung server may have run out before the quit";

    QElapsedTimer quitting;
    quitting.start();
    app.terminate(); // SIGTERM, as the session sends it
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 30s));
    const qint64 quitMs = quitting.elapsed();
    RecordProperty("QuitMs", static_cast<int>(quitMs));
    EXPECT_LE(quitMs, 2000) << "the quit waited for the hung sound server";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_FALSE(output.contains("still running at quit")) << "a thread was left waiting on the server";
    EXPECT_FALSE(output.contains("Sanitizer") || output.contains("runtime error")) << output.toStdString();
}

TEST_F(App, QuitsAtOnceWhileTheUsersClipboardIsStillBeingReadAndLeavesNoThreadBehind)
{
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());
    // An editor that sends its 2 MB text in 4 KB pieces 50 ms apart: the
    // copy taken at the stop would take 25 s.
    test::ClipboardOwnerProcess owner(QStringLiteral("qrv-slow-clipboard-owner"),
                                      test::slowOwnerArgs(2 * 1024 * 1024, 4096, 50));
    ASSERT_TRUE(owner.ownsTheClipboard());
    ASSERT_NO_FATAL_FAILURE(startAndDictate(target));
    // The copy is being sent to the app, and not finished, when the quit
    // comes.
    ASSERT_TRUE(waitUntil([&] { return owner.hasSaid("sending"); })) << output.toStdString();
    ASSERT_FALSE(owner.hasSaid("sent"));

    QElapsedTimer quitting;
    quitting.start();
    app.terminate(); // SIGTERM, as the session sends it
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 30s));
    const qint64 quitMs = quitting.elapsed();
    output += app.readAll(); // its last lines
    RecordProperty("QuitMs", static_cast<int>(quitMs));
    std::printf("[ figures  ] quit %lld ms after SIGTERM during the clipboard read\n", static_cast<long long>(quitMs));
    EXPECT_FALSE(owner.hasSaid("sent")) << "the read was not under way at the quit";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // The quit waits for the app's threads up to a second and says whether
    // they ended: the read, 25 s long, ended within that wait, interrupted.
    // (How long the whole quit took on this machine is only a figure.)
    EXPECT_FALSE(output.contains("still running at quit")) << "the quit did not end the clipboard read";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("[1-9][0-9]* background thread\\(s\\) ended at quit"))
                    .match(QString::fromUtf8(output))
                    .hasMatch())
        << "no thread was seen ending at the quit: " << output.toStdString();
}

TEST_F(App, AMicrophoneUnpluggedMidDictationEndsTheRecordingWithoutAPressSaysSoAndPastesWhatCameBefore)
{
    // A sound server of the test's own whose only input besides the
    // microphone is the speakers' monitor: unplugged, the microphone leaves
    // nothing to record from.
    test::PrivateSoundServer soundServer(QStringLiteral("unplug-app-pulse"),
                                         test::PrivateSoundServer::Inputs::monitorOnly);
    ASSERT_TRUE(soundServer.isReady());
    std::optional<test::PipeSource> microphone(std::in_place, QStringLiteral("qrv_app_unplugged_mic"));
    ASSERT_TRUE(microphone->isLoaded());
    {
        AppSettingsEnvironment environment;
        AppSettings settings(std::move(environment));
        settings.setSelectedMicrophoneUID(microphone->name());
        settings.store().sync();
    }
    QProcessEnvironment env = app.processEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), qEnvironmentVariable("PULSE_SERVER"));
    app.setProcessEnvironment(env);
    test::PasteTarget target;
    ASSERT_TRUE(target.waitUntilActive());

    app.start();
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return findWindow(isTrayIcon).has_value(); })) << "no tray icon";
    ASSERT_TRUE(waitUntil([&] { return output.contains("global hotkeys active"); })) << output.toStdString();
    ASSERT_TRUE(waitUntil([&] { return target.hasFocus(); })) << "the field lost the keyboard focus";
    pressRightAlt();
    ASSERT_TRUE(waitUntil([&] { return output.contains("Recording started") && findWindow(isMainWindow).has_value(); }))
        << output.toStdString();
    auto samples = test::speechSamples(QStringLiteral("en"), QStringLiteral("open the readme file"));
    ASSERT_GT(samples.size(), 16000u) << "espeak-ng made no speech";
    const auto tail = test::silence(1.0);
    samples.insert(samples.end(), tail.begin(), tail.end());
    ASSERT_TRUE(microphone->write(samples));
    ASSERT_TRUE(waitUntil([&] { return recordedSamples() + AudioRecorder::kRecordingBlockFrames > samples.size(); }))
        << "the app recorded " << recordedSamples() << " of " << samples.size() << " samples";

    microphone.reset(); // unplugged: its module goes
    // No second press: the recording ends by itself because its input went
    // away (the app says so before it stops it), and a notice shows.
    ASSERT_TRUE(waitUntil([&] { return output.contains("Recording stopped"); }))
        << "the recording went on after the microphone went away; the app said:\n"
        << output.toStdString();
    EXPECT_LT(output.indexOf("Recording interrupted"), output.lastIndexOf("Recording stopped"));
    EXPECT_GE(output.indexOf("Recording interrupted"), 0) << "it ended for another reason";
    EXPECT_TRUE(waitUntil([&] {
        return findWindow([](const QRect& r) { return r.width() == ToastPresenter::kWidth; }).has_value();
    })) << "no notice";
    screenshot(QStringLiteral("shell-recording-interrupted.png"));
    EXPECT_TRUE(waitUntil([] { return test::PrivateSoundServer::recordStreams() == 0; }))
        << "the stream on the speakers' monitor was left open";

    // What came before is recognised and pasted where the cursor was, and
    // the window the recording opened closes.
    ASSERT_TRUE(waitUntil([&] { return target.text() == QString::fromUtf8(kRecognised); }))
        << "field holds: " << target.text().toStdString() << "; transcription requests: " << requests.load()
        << "; the app said:\n"
        << output.toStdString();
    EXPECT_EQ(requests.load(), 1);
    EXPECT_GT(audioBytes.load(), (samples.size() - tail.size()) * 2) << "the speech before the cut was not sent";
    EXPECT_TRUE(waitUntil([&] { return !findWindow(isMainWindow).has_value(); }));

    app.terminate();
    ASSERT_TRUE(appEnded());
    EXPECT_EQ(app.exitCode(), 0);
}
