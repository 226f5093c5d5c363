// SPDX-License-Identifier: MIT
#include "capture/AudioRecorderError.h"

#include "capture/WavFormat.h"
#include "core/Localizer.h"
#include "platform/AudioSourceBackend.h"

namespace qrv {

AudioRecorderError::AudioRecorderError(Kind kind, QString detail, QString path)
    : m_kind(kind), m_detail(std::move(detail)), m_path(std::move(path)), m_what(description().toUtf8())
{}

AudioRecorderError AudioRecorderError::chosenMicrophoneMissing(const QString& name, OtherMicrophones others)
{
    AudioRecorderError error(Kind::ChosenMicrophoneMissing, name);
    error.m_otherMicrophones = others;
    return error;
}

QString AudioRecorderError::description() const
{
    const auto withDetail = [this](const char* text) {
        const QString base = QString::fromUtf8(text);
        return m_detail.isEmpty() ? base : base + QStringLiteral(": ") + m_detail;
    };
    switch (m_kind) {
    case Kind::MicrophonePermissionDenied:
        return QStringLiteral("Microphone permission is required.");
    case Kind::NoMicrophone:
        return withDetail("There is no microphone to record from");
    case Kind::DefaultInputIsMonitor:
        return withDetail("The system's default input is what the speakers play");
    case Kind::ChosenMicrophoneMissing:
        return withDetail("The chosen microphone is not connected");
    case Kind::SoundServerUnavailable:
        return withDetail("The sound server is not running");
    case Kind::SoundServerNotAnswering:
        return withDetail("The sound server is not answering");
    case Kind::CaptureFailed:
        return withDetail("The microphone could not be opened");
    case Kind::CaptureInterrupted:
        return withDetail("Recording stopped because the microphone went away");
    case Kind::RecordingsFolderUnavailable:
        return withDetail("The recordings folder could not be created");
    case Kind::FileOpenFailed:
        return withDetail("The recording file could not be created");
    case Kind::FileWriteFailed:
        return withDetail("The recording could not be written to disk");
    case Kind::AudioFileUnreadable:
        return withDetail("The recording could not be read");
    case Kind::SliceExportFailed:
        return withDetail("A part of the recording could not be saved");
    }
    return {};
}

QString AudioRecorderError::localizationKey() const
{
    switch (m_kind) {
    case Kind::MicrophonePermissionDenied:
        return kInputRefusedKey;
    case Kind::NoMicrophone:
        return kNoMicrophoneKey;
    case Kind::DefaultInputIsMonitor:
        return kDefaultInputIsMonitorKey;
    case Kind::ChosenMicrophoneMissing:
        return m_otherMicrophones == OtherMicrophones::None ? kChosenMicrophoneMissingNoneOtherKey
                                                            : kChosenMicrophoneMissingKey;
    case Kind::SoundServerUnavailable:
        return QStringLiteral("capture.error.sound_server_unavailable");
    case Kind::SoundServerNotAnswering:
        return QStringLiteral("capture.error.sound_server_not_answering");
    case Kind::CaptureFailed:
        return QStringLiteral("capture.error.capture_failed");
    case Kind::CaptureInterrupted:
        return QStringLiteral("capture.error.capture_interrupted");
    case Kind::RecordingsFolderUnavailable:
        return QStringLiteral("capture.error.folder_unavailable");
    case Kind::FileOpenFailed:
        return QStringLiteral("capture.error.file_open_failed");
    case Kind::FileWriteFailed:
        return QStringLiteral("capture.error.file_write_failed");
    case Kind::AudioFileUnreadable:
        return QStringLiteral("capture.error.audio_file_unreadable");
    case Kind::SliceExportFailed:
        return QStringLiteral("capture.error.slice_export_failed");
    }
    return {};
}

QString AudioRecorderError::localizedDescription(InterfaceLanguage language) const
{
    return localizedText(localizationKey(), m_detail, language);
}

QString AudioRecorderError::localizedText(const QString& key, const QString& detail, InterfaceLanguage language)
{
    struct OwnDetail {
        const QString& text;
        const char* key;
    };
    const OwnDetail ownDetails[] = {
        {CaptureReasons::serverTimeout, "capture.detail.server_timeout"},
        {CaptureReasons::clientNotStarted, "capture.detail.client_not_started"},
        {CaptureReasons::invalidFormat, "capture.detail.invalid_format"},
        {kNot16BitDetail, "capture.detail.not_16_bit"},
        {kShortSliceDetail, "capture.detail.disk_full"},
    };
    QString shownDetail = detail;
    for (const OwnDetail& own : ownDetails) {
        if (detail == own.text)
            shownDetail = localizedString(QLatin1String(own.key), language);
    }
    if (WavFormat::kNotReadableReasons.contains(detail))
        shownDetail = localizedString(QStringLiteral("capture.detail.not_a_recording"), language);
    return withDetail(localizedString(key, language), shownDetail);
}

QString AudioRecorderError::withDetail(const QString& text, const QString& detail)
{
    // A text that says all there is to say has no place for the detail.
    if (!text.contains(QStringLiteral("%1")))
        return text;
    if (!detail.isEmpty())
        return text.arg(detail);
    QString bare = text;
    for (const QString& slot : {QStringLiteral(" (%1)"), QStringLiteral(": %1"), QStringLiteral("(%1)")})
        bare.remove(slot);
    bare.remove(QStringLiteral("%1"));
    return bare;
}

} // namespace qrv
