// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "core/TranscriptionState.h"
#include "dictation/DictationServices.h"
#include "history/TranscriptionHistoryItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>

namespace qrv {

class AppSettings;
class DictationAnalytics;
class DictationContext;
class PostProcessingChain;
class TranscriptionHistoryStore;

// The history list's two actions that run beside the dictation:
// - retry recognises an item's saved recording again with the current engine
//   and settings (cut at its markers when it has any), runs the rules,
//   dictionaries, marker restoration, translation and markdown pass, and
//   replaces the item's texts;
// - improve sends the item's text to the AI fix and replaces its text.
// Neither pastes: the text is shown in the main window and copied when
// automatic copying is on. A dictation that records or transcribes while one
// of them ends keeps its state.
//
// Main thread only. The app has one, made by the dictation wiring and used
// by the main window; it reaches the coordinator through its context.
class HistoryActions final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryActions)
public:
    static inline const QString kRetryLabel = QStringLiteral("history retry");
    static inline const QString kRetryMarkersLabel = QStringLiteral("history retry project markers");
    static inline const QString kAIFixLabel = QStringLiteral("history AI Fix");

    // What the actions work with besides the context; the referenced ones
    // outlive them.
    struct Tools {
        const AppSettings& settings;
        const PostProcessingChain& chain;
        const DictationAnalytics& analytics;
        TranscriptionHistoryStore& history;
        const DictationServices& services; // the coordinator's
    };

    HistoryActions(DictationContext& context, Tools tools, QObject* parent = nullptr);

    // `finished` is called once when the retry of the item has ended, with
    // a text or a failure, or at once when no retry starts; a retry asked
    // for while one of the item runs ends with that one.
    void retryTranscription(const TranscriptionHistoryItem& item, std::function<void()> finished = {});
    void improveTranscription(const TranscriptionHistoryItem& item);

    bool isRetrying(const QUuid& id) const { return m_retrying.contains(id); }
    // What the last retry of the item failed with, in the current interface
    // language; nothing once a retry of it starts again. Kept for the
    // session, so a history list opened later still says why.
    std::optional<QString> retryFailure(const QUuid& id) const;

signals:
    // A text was produced: the app shell shows the main window.
    void showPanelRequested();

private:
    void retryRecognized(const TranscriptionHistoryItem& item, const QString& rawText, const QString& source,
                         RecognitionLanguage language, bool translate);
    void finishRetry(const TranscriptionHistoryItem& item, const QString& rawText, const QString& source,
                     const std::optional<QString>& translation, RecognitionLanguage language);
    void setStateUnlessDictating(const TranscriptionState& state);
    void retryFailed(const QUuid& id, const ServiceFailure& failure);
    QString localized(const QString& key) const;

    DictationContext& m_context;
    Tools m_tools;
    void endRetry(const QUuid& id);
    // Tells each caller waiting on a retry that it has ended.
    static void tellEnded(const QList<std::function<void()>>& waiting);

    // The items being retried, each with the callers waiting for its end.
    QHash<QUuid, QList<std::function<void()>>> m_retrying;
    QHash<QUuid, ServiceFailure> m_retryFailures;
};

} // namespace qrv
