// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clipboard.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>

namespace qrv {

// What the CLIPBOARD selection's owner gave.
struct ClipboardContent {
    // Format name (a MIME type, or the X target's name where it has none;
    // the string targets become "text/plain" in UTF-8) and its data, in the
    // owner's order.
    QList<std::pair<QString, QByteArray>> formats;
    // The kinds the owner offered that are not kept, each once, with why.
    QList<ClipboardLoss> notKept;
};

// Reads the clipboard's current content from its owner on an X connection
// of its own. It keeps one encoding of each kind: the text in its best
// encoding, HTML, RTF, one image (PNG where offered, else the owner's first
// image format; asked for last, as it is the big one), the file lists, and
// the owner's other formats up to `otherDataBytes` each. Targets that
// describe the selection or name server resources (TARGETS, TIMESTAMP,
// MULTIPLE, PIXMAP, ...) are not copied. A format over its bound is not
// read to its end: one whose transfer announces more is not read at all, and
// a transfer is left as soon as it passes the bound.
//
// An owner is judged by whether it makes progress within the read's
// `total`, not by the gap between two of its answers: most owners answer
// one request at a time, so a request of ours waits while the owner serves
// another reader (a clipboard manager fetching the same image, which many
// owners encode anew for each request). The list of formats, asked first, is
// given `listAnswer`, and only an owner silent that long is taken for hung.
// After it, each request is given `answer` for its first answer, or as long
// as the owner has already kept this read waiting plus `answer`, up to
// `listAnswer`: an owner that answered late is alive and serving others
// first, one that answered at once and then stops has hung. An image is
// encoded by many owners only when asked for, which on a loaded machine
// takes seconds before the first byte: its first answer may take until
// `total`. A content sent in pieces is an owner sending: its next piece may
// take until `total` too, however long the owner serves another reader in
// between.
//
// A read that runs out of time while the owner is still sending names what
// it did not get as taking too long, not as unanswered. What is received is
// held once: the pieces of a transfer go into one buffer, which is handed on
// as it is.
//
// read() blocks; call it off the main thread. It opens and closes its own
// connection, so any thread may call it at any time, and it gives up within
// a few tens of milliseconds once `cancelled` is set, letting go of what it
// received. While the owner sends a content in pieces, `receiving` (when
// given) is set, for a caller that gives up on the read to tell a slow owner
// from one that does not answer.
//
// One read can serve two callers that ask the same owner at once: a read of
// the text and HTML alone (Kinds::textAndHtml) is widened to every kind
// (Progress::widen()) as long as it has not finished with those two, and it
// hands them on (Progress::textAndHtmlRead) as soon as they are read, before
// it goes on with the rest. An owner is then asked once for each, never by
// two of the app's readers at the same time.
class X11ClipboardReader final {
public:
    // What a read asks the owner for: every kind above, or only the text and
    // its HTML (a clipboard snippet uses nothing else, and each further
    // request is one more wait on the owner).
    enum class Kinds { all, textAndHtml };

    // What a read has kept so far, for a caller that gives up on it before
    // it ends: written by the read as it goes, read under `lock`.
    struct Progress {
        mutable std::mutex lock;
        ClipboardContent kept;           // the kinds read whole, and those not kept already
        QList<ClipboardKind> notYetRead; // the kinds the owner offered still to read
        Kinds kinds = Kinds::all;        // set before the read starts; see widen()
        bool textAndHtmlDone = false;    // the read has finished with the text and HTML
        // Called once on the read's thread, with the text and HTML the read
        // kept (and their losses), as soon as it has finished with them, or
        // when it ends before that. Set before the read starts.
        std::function<void(ClipboardContent)> textAndHtmlRead;

        // Makes a read of the text and HTML go on with every other kind;
        // false when it has finished with those two already and ends there.
        bool widen()
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (textAndHtmlDone && kinds == Kinds::textAndHtml)
                return false;
            kinds = Kinds::all;
            return true;
        }
    };

    // `total` leaves room for a 4K screenshot that its owner encodes as
    // PNG when asked: 3 to 8 s were measured on two fully loaded cores.
    struct Limits {
        std::chrono::milliseconds answer{1000};
        std::chrono::milliseconds listAnswer{4500};
        std::chrono::milliseconds total{15000};
        std::size_t otherDataBytes = 1024 * 1024;
    };

    // The kinds read are `progress`'s (every kind without one).
    static ClipboardContent read(const QByteArray& displayName, const std::atomic_bool& cancelled, const Limits& limits,
                                 std::atomic_bool* receiving = nullptr, Progress* progress = nullptr);
    static ClipboardContent read(const QByteArray& displayName, const std::atomic_bool& cancelled)
    {
        return read(displayName, cancelled, Limits{});
    }
};

} // namespace qrv
