// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "dictation/DictationServices.h"
#include "projects/ProjectFileMarker.h"

#include <QObject>
#include <QUuid>

#include <optional>

namespace qrv {

class AppSettings;
class DictationAnalytics;
class DictationContext;
class PostProcessingChain;
class TranscriptionHistoryStore;

// Turns one finished recording into the final text and ends the dictation:
// recognition, the post-processing chain, the history item's texts, and the
// paste or copy. It belongs to one dictation (its number): when the
// coordinator has moved on to a newer dictation, its ending changes nothing.
// It reaches the coordinator only through its DictationContext.
// Cancellation is cooperative and noticed at the checkpoints between steps
// and when a request comes back; cancelling also stops a running
// recognition, so the engine is free for the next dictation. The task
// deletes itself when it ends.
class RecognitionTask final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecognitionTask)
public:
    struct Inputs {
        QString audioPath;
        ProjectFileMarkers markers; // sorted by time
        RecognitionLanguage language = RecognitionLanguage::automatic;
        std::optional<QString> prompt;
        std::optional<QUuid> historyItemID;
        bool translate = false;
    };

    static inline const QString kLabel = QStringLiteral("main recording");
    static inline const QString kMarkersLabel = QStringLiteral("main recording project markers");

    // What a task works with besides its context; all outlive it.
    struct Tools {
        const AppSettings& settings;
        const PostProcessingChain& chain;
        const DictationAnalytics& analytics;
        TranscriptionHistoryStore& history;
    };

    // `generation` is the context's dictationNumber() when the task starts.
    RecognitionTask(DictationContext& context, Tools tools, quint64 generation, Inputs inputs,
                    QObject* parent = nullptr);

    void start();
    // Marks the task cancelled and stops the recognition it is awaiting; the
    // task ends when that recognition answers or at its next checkpoint.
    void cancel();
    bool isCancelled() const { return m_cancelled; }

private:
    bool ownsDictation() const;
    void recognitionAnswered();
    // True when the task may go on; otherwise the cancelled ending ran.
    bool checkpoint();
    void recognized(const QString& rawText, const QString& processed);
    void afterAIFix(const QString& text);
    void afterCleanUp(const QString& text);
    void afterTranslation(const QString& source, const std::optional<QString>& translation);

    void endWithResult(const QString& source, const std::optional<QString>& translation);
    void endEmpty();
    void endExcluded(const QString& recognized);
    void endCancelled();
    void endWithError(const ServiceFailure& failure);
    void clearFields();
    void finish();
    QString localized(const QString& key) const;

    DictationContext& m_context;
    Tools m_tools;
    quint64 m_generation;
    Inputs m_inputs;
    bool m_cancelled = false;
    bool m_finished = false;
    bool m_awaitingRecognition = false;
    CancelRequest m_stopRecognition; // set while a recognition is awaited
    QString m_rawText;
    QString m_fallbackText;
    QList<QPair<QString, QString>> m_placeholders;
};

} // namespace qrv
