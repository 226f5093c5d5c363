// SPDX-License-Identifier: MIT
// Starting a dictation's recording against a real PulseAudio daemon of the
// test's own, which the test stops with SIGSTOP as a stuck audio device can
// leave a sound server: it takes connections and answers nothing.
#include "capture/AudioRecorder.h"
#include "capture/AudioRecorderError.h"
#include "core/Localizer.h"
#include "dictation/AudioRecorderSession.h"
#include "platform/PlatformFactory.h"
#include "support/NextEvent.h"
#include "support/PrivateSoundServer.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

using StartAnswer = std::optional<RecorderStartFailure>;

QStringList recordingFiles()
{
    return QDir(AudioRecorder::recordingsDirectory()).entryList(QDir::Files);
}

// A start on the awake server answers without a failure, records, and its
// stop leaves the recording's file.
void expectANewStartRecords(AudioRecorder& recorder, AudioRecorderSession& session)
{
    std::optional<StartAnswer> answer;
    session.startRecording(QString(), [&](StartAnswer failure) { answer = failure; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 30s));
    EXPECT_FALSE(answer->has_value()) << (*answer)->description.toStdString();
    EXPECT_TRUE(recorder.isRecording());
    const std::optional<QString> file = session.stopRecording();
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(QFile::exists(*file));
    QFile::remove(*file);
}

} // namespace

TEST(RecorderStartWithAHungSoundServer, TheEventLoopRunsWhileTheServerIsAskedAndTheStartFailsAsUsualLeavingNothing)
{
    test::PrivateSoundServer server(QStringLiteral("hung-recorder-pulse"));
    ASSERT_TRUE(server.isReady());
    AudioRecorder recorder(PlatformFactory::createAudioSourceBackend());
    AudioRecorderSession session(recorder);
    const QStringList before = recordingFiles();

    ASSERT_TRUE(server.hang());
    std::optional<StartAnswer> answer;
    QElapsedTimer held;
    qint64 heldMs = 0;
    const std::optional<bool> pending = test::whenTheNextEventRuns(
        [&] {
            held.start();
            session.startRecording(QString(), [&](StartAnswer failure) { answer = failure; });
            heldMs = held.elapsed();
        },
        [&] { return !answer.has_value() && recorder.isStartPending(); });
    EXPECT_EQ(pending, std::optional(true)) << "the event loop waited for the hung sound server";
    RecordProperty("MainThreadHeldMs", static_cast<int>(heldMs));
    EXPECT_FALSE(recorder.isRecording());

    // The server never answers: the start fails, saying that it does not.
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 30s));
    ASSERT_TRUE(answer->has_value()) << "a hung server records nothing";
    EXPECT_FALSE((*answer)->microphoneRefused);
    EXPECT_EQ((*answer)->localizationKey,
              AudioRecorderError(AudioRecorderError::Kind::SoundServerNotAnswering).localizationKey());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.isStartPending());
    EXPECT_EQ(recordingFiles(), before) << "a failed start leaves no file";

    // Once the server wakes, a new start records.
    server.resume();
    expectANewStartRecords(recorder, session);
}

TEST(RecorderStartWithAHungSoundServer, AStartCancelledWhileTheServerIsAskedNeverAnswersAndLeavesNothing)
{
    test::PrivateSoundServer server(QStringLiteral("cancelled-recorder-pulse"));
    ASSERT_TRUE(server.isReady());
    AudioRecorder recorder(PlatformFactory::createAudioSourceBackend());
    AudioRecorderSession session(recorder);
    const QStringList before = recordingFiles();

    ASSERT_TRUE(server.hang());
    QSignalSpy answered(&recorder, &AudioRecorder::startAnswered);
    int cancelledAnswers = 0;
    session.startRecording(QString(), [&](StartAnswer) { ++cancelledAnswers; });
    EXPECT_TRUE(recorder.isStartPending());
    session.cancelStart();
    EXPECT_FALSE(recorder.isStartPending());
    server.resume();

    // The cancelled start's answer comes back (its stream, or the server's
    // silence) and is dropped: no answer, no recording, no file, and no
    // stream left on the server.
    ASSERT_TRUE(waitUntil([&] { return answered.count() == 1; }, 30s)) << "the cancelled start came back";
    EXPECT_EQ(cancelledAnswers, 0);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recordingFiles(), before);
    EXPECT_TRUE(waitUntil([] { return test::PrivateSoundServer::recordStreams() == 0; }, 3s))
        << "the cancelled start's stream was left open on the server";

    // A start after it records.
    expectANewStartRecords(recorder, session);
    EXPECT_EQ(cancelledAnswers, 0);
}

TEST(RecorderStartWithAHungSoundServer, AProbeOrAStartGivenUpSaysInEachLanguageThatTheSoundServerIsNotAnswering)
{
    test::PrivateSoundServer server(QStringLiteral("not-answering-pulse"));
    ASSERT_TRUE(server.isReady());
    AudioRecorder recorder(PlatformFactory::createAudioSourceBackend());
    AudioRecorderSession session(recorder);
    ASSERT_TRUE(waitUntil([&] { return !recorder.isListingMicrophones(); }));

    // The hotkey's way: the microphone is asked for first, then the start.
    ASSERT_TRUE(server.hang());
    std::optional<StartAnswer> probed;
    session.requestMicrophonePermission(QString(), [&](StartAnswer failure) { probed = failure; });
    std::optional<StartAnswer> started;
    session.startRecording(QString(), [&](StartAnswer failure) { started = failure; });
    ASSERT_TRUE(waitUntil([&] { return probed.has_value() && started.has_value(); }, 30s));
    server.resume();

    const QString notAnswering =
        AudioRecorderError(AudioRecorderError::Kind::SoundServerNotAnswering).localizationKey();
    for (const auto& [what, answer] : {std::pair{"the probe", *probed}, std::pair{"the start", *started}}) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(answer.has_value()) << "a hung server gave the microphone";
        EXPECT_FALSE(answer->microphoneRefused) << "a server that says nothing refused nothing";
        EXPECT_EQ(answer->localizationKey.toStdString(), notAnswering.toStdString());
        for (const InterfaceLanguage language :
             {InterfaceLanguage::english, InterfaceLanguage::russian, InterfaceLanguage::ukrainian}) {
            // The notice's text, as the dictation shows it.
            const QString notice = AudioRecorderError::localizedText(answer->localizationKey, answer->detail, language);
            EXPECT_EQ(notice.toStdString(), localizedString(notAnswering, language).toStdString());
            EXPECT_NE(notice.toStdString(),
                      localizedString(AudioRecorderError::kInputRefusedKey, language).toStdString());
        }
    }
    const auto says = [](InterfaceLanguage language) {
        return AudioRecorderError::localizedText(
            AudioRecorderError(AudioRecorderError::Kind::SoundServerNotAnswering).localizationKey(), {}, language);
    };
    EXPECT_TRUE(says(InterfaceLanguage::english).startsWith(QStringLiteral("The sound server is not answering")));
    EXPECT_TRUE(says(InterfaceLanguage::russian).startsWith(QStringLiteral("Звуковой сервер не отвечает")));
    EXPECT_TRUE(says(InterfaceLanguage::ukrainian).startsWith(QStringLiteral("Звуковий сервер не відповідає")));
    for (const QString& text :
         {says(InterfaceLanguage::english), says(InterfaceLanguage::russian), says(InterfaceLanguage::ukrainian)})
        EXPECT_TRUE(text.contains(QStringLiteral("PulseAudio"))) << "with a next step: " << text.toStdString();
}
