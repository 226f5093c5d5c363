// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "dictation/DictationServices.h"
#include "processing/TranscriptionFilterStore.h"
#include "projects/ProjectFileMarker.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

namespace qrv {

class AppSettings;
class DictationAnalytics;

// The steps that turn a recognised text into the text that is pasted:
// exclusion rules, term dictionaries, protection of clipboard insertions
// while the AI steps run, the AI fix, the clean-up of prompts naming project
// files, restoration, translation to English and the markdown pass. The
// recognition task runs them in a fixed order; each step is usable alone.
class PostProcessingChain final {
public:
    struct Hooks {
        std::function<void(const QString& message)> showToast; // first 60 characters are shown
        std::function<void(const QString& message)> setStatusMessage;
        std::function<void(bool)> setAIFixing;
        std::function<QString(const QString& key)> localize;
    };

    // (placeholder, the marker's insertion text exactly as stored)
    using Placeholders = QList<QPair<QString, QString>>;
    struct Protected {
        QString text;
        Placeholders placeholders;
    };
    struct Translation {
        std::optional<QString> text;    // the translation; nothing when it failed
        std::optional<QString> failure; // the failure's description
    };

    PostProcessingChain(const AppSettings& settings, const DictationServices& services,
                        const DictationAnalytics& analytics, Hooks hooks);

    // Step 1. Shows the exclusion toast when a rule removed a phrase (unless
    // `quiet`, as for the slices of a marked recording).
    TranscriptionProcessingResult applyExclusionRules(const QString& text, bool quiet = false) const;
    // Step 2.
    QString applyDictionaryAliases(const QString& text, RecognitionLanguage language, const QString& label) const;
    // Step 3.
    Protected protectClipboardMarkers(const QString& text, const ProjectFileMarkers& markers,
                                      const QString& label) const;
    // Step 4; never fails: any failure keeps the input.
    void autoAIFixIfEnabled(const QString& text, RecognitionLanguage language,
                            std::function<void(const QString&)> done) const;
    // Step 5; never fails.
    void cleanUpProjectPromptIfNeeded(const QString& text, const ProjectFileMarkers& markers,
                                      RecognitionLanguage language, std::function<void(const QString&)> done) const;
    // Step 6.
    QString restoreProtectedClipboardMarkers(const QString& text, const Placeholders& placeholders,
                                             const QString& fallback, const QString& label) const;
    // Step 7.
    QString restoreClipboardPlaceholders(const QString& text, const ProjectFileMarkers& markers,
                                         const QString& label) const;
    // Step 8. `source` names the caller in the analytics event.
    void translate(const QString& text, RecognitionLanguage language, const QString& label, const QString& source,
                   std::function<void(const Translation&)> done) const;
    // Step 9.
    QString applyMarkdownFormatting(const QString& text) const;
    void logFinalMarkdownOutput(const QString& text, const QString& label) const;

    RecognitionLanguage translationSourceLanguage(RecognitionLanguage language) const;

    // The numbered clipboard markers: those with a non-empty insertion text,
    // in time order; marker n has the placeholder of number n.
    static ProjectFileMarkers numberedClipboardMarkers(const ProjectFileMarkers& markers);
    static QString placeholder(int number);

    // Whether an AI answer may replace the text: not empty and not much
    // shorter than what was sent (an answer cut off, or one that dropped
    // most of the dictation, keeps the user's text).
    static bool keepsTheSubstance(const QString& input, const QString& answer);

private:
    // Whether a usable OpenAI key is stored (an unset query reads as none).
    bool hasOpenAIKey() const { return m_services.hasOpenAIKey(); }
    void developerLog(const QString& title, const QStringList& lines) const;

    const AppSettings& m_settings;
    const DictationServices& m_services;
    const DictationAnalytics& m_analytics;
    Hooks m_hooks;
};

} // namespace qrv
