// SPDX-License-Identifier: MIT
#pragma once

#include "core/ErrorInfo.h"
#include "processing/TranscriptionExclusionRule.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qrv {

// Reading and writing the rules file "transcription_filters.json":
//   {"rules": [{"action": "...", "matchMode": "...", "phrase": "..."}, ...]}
// pretty-printed with sorted keys. Earlier versions wrote
//   {"blockedFragments": ["phrase", ...]}
// which is still read (each phrase becomes a rule that discards the result).
//
// Reading keeps every rule that reads correctly: one bad element costs that
// element only, and is named in `problems`.
namespace TranscriptionFilterFile {

enum class ReadStatus {
    Missing,     // no file at the path
    Unreadable,  // a file is there but cannot be read
    Undecodable, // read, but holds no usable rule list
    Decoded,     // `rules` holds what the file says (possibly with `problems`)
};

struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    QList<TranscriptionExclusionRule> rules; // only with Decoded
    QStringList problems;                    // what did not read, one line each
    ErrorInfo readError;                     // with Unreadable
    QByteArray content;                      // the bytes read, when any
    bool isDamaged() const
    {
        return status == ReadStatus::Unreadable || status == ReadStatus::Undecodable || !problems.isEmpty();
    }
};

ReadResult read(const QString& path);

// Decodes the content of a rules file (see read()).
ReadResult decode(const QByteArray& content);

QByteArray encode(const QList<TranscriptionExclusionRule>& rules);

// The error domain of problems in the content of a rules file.
inline const QString kErrorDomain = QStringLiteral("qrv.transcription_filters");

// Creates the folder and replaces the file atomically. On failure returns
// false with the reason in `error`; the old file is then untouched.
bool writeAtomically(const QString& path, const QList<TranscriptionExclusionRule>& rules, ErrorInfo* error);

// Copies a damaged file aside ("<name>.damaged-<UTC time>.json" beside it),
// so that the next write cannot lose what the user had. Returns the copy's
// path, or an empty string with the reason in `error`.
QString keepAside(const QString& path, ErrorInfo* error);

} // namespace TranscriptionFilterFile
} // namespace qrv
