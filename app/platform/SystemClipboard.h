// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clipboard.h"
#include "platform/x11/X11ClipboardReader.h"

#include <QFuture>
#include <QList>
#include <QObject>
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
    // On X11 asked of the display: whether a window of this application's
    // connection owns the selection.
    bool heldByThisApplication() const override;
    // On X11 the count of data requests the written content has answered:
    // from other applications and from this one alike, or only from the
    // application of `byClientOf` (another one, as the X server tells by the
    // window each request comes from, or this one).
    std::optional<int> fetchesOfWrittenContent(std::optional<quint64> byClientOf = std::nullopt) const override;
    // On X11, another application's content is read on a thread of its own
    // (background::runOnOwnThread) with a connection of its own
    // (X11ClipboardReader). Its owner answers one reader of the app at a
    // time: a read asked for while another read of the same content is under
    // way shares it (a read of the text and HTML alone hands them on as soon
    // as they are read; one of every kind widens a read of the text and HTML
    // to the rest), rather than asking the owner again beside it. A read
    // made after the content changed hands starts anew. The quit
    // (background::interruptAndWaitForThreads) and the destructor cancel the
    // reads still under way, which end within a few tens of milliseconds
    // then; the destructor waits for them. Each read is stopped through its
    // own handle, the others going on: a shared read ends only once none of
    // its readers waits for it.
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

    // One read of another application's content, on a thread of its own,
    // for the readers of the app that ask for it while it is under way.
    struct SharedRead final {
        X11ClipboardReader::Progress progress;
        std::atomic_bool cancelled{false};
        std::atomic_bool receiving{false}; // the owner is sending a content in pieces
        std::shared_future<void> finished;
        QFuture<ClipboardContent> textAndHtml; // once the read is done with those two
        QFuture<ClipboardContent> whole;       // once the read has ended
        quint64 ownerChange = 0;               // the owner changes counted when it began
        int waiting = 0;                       // readers neither answered nor stopped (main thread)
        bool ended() const { return finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    };
    // One reader's handle on a shared read.
    struct Read final : ClipboardRead {
        ClipboardReadState stop() override;
        std::optional<ClipboardCopy> receivedSoFar(ClipboardLossReason reason) const override;
        // This reader no longer waits: the read is cancelled once no one does.
        void release();
        std::shared_ptr<SharedRead> shared;
        bool waiting = true;
    };
    std::shared_ptr<SharedRead> startSharedRead(QObject* context, X11ClipboardReader::Kinds kinds);
    void countOwnerChanges();

    std::shared_ptr<int> m_fetches;
    // What the last write handed to Qt, which owns it and deletes it when
    // the clipboard lets it go (compared, never read).
    QPointer<QMimeData> m_written;
    std::unique_ptr<X11ClipboardRequestWatch> m_requests;
    QList<std::shared_ptr<SharedRead>> m_reads; // the last one started is the one a new reader may share
    // The changes of the clipboard's owner (this application's writes
    // included), counted from the first read on.
    quint64 m_ownerChanges = 0;
    std::unique_ptr<QObject> m_ownerWatch;
};

} // namespace qrv
