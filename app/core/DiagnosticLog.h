// SPDX-License-Identifier: MIT
#pragma once

#include "core/ErrorInfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace qrv {

// The append-only error log on disk: "<data folder>/Logs/diagnostics.log",
// one compact JSON object per line. Failures on stored data are recorded here
// (never shown), with what a developer needs to find them later. Each record
// is mirrored into the developer log as "Diagnostic error", whether developer
// mode is on or not. The feedback form attaches the last lines of the file.
//
// Writing never fails visibly: an error of the log itself loses that one
// record and leaves the file as it was. The file is cut to its last 256 KiB,
// from a line start, when it grows past 1 MiB. A symbolic link (or anything
// but a plain file) in the log file's place is never followed: nothing is
// read or written through it, so no file outside the app's folders is cut.
//
// May be called from any thread; appends are serialised.
class DiagnosticLog {
public:
    static constexpr qint64 kRotationThresholdBytes = 1'048'576;
    static constexpr qint64 kKeptTailBytes = 262'144;

    // One record (one line).
    struct Entry {
        QString timestamp;           // ISO 8601, UTC, whole seconds: 2025-03-14T09:26:53Z
        QString level;               // "error"
        QString category;            // "settings", "recording", "history"
        QString action;              // a dotted name, "settings.hotkey.load"
        std::optional<QString> path; // the file, home written as "~"
        QString errorDomain;
        qint64 errorCode = 0;
        QString errorDescription;
        std::optional<QMap<QString, QString>> context; // absent, never empty

        // "path" and "context" are left out when absent.
        QJsonObject toJsonObject() const;
        // The line without its line feed ("/" written as "\/").
        QByteArray toJsonLine() const;
        // Reads one line; nothing when it is not a whole record.
        static std::optional<Entry> fromJsonLine(const QByteArray& line);

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Records a failure on stored data: builds the entry (now, "error", the
    // path with "~" for the home folder, the error's fields, the context or
    // none when empty), appends it, then starts the mirror into the developer
    // log on the main thread without waiting for it. Never fails.
    static void recordError(const QString& category, const QString& action, const std::optional<QString>& path,
                            const ErrorInfo& error, const QMap<QString, QString>& context = {});

    // Writes one line; every failure is swallowed and leaves the file as it
    // was. Returns whether the line was written (for tests and the curious).
    static bool append(const Entry& entry);

    // The log file's path; creates the Logs folder with its parents. Nothing
    // (and `error`) when the folder cannot be created.
    static std::optional<QString> logFileURL(ErrorInfo* error = nullptr);

    // Cuts a file larger than 1,048,576 bytes to (at most) its last 262,144
    // bytes, starting at the first whole line of that tail, atomically. False
    // (and `error`) when the file could not be inspected, read or rewritten;
    // the append is then abandoned.
    static bool rotateIfNeeded(const QString& path, ErrorInfo* error = nullptr);

    // Writes the entry into the developer log, titled "Diagnostic error", with
    // its fields and its context lines sorted by key. Main thread.
    static void mirrorToDeveloperLog(const Entry& entry);

    // The last `maxLines` whole lines of the log, oldest first, read from
    // the file's end and from at most its last `maxBytes` (the most its
    // writer keeps, unless asked otherwise): a log that something else made
    // far larger costs no more to read. A last line without its line feed
    // (torn by a crash) is left out, and so is a line that starts before the
    // bytes read; a missing file gives none.
    static QStringList readLastLines(qsizetype maxLines, qint64 maxBytes = kRotationThresholdBytes);

    // The end of the log as readTail() found it.
    struct Tail {
        QStringList lines;
        // The one line in `lines` is the end of a line that starts before
        // the bytes read (from the first whole character read on).
        bool lineCut = false;
    };
    // As readLastLines(), except when the bytes read hold no whole line but
    // end one (the last line is longer than `maxBytes`): then the end of
    // that line, marked cut, rather than nothing.
    static Tail readTail(qsizetype maxLines, qint64 maxBytes = kRotationThresholdBytes);

    // `path` with the home folder written as "~".
    static QString abbreviatingHome(const QString& path);
};

} // namespace qrv
