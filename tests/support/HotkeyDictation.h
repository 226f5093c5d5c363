// SPDX-License-Identifier: MIT
#pragma once

// A hotkey dictation into another application, as a user makes it, for the
// tests that run the app's own composition on a desktop with an X server
// (xdotool), a sound server with the test's microphone, and a paste target.
// Header-only: only those tests link the shell.

#include "../capture/PipeSource.h"
#include "capture/AudioRecorder.h"
#include "capture/LocalWhisperService.h"
#include "capture/WavFormat.h"
#include "core/AppPaths.h"
#include "dictation/DictationCoordinator.h"
#include "platform/ActiveWindowTracker.h"
#include "shell/AppDelegate.h"
#include "shell/AppServices.h"
#include "support/PasteTarget.h"
#include "support/RecordingSoFar.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace qrv::test {

// Runs xdotool on the test's display and returns what it printed.
inline QString xdotool(const QStringList& arguments)
{
    QByteArray out;
    runProgram(QStringLiteral("xdotool"), arguments, &out);
    return QString::fromUtf8(out).trimmed();
}

// What the app makes of the desktop now: the application it takes for the
// frontmost one (the per-application hotkey rules go by it) and what it says.
inline std::string appView(AppDelegate& app)
{
    const std::optional<ApplicationWindow> front = app.services().windowTracker().frontmostApplication();
    return "frontmost application: "
           + (front ? (front->appId + QStringLiteral(" \"") + front->title + QLatin1Char('"')).toStdString()
                    : std::string("<none>"))
           + "; the app says: " + app.coordinator().statusMessage().value_or(QString()).toStdString();
}

// One press of the right Alt key, down and up as separate events.
inline void pressRightAlt()
{
    xdotool({QStringLiteral("keydown"), QStringLiteral("Alt_R")});
    xdotool({QStringLiteral("keyup"), QStringLiteral("Alt_R")});
}

// The field of `target` takes the keyboard; right Alt starts a recording,
// "open the readme file" and a second of silence play into `microphone`,
// and right Alt again ends it once the app has recorded all but its last
// unfinished block. Then waits up to two minutes for `done` and, when it
// never holds, says what the field, the app and its on-device engine hold.
// A failed step ends the helper with a fatal failure: call it inside
// ASSERT_NO_FATAL_FAILURE.
inline void dictateInto(AppDelegate& app, PipeSource& microphone, PasteTarget& target,
                        const std::function<bool()>& done)
{
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(target.windowId())});
    ASSERT_TRUE(waitUntil([&target] { return target.hasFocus(); })) << "the field did not get the keyboard";
    pressRightAlt();
    ASSERT_TRUE(waitUntil([&app] { return app.isRecording(); })) << "the hotkey started no recording; " << appView(app);
    auto samples = speechSamples(QStringLiteral("en"), QStringLiteral("open the readme file"));
    ASSERT_GT(samples.size(), 16000u) << "espeak-ng made no speech";
    const auto tail = silence(1.0);
    samples.insert(samples.end(), tail.begin(), tail.end());
    ASSERT_TRUE(microphone.write(samples)) << "the sound server took no audio";
    ASSERT_TRUE(
        waitUntil([&] { return samplesInNewestRecording() + AudioRecorder::kRecordingBlockFrames > samples.size(); }));
    ASSERT_TRUE(waitUntil([&target] { return target.hasFocus(); }));
    pressRightAlt();
    ASSERT_TRUE(waitUntil(done, std::chrono::seconds(120)))
        << "the field holds: " << target.text().toStdString() << "; " << appView(app)
        << "; transcribing: " << app.coordinator().state().isTranscribing()
        << "; result: " << app.coordinator().state().original().toStdString()
        << "; local engine: " << app.services().whisperService().status().englishText().toStdString();
}

} // namespace qrv::test
