// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "dictation/DictationServices.h"
#include "projects/ProjectFileMarker.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace qrv {

class AppSettings;
class Clock;

// The bookkeeping of the current dictation that its events report.
struct DictationCounters {
    std::optional<QDateTime> startedAt; // when the recording began; cleared when the dictation ends
    bool projectFileModeWasActive = false;
    int projectFileInsertionCount = 0;
    int clipboardInsertionCount = 0;
};

// One result of the search for a clipboard marker's text.
struct ClipboardMarkerSearchResult {
    int number = 0;
    QString text;
    bool found = false;
};

// The dictation's usage events, its diagnostics entries about recording
// files and its developer-log records of markers. Events go to `send`
// (the analytics wrapper, which drops them when analytics is off).
class DictationAnalytics final {
public:
    using Sender = std::function<void(const QString& name, const QMap<QString, QString>& parameters)>;

    DictationAnalytics(const AppSettings& settings, const DictationCounters& counters, const Clock& clock, Sender send);

    QMap<QString, QString> commonParameters(RecognitionLanguage language) const;
    QString durationBucket() const;
    static QString lengthBucket(qsizetype characters);
    static QString insertionCountBucket(int count);
    static QString markdownModeValue(const AppSettings& settings);

    void logDictationStarted(RecognitionLanguage language, bool projectFileMode) const;
    void logDictationFailed(const QString& errorType) const;
    void logDictationCompleted(RecognitionLanguage language, const QString& resultText) const;
    void logClipboardInsertion(const QString& status, bool hasHTML, qsizetype length) const;
    void logProjectFileInsertion(bool insertPath) const;
    void logTranslationUsed(const QString& source, const QString& status, RecognitionLanguage language) const;
    void logAIFixUsed(const QString& trigger) const;

    // The error type of a failed recognition.
    static QString analyticsErrorType(const ServiceFailure& failure) { return failure.analyticsType; }

    // Deletes a recording when it exists; a failure goes to the diagnostics log.
    static void deleteRecordingFile(const QString& path, const QString& reason);
    // The size of a recording; a failed read goes to the diagnostics log.
    static std::optional<qint64> recordingFileSize(const QString& path, const QString& action);

    // Developer-log records (written only in developer mode).
    void logClipboardMarkerSearch(const QString& label, const QString& text, const ProjectFileMarkers& markers,
                                  const QList<ClipboardMarkerSearchResult>& results) const;
    // "Project marked transcription markers", written before a marked
    // recording is cut into slices.
    void logProjectMarkedMarkers(const ProjectFileMarkers& markers, const QString& label, double duration) const;
    static QStringList markerLines(const ProjectFileMarkers& markers, std::optional<double> duration = std::nullopt);

private:
    RecognitionLanguage currentDictationLanguage() const;

    const AppSettings& m_settings;
    const DictationCounters& m_counters;
    const Clock& m_clock;
    Sender m_send;
};

} // namespace qrv
