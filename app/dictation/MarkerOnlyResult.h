// SPDX-License-Identifier: MIT
#pragma once

#include "projects/ProjectFileMarker.h"

#include <QObject>
#include <QString>

namespace qrv {

class AppSettings;
class DictationAnalytics;
class DictationContext;
class PostProcessingChain;
class TranscriptionHistoryStore;

// The end of a recording that holds too little speech but has markers: the
// markers' texts, in time order and one per line, are the result. It gets
// the markdown pass only (no recognition, rules, AI step or translation),
// becomes a history item that keeps the recording (so it can be retried),
// and is pasted into the remembered application or copied like any result,
// through the coordinator's one delivery (DictationContext::deliverResult),
// with its one rule for a cancel during the paste's waits.
//
// Main thread only. The coordinator owns one and hands it the recordings
// that end this way; it reaches the coordinator through its context.
class MarkerOnlyResult final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkerOnlyResult)
public:
    static inline const QString kLabel = QStringLiteral("marker-only recording");

    // What it works with besides its context; all outlive it.
    struct Tools {
        const AppSettings& settings;
        const PostProcessingChain& chain;
        const DictationAnalytics& analytics;
        TranscriptionHistoryStore& history;
    };

    MarkerOnlyResult(DictationContext& context, Tools tools, QObject* parent = nullptr);

    // Ends the current dictation with its markers' texts. `markers` sorted
    // by time and not empty.
    void finish(const QString& audioPath, const ProjectFileMarkers& markers);

    // The developer-log record "Marker-only recording assembled".
    static QStringList assemblyLines(const ProjectFileMarkers& markers, const QString& resultText);

private:
    QString localized(const QString& key) const;

    DictationContext& m_context;
    Tools m_tools;
};

} // namespace qrv
