// SPDX-License-Identifier: MIT
#include "processing/CTranslatePromptTranslationEngine.h"

#include "processing/LocalTranslationService.h"

namespace qrv {

QFuture<QString> CTranslatePromptTranslationEngine::translate(const QString& text, RecognitionLanguage source,
                                                              RecognitionLanguage target)
{
    return m_service.translate(text, source, target);
}

} // namespace qrv
