// SPDX-License-Identifier: MIT
#include "processing/HelperPromptTranslationEngine.h"

#include "processing/LocalTranslationService.h"

namespace qrv {

QFuture<QString> HelperPromptTranslationEngine::translate(const QString& text, RecognitionLanguage source,
                                                          RecognitionLanguage target)
{
    return m_service.translate(text, source, target);
}

} // namespace qrv
