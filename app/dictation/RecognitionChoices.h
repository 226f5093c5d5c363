// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "core/TranscriptionEngine.h"

#include <QString>

#include <optional>

namespace qrv {

class AppSettings;
class DictationServices;

// What a recognition request is made of under the current settings: the
// language it asks for, the prompt that goes with it, and whether the
// chosen engine can run at all. Shared by live dictations and history
// retries so both ask the same question the same way.
class RecognitionChoices final {
public:
    // The language sent to the engine: the on-device engine resolves
    // "automatic" through the settings, the cloud detects it itself.
    static RecognitionLanguage language(const AppSettings& settings, RecognitionLanguage recognition,
                                        TranscriptionEngine engine);
    // The engine's prompt for the (resolved) language.
    static std::optional<QString> prompt(const AppSettings& settings, RecognitionLanguage language,
                                         TranscriptionEngine engine);
    // Why the engine cannot run (no usable key for the cloud, no installed
    // model on the device, or the model still downloading, with how far it
    // has come), in the interface language; nothing when it can. The
    // installed models are re-read first when `refreshModels` says so.
    static std::optional<QString> unavailableMessage(const AppSettings& settings, const DictationServices& services,
                                                     TranscriptionEngine engine, bool refreshModels);
};

} // namespace qrv
