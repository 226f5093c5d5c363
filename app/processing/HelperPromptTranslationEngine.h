// SPDX-License-Identifier: MIT
#pragma once

#include "processing/PromptTranslationEngine.h"

namespace qrv {

class LocalTranslationService;

// Translates with the local models through LocalTranslationService, with
// the models the settings window and the setup wizard installed.
class HelperPromptTranslationEngine final : public PromptTranslationEngine {
public:
    explicit HelperPromptTranslationEngine(LocalTranslationService& service) : m_service(service) {}

    QString id() const override { return QStringLiteral("ctranslate2"); }
    QString displayName() const override { return QStringLiteral("CTranslate2"); }
    QFuture<QString> translate(const QString& text, RecognitionLanguage source, RecognitionLanguage target) override;

private:
    LocalTranslationService& m_service;
};

} // namespace qrv
