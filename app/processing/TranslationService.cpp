// SPDX-License-Identifier: MIT
#include "processing/TranslationService.h"

#include "processing/HelperPromptTranslationEngine.h"
#include "processing/OpenAIPromptTranslationEngine.h"

namespace qrv {

TranslationService::TranslationService(OpenAIKeyProvider apiKey, LocalTranslationService& localTranslationService)
    : m_openAIEngine(std::make_unique<OpenAIPromptTranslationEngine>(std::move(apiKey))),
      m_localEngine(std::make_unique<HelperPromptTranslationEngine>(localTranslationService))
{}

TranslationService::~TranslationService() = default;

} // namespace qrv
