// SPDX-License-Identifier: MIT
#include "onboarding/ui/SetupPageState.h"

#include "capture/WhisperModelStore.h"
#include "core/AppSettings.h"
#include "core/ModelDownloadFailureText.h"
#include "onboarding/FirstRunSetup.h"
#include "processing/TranslationModelStore.h"

namespace qrv {

SetupPageState SetupPageState::read(const FirstRunSetup& setup, SetupStep step)
{
    SetupPageState state;
    state.step = step;
    state.language = setup.parts().settings.interfaceLanguage();
    state.highlight = setup.highlightedRequirement();
    const WhisperModelStore& whisperModels = setup.parts().whisperModels;
    const TranslationModelStore& translationModels = setup.parts().translationModels;
    switch (step) {
    case SetupStep::welcome:
    case SetupStep::permissions:
        break;
    case SetupStep::license:
        state.acceptedLicenseAgreement = setup.acceptedLicenseAgreement();
        break;
    case SetupStep::mode:
        state.selectedMode = setup.selectedMode();
        state.supportsLocalModels = setup.supportsLocalModels();
        break;
    case SetupStep::offerCloud:
    case SetupStep::offerLocal:
        state.supportsLocalModels = setup.supportsLocalModels();
        break;
    case SetupStep::localModel:
        state.profile = setup.hardwareProfile();
        state.selectedWhisperModel = setup.selectedWhisperModel();
        for (const WhisperModel model : WhisperModel::allCases()) {
            state.whisperModels << whisperModels.modelState(model.rawValue()).kind();
            state.whisperModelsMissing << whisperModels.isMissingOnHub(model.rawValue());
        }
        state.downloadedModelsSizeBytes = whisperModels.downloadedModelsSizeBytes();
        break;
    case SetupStep::localDownload:
        state.selectedWhisperModel = setup.selectedWhisperModel();
        state.whisperModels << whisperModels.modelState(state.selectedWhisperModel.rawValue()).kind();
        state.whisperFailure = setup.selectedModelDownloadFailure();
        if (const auto failure = setup.selectedModelFailure())
            state.whisperFailureDetail = modelDownloadFailureTooltip(*failure, state.language);
        state.whisperWayOn = setup.selectedModelDownloadWayOn();
        state.selectedModelNotOnServer = setup.selectedModelFailure() && setup.selectedModelFailure()->isNotOnServer();
        state.lookingForModelInstead = setup.isLookingForModelInstead();
        state.modelInstead = setup.modelInsteadOfSelected();
        break;
    case SetupStep::translation:
        state.wantsLocalTranslation = setup.wantsLocalTranslation();
        for (const LocalTranslationModel model : kAllLocalTranslationModels) {
            state.translationModels << translationModels.modelState(model).kind;
            state.translationModelsMissing << translationModels.isMissingOnHub(model);
            if (const auto failure = setup.translationDownloadFailure(model))
                state.translationFailure = TranslationFailure{
                    model, *failure, setup.translationDownloadWayOn(model).value_or(QString()),
                    modelDownloadFailureTooltip(translationModels.lastDownloadFailure(), state.language)};
        }
        break;
    case SetupStep::cloudKey:
        state.unopenedAddress = setup.unopenedAddress();
        state.isValidatingOpenAIKey = setup.isValidatingOpenAIKey();
        state.isStoredKeyShown = setup.isStoredKeyShown();
        state.keyError = setup.openAIKeyValidationError();
        break;
    case SetupStep::finish:
        state.selectedMode = setup.selectedMode();
        break;
    }
    return state;
}

} // namespace qrv
