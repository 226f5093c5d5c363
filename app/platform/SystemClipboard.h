// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clipboard.h"
#include "platform/x11/X11ClipboardReader.h"

#include <QList>
#include <QPointer>

#include <atomic>
#include <future>
#include <memory>

namespace qrv {

class X11ClipboardRequestWatch;

// The clipboard of the running QGuiApplication (QClipboard). Without a GUI
// application there is no clipboard: writes fail and reads give nothing.
class SystemClipboard final : public Clipboard {
public:
    SystemClipboard();
    ~SystemClipboard() override;
    SystemClipboard(const SystemClipboard&) = delete;
    SystemClipboard& operator=(const SystemClipboard&) = delete;

    const QMimeData* mimeData() const override;
    QPointer<const QMimeData> writtenContent() const override { return m_written.data(); }
    // On X11 the count of data requests the written content has answered:
    // from other applications and from this one alike, or only from the
    // application of `byClientOf` (another one, as the X server tells by the
    // window each request comes from, or this one).
    std::optional<int> fetchesOfWrittenContent(std::optional<quint64> byClientOf = std::nullopt) const override;
    // On X11, another application's content is read on a thread of its own
    // (background::runOnOwnThread) with a connection of its own
    // (X11ClipboardReader). The quit (background::interruptAndWaitForThreads)
    // and the destructor cancel the reads still under way, which end within a
    // few tens of milliseconds then; the destructor waits for them. Each read
    // is stopped through its own handle, the others going on.
    std::shared_ptr<ClipboardRead> readContent(QObject* context, std::function<void(ClipboardCopy)> done) override;
    std::shared_ptr<ClipboardRead> readTextAndHtml(QObject* context, std::function<void(ClipboardCopy)> done) override;
    // On X11 the server tells when the selection's owner changes (XFixes),
    // which Qt passes on as QClipboard::changed; this application's own
    // writes are passed on too.
    void watchOwnerChanges(QObject* context, std::function<void()> changed) override;

protected:
    bool writeContent(std::unique_ptr<QMimeData> data) override;

private:
    std::shared_ptr<ClipboardRead> startRead(QObject* context, std::function<void(ClipboardCopy)> done,
                                             X11ClipboardReader::Kinds kinds);

    // A read of another application's content, on a thread of its own.
    struct Read final : ClipboardRead {
        ClipboardReadState stop() override;
        std::optional<ClipboardCopy> receivedSoFar(ClipboardLossReason reason) const override;
        X11ClipboardReader::Progress progress;
        bool ended() const { return finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
        std::atomic_bool cancelled{false};
        std::atomic_bool receiving{false}; // the owner is sending a content in pieces
        std::shared_future<void> finished;
    };

    std::shared_ptr<int> m_fetches;
    // What the last write handed to Qt, which owns it and deletes it when
    // the clipboard lets it go (compared, never read).
    QPointer<QMimeData> m_written;
    std::unique_ptr<X11ClipboardRequestWatch> m_requests;
    QList<std::shared_ptr<Read>> m_reads;
};

} // namespace qrv
