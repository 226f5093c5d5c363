// SPDX-License-Identifier: MIT
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace qrv {

// The contract of both recognition back-ends.
//
// transcribe() takes a local audio file (a 16 kHz mono WAV recording or a
// slice of one), an optional two-letter language code (absent: the back-end
// detects the language; present but empty is passed on as it is) and an
// optional prompt (absent or empty: none). The future resolves with the
// recognised text, trimmed of white space and newlines (it may be empty), or
// fails with a TranscriptionError for the failures the back-end names, or
// with the error of the layer below (the cloud's NetworkTransportError).
// Cancelling the future abandons the work. Call it on a thread with an event
// loop (the main thread); the future finishes on that thread.
class TranscriptionService {
public:
    virtual ~TranscriptionService() = default;

    virtual QFuture<QString> transcribe(const QString& audioPath, const std::optional<QString>& language,
                                        const std::optional<QString>& prompt) = 0;
};

} // namespace qrv
