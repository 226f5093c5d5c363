// SPDX-License-Identifier: MIT
#include "dictation/RecognitionChoices.h"

#include "capture/WhisperModel.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "dictation/DictationServices.h"

#include <algorithm>
#include <cmath>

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
    if (services.isLocalModelInstalled(refreshModels))
        return std::nullopt;
    // A model on its way is no model to choose: the user waits for it.
    if (const std::optional<double> progress = services.localModelDownloadProgress()) {
        const auto model = WhisperModel::fromModelName(settings.whisperModel());
        const double clamped = std::isfinite(*progress) ? std::clamp(*progress, 0.0, 1.0) : 0.0;
        return localizedString(QStringLiteral("local_model_still_downloading"), settings.interfaceLanguage())
            .arg(model ? model->displayName() : settings.whisperModel())
            .arg(int(clamped * 100));
    }
    return localizedString(QStringLiteral("local_model_required"), settings.interfaceLanguage());
}

} // namespace qrv
