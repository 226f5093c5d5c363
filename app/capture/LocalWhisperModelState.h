// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace qrv {

// What the app knows about one catalogue model on this machine.
class LocalWhisperModelState {
public:
    enum class Kind { downloading, installed, notDownloaded };

    static LocalWhisperModelState downloading(double progress) { return {Kind::downloading, progress, 0}; }
    static LocalWhisperModelState installed(qint64 sizeBytes) { return {Kind::installed, 0.0, sizeBytes}; }
    static LocalWhisperModelState notDownloaded() { return {Kind::notDownloaded, 0.0, 0}; }

    Kind kind() const { return m_kind; }
    // 0..1 while downloading, else 0.
    double progress() const { return m_progress; }
    // Allocated size on disk when installed, else 0.
    qint64 sizeBytes() const { return m_sizeBytes; }

    friend bool operator==(const LocalWhisperModelState&, const LocalWhisperModelState&) = default;

private:
    LocalWhisperModelState(Kind kind, double progress, qint64 sizeBytes)
        : m_kind(kind), m_progress(progress), m_sizeBytes(sizeBytes)
    {}

    Kind m_kind;
    double m_progress;
    qint64 m_sizeBytes;
};

} // namespace qrv
