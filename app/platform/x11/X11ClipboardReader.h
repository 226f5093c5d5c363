// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <utility>

namespace qrv {

// What the CLIPBOARD selection's owner gave within the time allowed.
struct ClipboardContent {
    // Format name (a MIME type, or the X target's name where it has none;
    // the string targets become "text/plain" in UTF-8) and its data, in the
    // owner's order.
    QList<std::pair<QString, QByteArray>> formats;
    // False when the owner did not give every format in time: `formats` is
    // what it gave until then.
    bool complete = true;
};

// Reads the clipboard's current content from its owner on an X connection
// of its own, so that an owner that never answers holds up only the caller
// of read(), for at most `budget` in all. The text formats are asked for
// first: from a slow owner the text is what is kept. Formats that name
// server resources or only describe the selection (TARGETS, TIMESTAMP,
// MULTIPLE, PIXMAP, ...) are not copied.
//
// read() blocks; call it off the main thread. It opens and closes its own
// connection, so any thread may call it at any time.
class X11ClipboardReader final {
public:
    static ClipboardContent read(const QByteArray& displayName, std::chrono::milliseconds budget);
};

} // namespace qrv
