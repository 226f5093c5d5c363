// SPDX-License-Identifier: MIT
#pragma once

#include "core/OpenAIKeyStorage.h"
#include "processing/PromptTranslationEngine.h"

#include <memory>

namespace qrv {

class LocalTranslationService;

// The two translation engines behind one contract: the cloud engine and the
// local one. Which to call, and which serves as the fallback, is the
// dictation coordinator's decision. Created once by the coordinator.
class TranslationService final {
public:
    // `apiKey` gives the stored key or ""; `localTranslationService` must
    // outlive this object.
    TranslationService(OpenAIKeyProvider apiKey, LocalTranslationService& localTranslationService);
    ~TranslationService();
    TranslationService(const TranslationService&) = delete;
    TranslationService& operator=(const TranslationService&) = delete;

    PromptTranslationEngine& openAIEngine() const { return *m_openAIEngine; }
    PromptTranslationEngine& localEngine() const { return *m_localEngine; }

private:
    std::unique_ptr<PromptTranslationEngine> m_openAIEngine;
    std::unique_ptr<PromptTranslationEngine> m_localEngine;
};

} // namespace qrv
