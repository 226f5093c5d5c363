// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"

#include <QFuture>
#include <QString>

namespace qrv {

// A way of translating dictated text into English. translate() finishes
// with the translation or fails with the engine's error (TranscriptionError,
// PromptTranslationError or SystemError, thrown into the future); a
// cancelled future means the caller gave the translation up.
class PromptTranslationEngine {
public:
    virtual ~PromptTranslationEngine() = default;

    virtual QString id() const = 0;
    virtual QString displayName() const = 0;
    virtual QFuture<QString> translate(const QString& text, RecognitionLanguage source, RecognitionLanguage target) = 0;
};

} // namespace qrv
