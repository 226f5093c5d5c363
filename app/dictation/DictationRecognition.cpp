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

// The slices of a recording cut at its markers: recognised like a whole
// recording, cleaned up by the chain. A run that outlives the recognition
// gets no answer for its next slice, and its steps change nothing.
class DictationRecognition::Slices final : public SliceRecognizer {
public:
    Slices(DictationRecognition* owner, const AppSettings& settings, const PostProcessingChain& chain)
        : m_owner(owner), m_settings(settings), m_chain(chain)
    {}

    CancelRequest recognizeSlice(const QString& audioPath, RecognitionLanguage language,
                                 const std::optional<QString>& prompt, const QString& label,
                                 TextCompletion done) override
    {
        if (!m_owner)
            return {};
        return m_owner->recognize(audioPath, language, prompt, label, std::move(done));
    }
    TranscriptionProcessingResult applyExclusionRules(const QString& text) const override
    {
        return m_owner ? m_chain.applyExclusionRules(text, /*quiet=*/true) : TranscriptionProcessingResult{};
    }
    QString applyDictionaryAliases(const QString& text, RecognitionLanguage language,
                                   const QString& label) const override
    {
        return m_owner ? m_chain.applyDictionaryAliases(text, language, label) : text;
    }
    bool developerMode() const override { return m_owner && m_settings.developerModeEnabled(); }

private:
    QPointer<DictationRecognition> m_owner;
    const AppSettings& m_settings;
    const PostProcessingChain& m_chain;
};

DictationRecognition::DictationRecognition(const AppSettings& settings, const DictationServices& services,
                                           DictationHost& host, const PostProcessingChain& chain, QObject* parent)
    : QObject(parent), m_settings(settings), m_services(services), m_host(host)
{
    m_slices = std::make_shared<Slices>(this, settings, chain);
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
        DeveloperLogStore::shared().log(QStringLiteral("Recognition request"),
                                        RecognitionRecords::requestLines(label, engine, audioPath, code, prompt,
                                                                         m_settings.whisperModel()));
    }
    QPointer<DictationRecognition> self(this);
    return m_services.recognize(
        engine, audioPath, code, prompt, [self, label, engine, developer, done](const TextOutcome& outcome) {
            if (self && developer) {
                if (outcome.text)
                    DeveloperLogStore::shared().log(QStringLiteral("Recognition response"),
                                                    RecognitionRecords::responseLines(label, engine, *outcome.text));
                else
                    DeveloperLogStore::shared().log(QStringLiteral("Recognition error"),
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

#include "moc_DictationRecognition.cpp"
