// SPDX-License-Identifier: MIT
#include "onboarding/FirstRunSetup.h"

#include "capture/ModelCompatibility.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/Localizer.h"
#include "onboarding/SetupKeyStep.h"
#include "onboarding/SetupModels.h"
#include "onboarding/SetupRecord.h"
#include "permissions/PermissionsService.h"

namespace qrv {

FirstRunSetup::FirstRunSetup(FirstRunSetupParts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)),
      m_key(new SetupKeyStep(m_parts.keyStorage, m_parts.settings, m_parts.openUrl, this)),
      m_models(new SetupModels(
          m_parts.settings, m_parts.whisperService, m_parts.whisperModels, m_parts.translationModels,
          [this] { return hardwareProfile(); }, this))
{
    connect(m_key, &SetupKeyStep::changed, this, &FirstRunSetup::changed);
    connect(m_key, &SetupKeyStep::focusWanted, this, &FirstRunSetup::focusKeyField);
    connect(m_key, &SetupKeyStep::refused, this, [this] {
        setHighlight(SetupRequirement::openAIKey);
        focusKeyField();
    });
    // A check that ends after the user left the key page must not move the
    // setup on from somewhere else.
    connect(m_key, &SetupKeyStep::acceptedToAdvance, this, [this] {
        if (m_step == SetupStep::cloudKey)
            goToNextStep();
    });
    connect(m_models, &SetupModels::changed, this, &FirstRunSetup::changed);
    connect(&m_parts.settings, &AppSettings::interfaceLanguageChanged, this, &FirstRunSetup::changed);
    for (auto signal :
         {&PermissionsService::accessibilityGrantedChanged, &PermissionsService::inputMonitoringGrantedChanged})
        connect(&m_parts.permissions, signal, this, &FirstRunSetup::changed);
    connect(&m_parts.permissions, &PermissionsService::microphoneAuthorizationStatusChanged, this,
            &FirstRunSetup::changed);
}

FirstRunSetup::~FirstRunSetup()
{
    abandon();
}

void FirstRunSetup::notify()
{
    emit changed();
}

WhisperModel FirstRunSetup::selectedWhisperModel() const
{
    return m_models->selected();
}

bool FirstRunSetup::didStartSelectedModelDownload() const
{
    return m_models->downloadAsked();
}

QString FirstRunSetup::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_parts.settings.interfaceLanguage());
}

HardwareProfile FirstRunSetup::hardwareProfile() const
{
    return m_parts.hardwareProfile ? m_parts.hardwareProfile() : HardwareProfile{};
}

bool FirstRunSetup::supportsLocalModels() const
{
    return hardwareProfile().supportsLocalModels();
}

// ---- step flow ----

QList<SetupStep> FirstRunSetup::steps() const
{
    const std::optional<SetupMode> deciding = m_initialSetupMode ? m_initialSetupMode : m_selectedMode;
    return setupSteps(deciding, supportsLocalModels() ? LocalModelSupport::supported : LocalModelSupport::unsupported,
                      m_wantsCloudSetup ? OfferTaken::yes : OfferTaken::no,
                      m_wantsLocalSetup ? OfferTaken::yes : OfferTaken::no);
}

void FirstRunSetup::setStep(SetupStep step)
{
    m_step = step;
    m_key->forgetUnopenedAddress();
    // The models marked missing on the server are asked about again each
    // time the list opens: one the server has gained is offered again.
    if (step == SetupStep::localModel)
        m_models->askHubAgainAboutMissing();
    notify();
}

void FirstRunSetup::goToNextStep()
{
    const QList<SetupStep> list = steps();
    const qsizetype index = list.indexOf(m_step);
    if (index >= 0 && index + 1 < list.size())
        setStep(list.at(index + 1));
}

void FirstRunSetup::goBack()
{
    const QList<SetupStep> list = steps();
    const qsizetype index = list.indexOf(m_step);
    if (index > 0)
        setStep(list.at(index - 1));
}

bool FirstRunSetup::canGoBack() const
{
    return steps().indexOf(m_step) > 0;
}

bool FirstRunSetup::canContinue() const
{
    switch (m_step) {
    case SetupStep::welcome:
    case SetupStep::localModel:
    case SetupStep::offerCloud:
    case SetupStep::translation:
    case SetupStep::finish:
        return true;
    case SetupStep::license:
        return m_acceptedLicenseAgreement;
    case SetupStep::permissions:
        return m_parts.permissions.allPermissionsGranted();
    case SetupStep::mode:
        return m_selectedMode && (*m_selectedMode == SetupMode::cloud || supportsLocalModels());
    case SetupStep::localDownload:
        return m_models->isSelectedInstalled();
    case SetupStep::offerLocal:
        return supportsLocalModels();
    case SetupStep::cloudKey:
        return canValidateOpenAIKey();
    }
    return false;
}

void FirstRunSetup::handlePrimaryAction()
{
    if (!isPrimaryActionEnabled())
        return;
    if (canContinue())
        continueFromCurrentStep();
    else
        highlightUnmetRequirement();
}

bool FirstRunSetup::isPrimaryActionEnabled() const
{
    return !(m_step == SetupStep::cloudKey && isValidatingOpenAIKey());
}

QString FirstRunSetup::primaryActionTitle() const
{
    return localizedString(setupPrimaryActionTitleKey(m_step), m_parts.settings.interfaceLanguage());
}

bool FirstRunSetup::isCloudKeyStepOptional() const
{
    return m_initialSetupMode == SetupMode::local && m_wantsCloudSetup;
}

std::optional<QString> FirstRunSetup::secondaryActionTitle() const
{
    if (m_step != SetupStep::cloudKey)
        return std::nullopt;
    if (isCloudKeyStepOptional())
        return text("setup.do_later");
    if (supportsLocalModels())
        return text("setup.skip_step");
    return std::nullopt;
}

void FirstRunSetup::performSecondaryAction()
{
    if (m_step != SetupStep::cloudKey)
        return;
    if (isCloudKeyStepOptional()) {
        m_wantsCloudSetup = false;
        setStep(SetupStep::translation);
    } else if (supportsLocalModels()) {
        m_showCloudKeySkipConfirmation = true;
        notify();
    }
}

void FirstRunSetup::setHighlight(std::optional<SetupRequirement> requirement)
{
    if (m_highlightedRequirement == requirement)
        return;
    m_highlightedRequirement = requirement;
    notify();
}

void FirstRunSetup::focusKeyField()
{
    emit focusKeyFieldRequested();
}

void FirstRunSetup::highlightUnmetRequirement()
{
    const std::optional<SetupRequirement> requirement = setupStepRequirement(m_step);
    if (!requirement)
        return;
    setHighlight(requirement);
    if (requirement == SetupRequirement::openAIKey)
        focusKeyField();
}

void FirstRunSetup::clearHighlight(SetupRequirement requirement)
{
    if (m_highlightedRequirement == requirement)
        setHighlight(std::nullopt);
}

// ---- showing the window ----

void FirstRunSetup::applySystemInterfaceLanguageIfNeeded()
{
    if (!m_parts.settings.store().contains(QStringLiteral("interfaceLanguage")))
        m_parts.settings.setInterfaceLanguage(systemDefaultInterfaceLanguage());
}

void FirstRunSetup::handleAppear()
{
    applySystemInterfaceLanguageIfNeeded();
    m_parts.permissions.refresh();
    m_models->refreshModelStates();
    m_key->fillWithStoredKey();
    m_acceptedLicenseAgreement = false;
    if (!m_selectedMode && supportsLocalModels())
        m_selectedMode = SetupMode::local;
    notify();
}

// ---- continuing and completing ----

void FirstRunSetup::continueFromCurrentStep()
{
    switch (m_step) {
    case SetupStep::finish:
        completeSetup();
        return;
    case SetupStep::cloudKey:
        validateOpenAIKey(true);
        return;
    case SetupStep::offerCloud:
        m_wantsCloudSetup = false;
        break;
    case SetupStep::offerLocal:
        m_wantsLocalSetup = false;
        break;
    case SetupStep::license:
        recordLicenseAgreementAcceptance();
        break;
    case SetupStep::mode:
        applyModeSelection();
        break;
    case SetupStep::localModel:
        startSelectedModelDownload();
        break;
    case SetupStep::translation:
        // The page promised translation on this computer: both switches
        // follow the choice, whether or not a model is installed yet. Until
        // one is, a dictation is pasted untranslated with the local
        // engine's reason, and its text never goes to the cloud.
        m_parts.settings.setTranslateToEnglish(m_wantsLocalTranslation);
        m_parts.settings.setAlwaysUseLocalTranslation(m_wantsLocalTranslation);
        break;
    case SetupStep::welcome:
    case SetupStep::permissions:
    case SetupStep::localDownload:
        break;
    }
    goToNextStep();
}

void FirstRunSetup::completeSetup()
{
    if (m_completed)
        return;
    recordLicenseAgreementAcceptance();
    SetupRecord::recordSetupCompleted(m_parts.settings);
    m_completed = true;
    notify();
    if (m_parts.onDone)
        m_parts.onDone();
}

void FirstRunSetup::recordLicenseAgreementAcceptance()
{
    if (!m_acceptedLicenseAgreement)
        return;
    SetupRecord::recordLicenseAcceptance(m_parts.clock.now());
}

void FirstRunSetup::applyModeSelection()
{
    m_initialSetupMode = m_selectedMode;
    const bool supported = supportsLocalModels();
    m_wantsCloudSetup = m_selectedMode == SetupMode::cloud;
    m_wantsLocalSetup = m_selectedMode == SetupMode::local && supported;
    if (m_selectedMode == SetupMode::cloud) {
        m_parts.settings.setTranscriptionEngine(TranscriptionEngine::openai);
    } else if (m_selectedMode == SetupMode::local) {
        if (supported) {
            m_parts.settings.setTranscriptionEngine(TranscriptionEngine::local);
            m_models->useSelected();
        } else {
            m_selectedMode.reset();
            m_initialSetupMode.reset();
        }
    }
    notify();
}

// ---- page actions ----

void FirstRunSetup::setAcceptedLicenseAgreement(bool accepted)
{
    m_acceptedLicenseAgreement = accepted;
    clearHighlight(SetupRequirement::licenseAgreement);
    notify();
}

void FirstRunSetup::recheckPermissions()
{
    m_parts.permissions.refresh();
    if (m_parts.permissions.allPermissionsGranted())
        clearHighlight(SetupRequirement::permissions);
    notify();
}

void FirstRunSetup::selectMode(SetupMode mode)
{
    m_selectedMode = mode;
    clearHighlight(SetupRequirement::usageMode);
    notify();
}

void FirstRunSetup::acceptCloudOffer()
{
    m_wantsCloudSetup = true;
    goToNextStep();
}

void FirstRunSetup::acceptLocalOffer()
{
    if (!supportsLocalModels()) {
        setHighlight(SetupRequirement::usageMode);
        return;
    }
    m_wantsLocalSetup = true;
    m_models->useSelected();
    goToNextStep();
}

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

// ---- the OpenAI key ----

QString FirstRunSetup::apiKeyInput() const
{
    return m_key->input();
}

bool FirstRunSetup::isValidatingOpenAIKey() const
{
    return m_key->isChecking();
}

std::optional<QString> FirstRunSetup::openAIKeyValidationError() const
{
    return m_key->problemText();
}

OpenAIKeyEntry::Problem FirstRunSetup::openAIKeyProblem() const
{
    return m_key->problem();
}

void FirstRunSetup::setApiKeyInput(const QString& input)
{
    if (m_key->setInput(input))
        clearHighlight(SetupRequirement::openAIKey);
}

bool FirstRunSetup::canValidateOpenAIKey() const
{
    return m_key->canCheck();
}

void FirstRunSetup::validateOpenAIKey(bool advanceOnSuccess)
{
    if (!canValidateOpenAIKey()) {
        setHighlight(SetupRequirement::openAIKey);
        focusKeyField();
        return;
    }
    m_highlightedRequirement.reset();
    m_key->check(advanceOnSuccess);
    notify();
}

bool FirstRunSetup::isStoredKeyShown() const
{
    return m_key->isInputStored();
}

void FirstRunSetup::deleteStoredOpenAIKey()
{
    m_key->deleteKey();
}

void FirstRunSetup::openExternalURL(const QString& address)
{
    m_key->openLink(address);
}

std::optional<QString> FirstRunSetup::unopenedAddress() const
{
    return m_key->unopenedAddress();
}

// ---- the two confirmations ----

void FirstRunSetup::dismissCloudKeySkipConfirmation()
{
    m_showCloudKeySkipConfirmation = false;
    notify();
}

void FirstRunSetup::dismissLocalDownloadCancelConfirmation()
{
    m_showLocalDownloadCancelConfirmation = false;
    notify();
}

void FirstRunSetup::switchToLocalSetup()
{
    m_showCloudKeySkipConfirmation = false;
    if (!supportsLocalModels()) {
        notify();
        return;
    }
    m_selectedMode = SetupMode::local;
    m_parts.settings.setTranscriptionEngine(TranscriptionEngine::local);
    m_models->useSelected();
    m_models->forgetDownloadAsked();
    m_highlightedRequirement.reset();
    m_wantsLocalSetup = true;
    setStep(SetupStep::localModel);
}

void FirstRunSetup::stopSelectedModelDownload()
{
    m_showLocalDownloadCancelConfirmation = false;
    notify();
    m_models->cancelSelectedDownload([this] {
        m_highlightedRequirement.reset();
        notify();
    });
}

void FirstRunSetup::chooseAnotherModel()
{
    m_showLocalDownloadCancelConfirmation = false;
    notify();
    m_models->cancelSelectedDownload([this] {
        m_highlightedRequirement.reset();
        if (m_step == SetupStep::localDownload)
            goBack();
        notify();
    });
}

void FirstRunSetup::connectOpenAIInstead()
{
    m_showLocalDownloadCancelConfirmation = false;
    notify();
    m_models->cancelSelectedDownload([this] {
        m_parts.settings.setTranscriptionEngine(TranscriptionEngine::openai);
        m_highlightedRequirement.reset();
        m_wantsCloudSetup = true;
        setStep(SetupStep::cloudKey);
    });
}

void FirstRunSetup::abandon()
{
    if (m_completed)
        return;
    m_models->abandon();
}

QString FirstRunSetup::modelCompatibilityHelp(WhisperModel model) const
{
    // The machine is named as the settings name it.
    return ModelCompatibility::help(model, hardwareProfile(), m_parts.settings.interfaceLanguage());
}

} // namespace qrv

#include "moc_FirstRunSetup.cpp"
