// SPDX-License-Identifier: MIT
// The recording state of the main window with the live waveform of real
// speech: the recorder listens to the test's PulseAudio daemon, whose pipe
// source plays speech made by espeak-ng. A picture per interface language
// goes under the build tree (artifacts/mainview/).
#include "MainViewFixture.h"
#include "support/ScreenshotChecks.h"

#include "../capture/PipeSource.h"
#include "platform/PlatformFactory.h"
#include "shell/mainview/RecordingIndicatorView.h"
#include "shell/mainview/StateArea.h"
#include "support/TestUtil.h"

#include <QCursor>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

class PulseRecording : public ::testing::TestWithParam<InterfaceLanguage>, public test::MainViewFixture {};

} // namespace

TEST_P(PulseRecording, TheWaveformDrawsTheSpeechHeardFromTheMicrophone)
{
    test::PipeSource source(QStringLiteral("qrv_mainview_mic"));
    ASSERT_TRUE(source.isLoaded());
    useAudioBackend(PlatformFactory::createAudioSourceBackend());
    settings->setSelectedMicrophoneUID(source.name());
    settings->setInterfaceLanguage(GetParam());
    AppPaths::openSettings()->setValue(QStringLiteral("hasSeenMainOnboarding"), true);
    installModel();
    QCursor::setPos(0, 0);
    makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), qrv::test::kWindowWaitMs));

    const QString voice = rawValue(GetParam());
    const std::vector<std::int16_t> speech = test::speechSamples(
        voice, GetParam() == InterfaceLanguage::english ? QStringLiteral("Open the project settings and run the tests")
               : GetParam() == InterfaceLanguage::russian
                   ? QStringLiteral("Открой настройки проекта и запусти тесты")
                   : QStringLiteral("Відкрий налаштування проєкту і запусти тести"));
    ASSERT_FALSE(speech.empty());
    vm->startRecording();
    ASSERT_TRUE(test::waitUntil([&] { return vm->state().isRecording(); }));
    RecordingIndicatorView* indicator = view->stateArea()->recordingIndicator();
    ASSERT_NE(indicator, nullptr);
    // Play the speech in small pieces while the window redraws; stop while
    // the words are still loud, so the picture shows them.
    const std::size_t chunk = 1600; // 0.1 s
    int loudBars = 0;
    for (std::size_t at = 0; at < speech.size() && loudBars < 12; at += chunk) {
        const auto end = std::min(speech.size(), at + chunk);
        ASSERT_TRUE(source.write(std::vector<std::int16_t>(speech.begin() + static_cast<std::ptrdiff_t>(at),
                                                           speech.begin() + static_cast<std::ptrdiff_t>(end))));
        const QList<double> before = recorder->waveformLevels();
        test::waitUntil([&] { return recorder->waveformLevels() != before; }, 2s);
        loudBars = 0;
        for (double level : indicator->waveform()->levels())
            loudBars += level > 0.15 ? 1 : 0;
    }
    EXPECT_GE(loudBars, 3);
    EXPECT_EQ(indicator->waveform()->levels(), recorder->waveformLevels());
    QCoreApplication::processEvents();
    const QString dir = test::artifactsDir(QStringLiteral("mainview"));
    ASSERT_TRUE(view->grab().save(dir + QStringLiteral("/recording-pulse-%1.png").arg(voice)));
    vm->cancelRecording();
}

INSTANTIATE_TEST_SUITE_P(Languages, PulseRecording,
                         ::testing::Values(InterfaceLanguage::english, InterfaceLanguage::russian,
                                           InterfaceLanguage::ukrainian),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });
