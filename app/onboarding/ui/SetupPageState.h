// SPDX-License-Identifier: MIT
#pragma once

#include "capture/HardwareProfile.h"
#include "capture/LocalWhisperModelState.h"
#include "capture/WhisperModel.h"
#include "core/InterfaceLanguage.h"
#include "onboarding/SetupStep.h"
#include "processing/LocalTranslationModel.h"

#include <QList>
#include <QString>

#include <optional>

namespace qrv {

class FirstRunSetup;

// Everything the page of a step shows and offers, apart from how far its
// downloads have come and the key typed in the key field (the window keeps
// that field's text itself): the pages are built from this state alone and
// read nothing else of the setup, so a page built for one state shows that
// state until the state changes. Fields a step's page does not show keep
// their defaults for that step, so a change elsewhere leaves its page alone.
// Texts are held as the page shows them (in the interface language), so a
// change of wording is a change of state.
struct SetupPageState {
    SetupStep step = SetupStep::welcome;
    InterfaceLanguage language = InterfaceLanguage::english;
    std::optional<SetupRequirement> highlight;

    // The agreement, the mode, the offers and the finish.
    bool acceptedLicenseAgreement = false;
    std::optional<SetupMode> selectedMode;
    bool supportsLocalModels = false;

    // The model list and the download card.
    HardwareProfile profile;
    WhisperModel selectedWhisperModel = WhisperModel::medium;
    // The kind of each listed model's state (all six on the list, the
    // selected one on the download page); no progress.
    QList<LocalWhisperModelState::Kind> whisperModels;
    // Whether the model server lacks each listed model, as far as it said.
    QList<bool> whisperModelsMissing;
    qint64 downloadedModelsSizeBytes = 0;
    // Why the selected model's download failed, the tooltip's words for it,
    // what to do about it, and whether the server lacks the model, with the
    // model offered in its place once the server has been asked for one.
    std::optional<QString> whisperFailure;
    QString whisperFailureDetail;
    std::optional<QString> whisperWayOn;
    bool selectedModelNotOnServer = false;
    bool lookingForModelInstead = false;
    std::optional<WhisperModel> modelInstead;

    // The translation page.
    bool wantsLocalTranslation = false;
    QList<LocalTranslationModelState::Kind> translationModels;
    // Whether the model server lacks each translation model, as far as it said.
    QList<bool> translationModelsMissing;
    struct TranslationFailure {
        LocalTranslationModel model = LocalTranslationModel::opusMtRuEn;
        QString text;
        QString wayOn;
        QString detail;
        friend bool operator==(const TranslationFailure&, const TranslationFailure&) = default;
    };
    std::optional<TranslationFailure> translationFailure;

    // The key page.
    std::optional<QString> unopenedAddress;
    bool isValidatingOpenAIKey = false;
    bool isStoredKeyShown = false;
    std::optional<QString> keyError;

    // What the page of `step` shows now.
    static SetupPageState read(const FirstRunSetup& setup, SetupStep step);

    friend bool operator==(const SetupPageState&, const SetupPageState&) = default;
};

} // namespace qrv
