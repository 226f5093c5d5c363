// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "processing/TranslationHelperRuntime.h"

#include <QFuture>
#include <QString>

#include <chrono>

namespace qrv {

// Translation with the local models that TranslationModelStore installed,
// through the helper program. It reads the models from their folders at
// each call and keeps nothing of them. Main thread.
class LocalTranslationService final {
    Q_DISABLE_COPY_MOVE(LocalTranslationService)

public:
    LocalTranslationService();
    explicit LocalTranslationService(std::chrono::milliseconds helperDeadline);
    ~LocalTranslationService();

    // Russian or Ukrainian to English with the installed model, through the
    // helper. Fails with PromptTranslationError (automatic source, other
    // pair, model not installed, helper missing or failed) or SystemError.
    // Cancelling the future ends the helper.
    QFuture<QString> translate(const QString& text, RecognitionLanguage source, RecognitionLanguage target);

private:
    TranslationHelperRuntime m_runtime;
};

} // namespace qrv
