// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AudioInputChoice.h"
#include "platform/AudioSourceBackend.h"
#include "threads/BackgroundWork.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qrv {

// Asks the sound server on threads of its own and hands each answer back on
// the owner's thread, so a server that hangs holds nothing up; it opens the
// input chosen for a microphone choice (openChosenInput()) that way, and
// counts the questions still out. The recorder makes one and shares it with
// its device list, its level meter and its warm-up.
//
// Threads: made, used and destroyed on the owner's thread (the main
// thread); the questions run on threads of their own.
class CaptureInputOpener final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CaptureInputOpener)
public:
    // A stream opened for a choice, and what it needs until its user takes
    // it over.
    struct PendingCapture {
        // The stream's callbacks lead here. Until its user takes the stream
        // over, samples are dropped and a failure is kept for it; a stream
        // whose asker went meanwhile never reaches anyone.
        struct Relay {
            std::mutex mutex;
            CaptureCallbacks target;
            std::optional<QString> failure;
        };
        std::shared_ptr<Relay> relay = std::make_shared<Relay>();
        AudioInputChoice choice; // what was opened: the chosen microphone, or "" for the default input
        CaptureOpenResult opened;

        // Owner's thread: the stream's news goes to `target` from now on; a
        // failure that came before is handed on at once.
        void takeOver(CaptureCallbacks target);
    };

    // What every stream of the app delivers: mono at this rate.
    static constexpr int kSampleRate = 16000;

    explicit CaptureInputOpener(std::shared_ptr<AudioSourceBackend> backend, QObject* parent = nullptr);

    // The backend, to be held by a question that may outlive its asker.
    std::shared_ptr<AudioSourceBackend> sharedBackend() const { return m_backend; }
    // Mono 16 kHz samples, `fragmentFrames` at a time.
    static CaptureFormat format(int fragmentFrames);

    // Any thread: opens the input chosen for `uid` (openChosenInput()) as a
    // capture stream delivering `fragmentFrames` at a time, whose callbacks
    // lead to `pending`'s relay.
    static void open(AudioSourceBackend& backend, const QString& uid, int fragmentFrames, PendingCapture& pending);
    // The same on a thread of its own; `answer` gets what came on the
    // owner's thread, unless `asker` is gone by then (a stream that came is
    // then closed).
    void openInBackground(QObject* asker, const QString& uid, int fragmentFrames,
                          std::function<void(PendingCapture&)> answer);

    // Runs `ask` on a thread of its own and hands its result to `answer` on
    // the owner's thread unless `asker` is gone, counted in isAskingServer()
    // meanwhile; `ask` must capture nothing of the owner's thread.
    template <typename Ask, typename Answer>
    void ask(QObject* asker, Ask ask, Answer answer)
    {
        ++m_questionsOut;
        QPointer<QObject> alive(asker);
        background::runOnOwnThread(this, std::move(ask),
                                   [this, alive, answer = std::move(answer)](auto&& result) mutable {
                                       --m_questionsOut;
                                       if (alive)
                                           answer(std::forward<decltype(result)>(result));
                                   });
    }

    // Some question has not come back yet, including one whose answer will
    // be dropped because whoever asked took it back.
    bool isAskingServer() const { return m_questionsOut > 0; }

private:
    std::shared_ptr<AudioSourceBackend> m_backend;
    int m_questionsOut = 0;
};

} // namespace qrv
