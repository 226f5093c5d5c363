// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMimeData>
#include <QPointer>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QObject;

namespace qrv {

// What a user can have on the clipboard, as far as telling them what of it
// could not be kept goes.
enum class ClipboardKind {
    text,
    formattedText, // HTML or RTF
    image,
    fileList,
    otherData,
    everything, // nothing of it: the owner would not say what it offers, or the copy was given up
    latestCopy, // what was copied last, when an earlier copy comes back in its place
};

// Why a kind the owner offered is not in a copy of the clipboard.
enum class ClipboardLossReason {
    notAnswered, // the owner did not answer, or stopped answering
    tookTooLong, // the owner was still sending when the copy's time was up
    tooLarge,    // more data than a copy keeps of that kind
    refused,     // the owner would not say what it offers
};

// What the owner was doing for a read of the clipboard when it was stopped.
enum class ClipboardReadState {
    none,      // the read was not under way
    waiting,   // waiting for the owner to answer
    receiving, // the owner was sending a content in pieces
};

// One kind a copy could not keep, and why.
struct ClipboardLoss {
    ClipboardKind kind;
    ClipboardLossReason reason;
    friend bool operator==(const ClipboardLoss&, const ClipboardLoss&) = default;
};

// A copy of the clipboard's content taken to be put back later: its data,
// and the kinds its owner offered that are not in it, each once.
struct ClipboardCopy {
    std::shared_ptr<const QMimeData> data; // never null
    QList<ClipboardLoss> notKept;
};

// One read of the clipboard's content (Clipboard::readContent).
class ClipboardRead {
public:
    virtual ~ClipboardRead() = default;
    // Stops the read, if it is still under way: its `done` is never called,
    // and what it received is let go (on X11 its transfer ends within a few
    // tens of milliseconds). Says what the owner was doing then; `none` when
    // the read had ended already or was stopped before.
    virtual ClipboardReadState stop() { return ClipboardReadState::none; }
    // What the read has kept whole so far, with the kinds its owner offered
    // and it has not read named as not kept for `reason` (besides those it
    // could not keep already); nothing when it has kept nothing yet. For a
    // caller that gives up on the read: every kind it got comes back.
    virtual std::optional<ClipboardCopy> receivedSoFar(ClipboardLossReason reason) const
    {
        Q_UNUSED(reason);
        return std::nullopt;
    }
};

// A deep copy of every format `data` holds (an empty one for nullptr).
std::unique_ptr<QMimeData> copyOfMimeData(const QMimeData* data);

// The desktop's clipboard (the CLIPBOARD selection on X11), as the app reads
// and writes it. Main thread only.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Replaces the clipboard's content with `data`, all of its formats as one
    // item. Returns true when the app owns the clipboard afterwards, so other
    // applications now paste `data`; false when the write did not take (no
    // display, or the display refused the ownership). Every write is shown
    // first to those who watch the writes (watchWrites()).
    bool setMimeData(std::unique_ptr<QMimeData> data);
    // Calls `writing` on the calling thread with the content about to be
    // written, right before each write made through this clipboard, for as
    // long as `context` lives. The paste's owner learns this way of every
    // copy the app makes while a paste of its own waits for its restore.
    void watchWrites(QObject* context, std::function<void(const QMimeData& data)> writing);

    // The current content, whoever owns it; nullptr when there is none. The
    // object stays valid until the clipboard changes. Reading the formats of
    // another application's content waits for that application.
    virtual const QMimeData* mimeData() const = 0;
    // The content the last successful setMimeData put on the clipboard, as
    // the clipboard holds it; null after a write that did not take, and once
    // the clipboard has let that content go (another owner took over, or a
    // newer write replaced it). Only to compare with mimeData(): another
    // application may have taken the clipboard over as soon as the write was
    // made, and mimeData() then gives its content. Guarded, so that a newer
    // content that happens to lie where the freed one lay never passes for it.
    virtual QPointer<const QMimeData> writtenContent() const = 0;
    // Whether this application put the current content there, through this
    // object or past it (a text field's own Copy writes through the toolkit
    // directly); false where that cannot be told.
    virtual bool heldByThisApplication() const { return false; }

    // A copy of the current content, handed to `done` on the main thread
    // unless `context` is gone by then (at once where the content is at
    // hand). It never holds up the calling thread. Where another
    // application serves the content, the copy holds one encoding of each
    // kind it offers, and whatever of it is not kept (its owner did not give
    // it in time, or it is too large) is named in `notKept`. Reads made one
    // after another run side by side; the returned read stops this one alone.
    virtual std::shared_ptr<ClipboardRead> readContent(QObject* context, std::function<void(ClipboardCopy)> done);
    // The same for the plain text and the HTML alone: where another
    // application serves the content, it is asked for nothing else, and only
    // their losses are named. Where the content is at hand, the copy may
    // hold more.
    virtual std::shared_ptr<ClipboardRead> readTextAndHtml(QObject* context, std::function<void(ClipboardCopy)> done)
    {
        return readContent(context, std::move(done));
    }

    // Calls `changed` on the main thread whenever the clipboard's content is
    // replaced (by another application, or by this one's own writes), for as
    // long as `context` lives.
    virtual void watchOwnerChanges(QObject* context, std::function<void()> changed)
    {
        Q_UNUSED(context);
        Q_UNUSED(changed);
    }

    // How many times the content of the last successful setMimeData was
    // fetched since it was written, or nullopt where the clipboard hands its
    // data over when it is written. On X11 another application fetches the
    // data from its owner only when it pastes, so until this count grows a
    // paste may still be coming. With `byClientOf`, only the fetches of the
    // application that created that window count: a clipboard manager reads
    // every new content at once, which says nothing about the paste.
    virtual std::optional<int> fetchesOfWrittenContent(std::optional<quint64> byClientOf = std::nullopt) const
    {
        Q_UNUSED(byClientOf);
        return std::nullopt;
    }

protected:
    // The write itself, once the watchers of writes have been told.
    virtual bool writeContent(std::unique_ptr<QMimeData> data) = 0;

private:
    QList<std::pair<QPointer<QObject>, std::function<void(const QMimeData&)>>> m_writeWatchers;
};

} // namespace qrv
