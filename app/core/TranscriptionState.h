// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

namespace qrv {

// The state of the dictation coordinator, observed by every view that shows
// the dictation. Compared for equality only; never stored.
class TranscriptionState {
public:
    enum class Kind {
        idle,         // nothing in progress; the start and the end after errors
        recording,    // the microphone is being recorded
        transcribing, // a finished recording is being recognised and processed
        result,       // the last dictation ended with text
    };

    TranscriptionState() = default; // idle

    static TranscriptionState idle() { return TranscriptionState(Kind::idle); }
    static TranscriptionState recording() { return TranscriptionState(Kind::recording); }
    static TranscriptionState transcribing() { return TranscriptionState(Kind::transcribing); }
    // `original` is the text in the spoken language, `translated` its English
    // translation when one was made.
    static TranscriptionState result(const QString& original, const std::optional<QString>& translated = std::nullopt);

    Kind kind() const { return m_kind; }
    bool isIdle() const { return m_kind == Kind::idle; }
    bool isRecording() const { return m_kind == Kind::recording; }
    bool isTranscribing() const { return m_kind == Kind::transcribing; }
    bool isResult() const { return m_kind == Kind::result; }

    // The values of a result; empty / nothing for the other cases.
    const QString& original() const { return m_original; }
    const std::optional<QString>& translated() const { return m_translated; }

    // Same case, and for results equal texts; an absent translation differs
    // from a present one, even an empty one.
    friend bool operator==(const TranscriptionState&, const TranscriptionState&) = default;

private:
    explicit TranscriptionState(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::idle;
    QString m_original;
    std::optional<QString> m_translated;
};

} // namespace qrv
