// SPDX-License-Identifier: MIT
#include "dictation/DictationRecognition.h"

#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/Localizer.h"
#include "dictation/DictationHost.h"
#include "dictation/PostProcessingChain.h"
#include "dictation/RecognitionRecords.h"

#include <QPointer>

namespace qrv {

namespace {

std::optional<QString> languageCode(RecognitionLanguage language)
{
    if (language == RecognitionLanguage::automatic)
        return std::nullopt;
    return rawValue(language);
}

} // namespace

DictationRecognition::DictationRecognition(const AppSettings& settings, const DictationServices& services,
                                           DictationHost& host, const PostProcessingChain& chain, QObject* parent)
    : QObject(parent), m_settings(settings), m_services(services), m_host(host)
{
    QPointer<DictationRecognition> self(this);
    SegmentedRecognition::Steps steps;
    steps.recognize = [self](const QString& path, RecognitionLanguage language, const std::optional<QString>& prompt,
                             const QString& label, TextCompletion done) -> CancelRequest {
        if (!self)
            return {};
        return self->recognize(path, language, prompt, label, std::move(done));
    };
    const PostProcessingChain* chainOfSteps = &chain;
    steps.applyExclusionRules = [self, chainOfSteps](const QString& text) {
        return self ? chainOfSteps->applyExclusionRules(text, /*quiet=*/true) : TranscriptionProcessingResult{};
    };
    steps.applyDictionaryAliases = [self, chainOfSteps](const QString& text, RecognitionLanguage language,
                                                       const QString& label) {
        return self ? chainOfSteps->applyDictionaryAliases(text, language, label) : text;
    };
    steps.developerMode = [self] { return self && self->m_settings.developerModeEnabled(); };
    m_slices = SegmentedRecognition::withRecorderSlices(steps);
}

CancelRequest DictationRecognition::recognize(const QString& audioPath, RecognitionLanguage language,
                                              const std::optional<QString>& prompt, const QString& label,
                                              TextCompletion done)
{
    const TranscriptionEngine engine = m_settings.transcriptionEngine();
    const std::optional<QString> code = languageCode(language);
    const bool developer = m_settings.developerModeEnabled();
    if (developer) {
        m_host.showDeveloperLogPanel();
        DeveloperLogStore::shared().log(
            QStringLiteral("Recognition request"),
            RecognitionRecords::requestLines(label, engine, audioPath, code, prompt, m_settings.whisperModel()));
    }
    if (!m_services.recognize) {
        done(TextOutcome::failed({localizedString(QStringLiteral("recognition_unavailable"),
                                                  m_settings.interfaceLanguage()),
                                  QStringLiteral("RecognitionUnavailable"), false}));
        return {};
    }
    QPointer<DictationRecognition> self(this);
    return m_services.recognize(engine, audioPath, code, prompt,
                                [self, label, engine, developer, done](const TextOutcome& outcome) {
                                    if (self && developer) {
                                        if (outcome.text)
                                            DeveloperLogStore::shared().log(
                                                QStringLiteral("Recognition response"),
                                                RecognitionRecords::responseLines(label, engine, *outcome.text));
                                        else
                                            DeveloperLogStore::shared().log(
                                                QStringLiteral("Recognition error"),
                                                RecognitionRecords::errorLines(label, engine,
                                                                               outcome.failure.description));
                                    }
                                    done(outcome);
                                });
}

CancelRequest DictationRecognition::recognizeWithMarkers(const QString& audioPath, const ProjectFileMarkers& markers,
                                                         RecognitionLanguage language,
                                                         const std::optional<QString>& prompt, const QString& label,
                                                         TextCompletion done)
{
    return SegmentedRecognition::run(m_slices, audioPath, markers, language, prompt, label, std::move(done));
}

} // namespace qrv
