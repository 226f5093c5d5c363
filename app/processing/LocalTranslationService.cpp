// SPDX-License-Identifier: MIT
#include "processing/LocalTranslationService.h"

#include "processing/LocalTranslationModel.h"
#include "processing/PromptTranslationError.h"
#include "processing/TranslationModelStore.h"

#include <optional>

namespace qrv {

LocalTranslationService::LocalTranslationService() : LocalTranslationService(TranslationHelperRuntime::kDeadline) {}

LocalTranslationService::LocalTranslationService(std::chrono::milliseconds helperDeadline) : m_runtime(helperDeadline)
{}

LocalTranslationService::~LocalTranslationService() = default;

QFuture<QString> LocalTranslationService::translate(const QString& text, RecognitionLanguage source,
                                                    RecognitionLanguage target)
{
    auto fail = [](const PromptTranslationError& error) {
        return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(error));
    };
    if (source == RecognitionLanguage::automatic)
        return fail(PromptTranslationError::unsupportedLanguage(source));
    std::optional<LocalTranslationModel> model;
    if (source == RecognitionLanguage::russian && target == RecognitionLanguage::english)
        model = LocalTranslationModel::opusMtRuEn;
    else if (source == RecognitionLanguage::ukrainian && target == RecognitionLanguage::english)
        model = LocalTranslationModel::opusMtUkEn;
    else
        return fail(PromptTranslationError::unsupportedLanguagePair(source, target));

    const std::optional<QString> folder = TranslationModelStore::installedFolder(*model);
    if (!folder)
        return fail(PromptTranslationError::localModelNotInstalled(*model));
    const auto helper = TranslationHelperRuntime::helperExecutablePath();
    if (!helper)
        return fail(PromptTranslationError::localRuntimeMissing());

    const TranslationHelperRuntime::Request request{*folder, sourceLanguageCode(*model), QStringLiteral("en"), text};
    return m_runtime.run(request.encoded(), *helper);
}

} // namespace qrv
