// SPDX-License-Identifier: MIT
#include "dictation/RecognitionChoices.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "dictation/DictationServices.h"

namespace qrv {

RecognitionLanguage RecognitionChoices::language(const AppSettings& settings, RecognitionLanguage recognition,
                                                 TranscriptionEngine engine)
{
    return engine == TranscriptionEngine::local ? settings.effectiveLanguage(recognition) : recognition;
}

std::optional<QString> RecognitionChoices::prompt(const AppSettings& settings, RecognitionLanguage language,
                                                  TranscriptionEngine engine)
{
    language = settings.effectiveLanguage(language);
    return engine == TranscriptionEngine::openai ? AppSettings::cloudRecognitionPrompt(language)
                                                 : AppSettings::localRecognitionPrompt(language);
}

std::optional<QString> RecognitionChoices::unavailableMessage(const AppSettings& settings,
                                                              const DictationServices& services,
                                                              TranscriptionEngine engine, bool refreshModels)
{
    if (engine == TranscriptionEngine::openai) {
        if (!services.hasOpenAIKey())
            return localizedString(QStringLiteral("openai_key_required"), settings.interfaceLanguage());
        return std::nullopt;
    }
    const bool installed = services.isLocalModelInstalled(refreshModels);
    if (!installed)
        return localizedString(QStringLiteral("local_model_required"), settings.interfaceLanguage());
    return std::nullopt;
}

} // namespace qrv
