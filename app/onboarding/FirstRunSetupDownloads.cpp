// SPDX-License-Identifier: MIT
// The setup's local-model and translation download pages: what the pages
// show of the downloads and what their buttons do, over SetupModels.
#include "onboarding/FirstRunSetup.h"

#include "core/AppSettings.h"
#include "onboarding/SetupModels.h"

namespace qrv {

std::optional<QString> FirstRunSetup::selectedModelDownloadFailure() const
{
    return m_models->whisperFailureText(m_models->selected(), m_parts.settings.interfaceLanguage());
}

QString FirstRunSetup::selectedModelDownloadFailureDetail() const
{
    const auto failed = m_models->whisperFailure(m_models->selected());
    return failed ? failed->detail : QString();
}

std::optional<ModelDownloader::Failure> FirstRunSetup::selectedModelFailure() const
{
    const auto failed = m_models->whisperFailure(m_models->selected());
    return failed ? std::optional(failed->failure) : std::nullopt;
}

std::optional<WhisperModel> FirstRunSetup::modelInsteadOfSelected() const
{
    return m_models->modelInsteadOfMissing(m_models->selected());
}

bool FirstRunSetup::isLookingForModelInstead() const
{
    return m_models->isLookingForModelInstead(m_models->selected());
}

std::optional<QString> FirstRunSetup::selectedModelDownloadWayOn() const
{
    return m_models->whisperWayOn(m_models->selected(), m_parts.settings.interfaceLanguage());
}

void FirstRunSetup::downloadModelInstead()
{
    if (const auto instead = modelInsteadOfSelected()) {
        selectWhisperModel(*instead);
        startSelectedModelDownload();
    }
}

std::optional<QString> FirstRunSetup::translationDownloadFailure(LocalTranslationModel model) const
{
    return m_models->translationFailureText(model, m_parts.settings.interfaceLanguage());
}

QString FirstRunSetup::translationDownloadFailureDetail() const
{
    return m_models->translationFailureDetail();
}

std::optional<QString> FirstRunSetup::translationDownloadWayOn(LocalTranslationModel model) const
{
    return m_models->translationWayOn(model, m_parts.settings.interfaceLanguage());
}

void FirstRunSetup::selectWhisperModel(WhisperModel model)
{
    m_models->choose(model);
    notify();
}

void FirstRunSetup::startSelectedModelDownload()
{
    if (!supportsLocalModels())
        return;
    m_models->downloadSelected();
    notify();
}

void FirstRunSetup::restartSelectedModelDownload()
{
    m_models->forgetDownloadAsked();
    startSelectedModelDownload();
}

void FirstRunSetup::requestLocalDownloadCancel()
{
    m_showLocalDownloadCancelConfirmation = true;
    notify();
}

void FirstRunSetup::setWantsLocalTranslation(bool wants)
{
    m_wantsLocalTranslation = wants;
    notify();
}

void FirstRunSetup::startTranslationModelDownload(LocalTranslationModel model)
{
    m_models->downloadTranslationModel(model);
}

void FirstRunSetup::cancelTranslationModelDownload()
{
    m_models->cancelTranslationDownload();
}

} // namespace qrv
