// SPDX-License-Identifier: MIT
#pragma once

// Small in-process implementations of the dictation's platform interfaces,
// for logic tests that run without a display or a sound server.

#include "dictation/DictationRecorder.h"
#include "dictation/SoundPlayer.h"
#include "platform/ActiveWindowTracker.h"
#include "platform/Clipboard.h"
#include "platform/PasteInjector.h"

#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace qrv::test {

// A clipboard that keeps its content in memory; `external` stands in for
// another application taking the clipboard.
class MemoryClipboard final : public Clipboard {
public:
    bool writeContent(std::unique_ptr<QMimeData> data) override
    {
        if (refuseWrites)
            return false;
        m_data = std::move(data);
        m_written = m_data.get();
        ++writes;
        if (takenOverAtWrite)
            external(*takenOverAtWrite);
        return true;
    }
    const QMimeData* mimeData() const override { return m_data.get(); }
    QPointer<const QMimeData> writtenContent() const override { return m_written.data(); }
    // As on X11, where the target fetches the text when it pastes: a count
    // the test raises (nullopt: the data is handed over when written).
    std::optional<int> fetchesOfWrittenContent(std::optional<quint64>) const override { return fetches; }

    void external(const QString& text)
    {
        auto data = std::make_unique<QMimeData>();
        data->setText(text);
        m_data = std::move(data);
    }
    // Another application's content taking the place of ours in memory, as
    // the next content may be given the address of a freed one: ours is
    // destroyed (its guards cleared) and the new one made in its storage.
    void externalInPlace(const QString& text)
    {
        QMimeData* place = m_data.get();
        place->~QMimeData();
        new (place) QMimeData();
        place->setText(text);
    }
    QString text() const { return m_data ? m_data->text() : QString(); }

    // A copy that lacks `notKept`, as from an owner that hung on those kinds
    // (or gave too much of them).
    std::shared_ptr<ClipboardRead> readContent(QObject*, std::function<void(ClipboardCopy)> done) override
    {
        ClipboardCopy copy{copyOfMimeData(m_data.get()), notKept};
        if (holdReads) {
            // The owner takes its time: the test hands the copy over.
            heldReads.append([copy, done] { done(copy); });
            return std::make_shared<HeldRead>(*this);
        }
        done(std::move(copy));
        return std::make_shared<ClipboardRead>();
    }

    bool refuseWrites = false;
    // Another application takes the clipboard over with this text as soon
    // as a write is made, before the writer looks again.
    std::optional<QString> takenOverAtWrite;
    std::optional<int> fetches;
    QList<ClipboardLoss> notKept;
    bool holdReads = false;
    ClipboardReadState readState = ClipboardReadState::waiting;
    // What a held read has read whole so far (the text, say), and the kinds
    // it has still to read.
    std::optional<QString> receivedText;
    QList<ClipboardKind> notYetRead;
    int stoppedReads = 0;
    QList<std::function<void()>> heldReads;
    int writes = 0;

private:
    // A held read is stopped as an owner doing `readState` would be.
    struct HeldRead final : ClipboardRead {
        explicit HeldRead(MemoryClipboard& clipboard) : clipboard(clipboard) {}
        ClipboardReadState stop() override
        {
            ++clipboard.stoppedReads;
            return clipboard.heldReads.isEmpty() ? ClipboardReadState::none : clipboard.readState;
        }
        std::optional<ClipboardCopy> receivedSoFar(ClipboardLossReason reason) const override
        {
            if (!clipboard.receivedText)
                return std::nullopt;
            auto data = std::make_unique<QMimeData>();
            data->setText(*clipboard.receivedText);
            ClipboardCopy copy{std::move(data), {}};
            for (ClipboardKind kind : clipboard.notYetRead)
                copy.notKept.append(ClipboardLoss{kind, reason});
            return copy;
        }
        MemoryClipboard& clipboard;
    };

    std::unique_ptr<QMimeData> m_data;
    QPointer<QMimeData> m_written;
};

class CountingPasteInjector final : public PasteInjector {
public:
    bool canInject() const override { return available; }
    bool postPaste() override
    {
        if (!available)
            return false;
        ++posts;
        if (onPaste)
            onPaste();
        return true;
    }
    bool available = true;
    int posts = 0;
    std::function<void()> onPaste;
};

class ListedWindows final : public ActiveWindowTracker {
public:
    std::optional<ApplicationWindow> frontmostApplication() override { return frontmost; }
    bool isRunning(const ApplicationWindow& window) override { return running.count(window.windowId) > 0; }
    bool activate(const ApplicationWindow& window) override
    {
        activated.append(window.windowId);
        return isRunning(window);
    }
    // The window last asked for is active at once, unless the test says
    // which window is (`active`), as a slow window manager would.
    bool isActive(const ApplicationWindow& window) override
    {
        const bool isIt = activeWindow() == window.windowId;
        if (isIt && onSeenActive) {
            // Runs once, right after the answer was given: the user clicks
            // elsewhere just then.
            const auto hook = std::exchange(onSeenActive, nullptr);
            hook();
        }
        return isIt;
    }
    std::optional<quint64> activeWindow() const
    {
        if (active)
            return active;
        return activated.isEmpty() ? std::nullopt : std::optional<quint64>(activated.last());
    }
    // Set by a test: runs the next time a window is seen active.
    std::function<void()> onSeenActive;
    std::optional<ApplicationWindow> frontmost;
    std::optional<quint64> active;
    std::set<quint64> running;
    QList<quint64> activated;
};

// A recorder whose outcomes the test sets; stopRecording() hands out a real
// file in `folder`.
class ScriptedRecorder final : public DictationRecorder {
public:
    explicit ScriptedRecorder(QString folder) : m_folder(std::move(folder)) {}

    void requestMicrophonePermission(const QString& microphone,
                                     std::function<void(std::optional<RecorderStartFailure>)> done) override
    {
        checkedWith = microphone;
        done(permissionFailure);
    }
    void startRecording(const QString& microphone,
                        std::function<void(std::optional<RecorderStartFailure>)> done) override
    {
        startedWith = microphone;
        if (holdStart) {
            // The answer waits, as it does for a sound server slow to reply.
            const int cancelsBefore = cancelledStarts;
            heldStart = [this, cancelsBefore, done = std::move(done)](std::optional<RecorderStartFailure> failure) {
                // This function may be the one held: everything it needs is
                // copied out before it lets go of itself.
                ScriptedRecorder* self = this;
                const auto answer = done;
                if (self->cancelledStarts == cancelsBefore)
                    self->recording = !failure;
                self->heldStart = nullptr;
                answer(failure);
            };
            return;
        }
        if (startFailure) {
            done(startFailure);
            return;
        }
        recording = true;
        done(std::nullopt);
    }
    void cancelStart() override
    {
        ++cancelledStarts;
        heldStart = nullptr;
    }
    std::optional<QString> stopRecording() override
    {
        if (!recording)
            return std::nullopt;
        recording = false;
        if (noFile)
            return std::nullopt;
        const QString path = m_folder + QStringLiteral("/recording-%1.wav").arg(++m_count);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("RIFF....WAVE");
        return path;
    }
    void watchInterruptions(QObject* context, std::function<void()> interrupted) override
    {
        m_interruptionWatchers.append({context, std::move(interrupted)});
    }
    // The input goes away, told to every watcher still alive. Told whenever
    // the test says, also with no recording running, as a report that comes
    // late would be.
    void interrupt()
    {
        const auto watchers = m_interruptionWatchers;
        for (const auto& [context, interrupted] : watchers)
            if (context)
                interrupted();
    }
    double speechDuration() const override { return speech; }
    void setSilenceThreshold(float threshold) override { m_threshold = threshold; }
    float silenceThreshold() const override { return m_threshold; }

    std::optional<RecorderStartFailure> permissionFailure;
    std::optional<RecorderStartFailure> startFailure;
    bool noFile = false;
    bool recording = false;
    bool holdStart = false;
    std::function<void(std::optional<RecorderStartFailure>)> heldStart; // set while a held start waits
    int cancelledStarts = 0;
    double speech = 2.0;
    QString checkedWith; // the microphone the last permission check was for
    QString startedWith;

private:
    QString m_folder;
    int m_count = 0;
    float m_threshold = 0.0f;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_interruptionWatchers;
};

class RecordingSoundPlayer final : public SoundPlayer {
public:
    bool play(const QString& name, float volume) override
    {
        played.append(name);
        volumes.append(volume);
        return true;
    }
    QStringList played;
    QList<float> volumes;
};

} // namespace qrv::test
