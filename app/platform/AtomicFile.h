// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace qrv {

// Replaces a file's content as a whole or not at all, and says which.
//
// The data goes into a new file beside the target (created 0600, never
// following a link), written in a loop that checks every status, flushed to
// disk with fsync, closed with its status checked, and only then renamed over
// the target, whose folder is synced afterwards. Any failure removes the new
// file and leaves the old one exactly as it was: a full disk, a file-size
// limit or a dead device never turns a good file into a short one. A target
// that is a symbolic link is replaced by the new file; the link's target is
// never written.
//
// Touches no shared state: safe from any thread (two writers of one path race
// as two renames do: the last one wins, each file is whole).
namespace AtomicFile {

struct Result {
    int errorNumber = 0; // errno of the failed step, 0 on success
    QString step;        // "create", "write", "sync", "close", "rename"

    bool ok() const { return errorNumber == 0; }
    // The storage ran out of room (ENOSPC, EDQUOT) or the file hit its size
    // limit (EFBIG): what a user knows as "the disk is full".
    bool diskFull() const;
    // "write: No space left on device"
    QString describe() const;
};

// `mode` applies to the new file (the umask does not narrow it further).
Result write(const QString& path, const QByteArray& data, mode_t mode = 0600);

// Overwrites the file's bytes with zeros in place (without following a link),
// syncs, then removes it, so the old content is not left readable in the
// freed blocks of simple file systems. Returns errno of the failed step, 0 on
// success; a missing file is success.
int overwriteAndRemove(const QString& path);

} // namespace AtomicFile
} // namespace qrv
