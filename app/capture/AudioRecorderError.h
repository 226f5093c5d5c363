// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QString>

#include <exception>

namespace qrv {

// Why the recorder could not do what it was asked. Thrown by the start of a
// recording, the permission request and the slice operations; reported by
// the stop of a recording that failed on the way.
class AudioRecorderError final : public std::exception {
public:
    enum class Kind {
        MicrophonePermissionDenied, // the server refuses to let us capture
        NoMicrophone,               // the server has no microphone (only outputs' monitors, or nothing)
        DefaultInputIsMonitor,      // the system default was chosen, and it is an output's monitor
        ChosenMicrophoneMissing,    // the chosen microphone (named by the detail) is not connected
        SoundServerUnavailable,     // no sound server takes the connection
        SoundServerNotAnswering,    // the server took the connection but gave no answer in time (it hangs)
        CaptureFailed,              // the server answers but the source will not open
        CaptureInterrupted,         // the server or the device went away mid-recording
        RecordingsFolderUnavailable,
        FileOpenFailed,
        FileWriteFailed,     // samples did not reach the disk; the recording is not usable
        AudioFileUnreadable, // a recording to measure or cut is missing or not a WAV file
        SliceExportFailed,
    };

    // Whether the server lists a microphone other than a missing chosen one:
    // with none, there is nothing to choose instead.
    enum class OtherMicrophones { Listed, None };

    explicit AudioRecorderError(Kind kind, QString detail = {}, QString path = {});
    // A chosen microphone that is not connected, called `name`; `others` says
    // whether the microphones a choice is made from (chooseInput's, which
    // the permission row lists too) hold any.
    static AudioRecorderError chosenMicrophoneMissing(const QString& name, OtherMicrophones others);

    Kind kind() const { return m_kind; }
    // The microphone cannot be used as things are (refused, none there, or
    // the chosen input replays the speakers): the user has to change
    // something, and the permission row says so too.
    bool isMicrophoneUnusable() const
    {
        return m_kind == Kind::MicrophonePermissionDenied || m_kind == Kind::NoMicrophone
               || m_kind == Kind::DefaultInputIsMonitor || m_kind == Kind::ChosenMicrophoneMissing;
    }
    QString detail() const { return m_detail; }
    OtherMicrophones otherMicrophones() const { return m_otherMicrophones; }
    QString path() const { return m_path; }

    // The English text for logs (for the permission case it is fixed:
    // "Microphone permission is required.").
    QString description() const;
    // The string-table key of the text shown to the user; its "%1" takes
    // detail(). The three cases of an unusable microphone (a server that
    // will not open an input, no microphone, a default input that is a
    // monitor) say so and what to do, as the permission rows do.
    QString localizationKey() const;
    // The text shown to the user in `language`: the table's text of
    // localizationKey() with detail() in it.
    QString localizedDescription(InterfaceLanguage language) const;
    // `text` (a table text with "%1") with `detail` in place of "%1"; without
    // a detail the "(%1)" or ": %1" around it is left out.
    static QString withDetail(const QString& text, const QString& detail);
    // The table's text of `key` in `language` with `detail` in it. A detail
    // the app words itself (a timeout, a short slice) is shown in `language`
    // too; a detail from the sound server or the system is shown as it came.
    static QString localizedText(const QString& key, const QString& detail, InterfaceLanguage language);

    // Details the recorder words itself.
    static inline const QString kNot16BitDetail = QStringLiteral("not a 16-bit recording");
    static inline const QString kShortSliceDetail = QStringLiteral("the slice was written short (the disk is full)");

    // The table keys of a refused input and of no microphone, shared with
    // the permission rows.
    static inline const QString kInputRefusedKey = QStringLiteral("permission.missing.input_refused");
    static inline const QString kNoMicrophoneKey = QStringLiteral("permission.missing.no_microphone");
    // A default input that is a monitor, and a chosen microphone that is not
    // connected: the rows list the microphones under their sentence, so the
    // notice of a press, which has no list, has sentences of its own that
    // say where to choose one.
    static inline const QString kDefaultInputIsMonitorKey = QStringLiteral(
        "permission.notice.default_input_is_monitor");
    // Its "%1" takes the missing microphone's name; the second is said when
    // no other microphone is there to choose.
    static inline const QString kChosenMicrophoneMissingKey = QStringLiteral(
        "permission.notice.chosen_microphone_missing");
    static inline const QString kChosenMicrophoneMissingNoneOtherKey = QStringLiteral(
        "permission.notice.chosen_microphone_missing_none_other");

    const char* what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const AudioRecorderError& a, const AudioRecorderError& b)
    {
        return a.m_kind == b.m_kind && a.m_detail == b.m_detail && a.m_path == b.m_path
               && a.m_otherMicrophones == b.m_otherMicrophones;
    }

private:
    Kind m_kind;
    QString m_detail;
    QString m_path;
    OtherMicrophones m_otherMicrophones = OtherMicrophones::Listed;
    QByteArray m_what;
};

} // namespace qrv
