// SPDX-License-Identifier: MIT
#include "onboarding/FirstRunSetup.h"

#include "capture/ModelCompatibility.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "onboarding/SetupPermissionsStep.h"
#include "onboarding/SetupRecord.h"
#include "threads/Clock.h"

namespace qrv {

FirstRunSetup::FirstRunSetup(FirstRunSetupParts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)),
      m_key(new SetupKeyStep(m_parts.keyStorage, m_parts.settings, m_parts.openUrl, this)),
      m_downloads(new SetupDownloads(
          m_parts.settings, m_parts.whisperService, m_parts.whisperModels, m_parts.translationModels,
          [this] { return hardwareProfile(); }, this)),
      m_permissions(new SetupPermissionsStep(m_parts.permissions, this))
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
    connect(m_downloads, &SetupDownloads::changed, this, &FirstRunSetup::changed);
    connect(&m_parts.settings, &AppSettings::interfaceLanguageChanged, this, &FirstRunSetup::changed);
    connect(m_permissions, &SetupPermissionsStep::changed, this, &FirstRunSetup::changed);
    // Granted by itself (the row's own microphone choice, the sound server,
    // the desktop's settings): the page's mark goes as "Check again" takes it.
    connect(m_permissions, &SetupPermissionsStep::granted, this,
            [this] { clearHighlight(SetupRequirement::permissions); });
}

FirstRunSetup::~FirstRunSetup()
{
    abandon();
}

void FirstRunSetup::notify()
{
    emit changed();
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
        m_downloads->askHubAgainAboutMissing();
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
        return m_permissions->isMet();
    case SetupStep::mode:
        return m_selectedMode && (*m_selectedMode == SetupMode::cloud || supportsLocalModels());
    case SetupStep::localDownload:
        return m_downloads->isSelectedInstalled();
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
    m_permissions->recheck();
    m_downloads->refreshModelStates();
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
            m_downloads->useSelected();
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
    m_permissions->recheck();
    if (m_permissions->isMet())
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
    m_downloads->useSelected();
    goToNextStep();
}

void FirstRunSetup::selectWhisperModel(WhisperModel model)
{
    m_downloads->choose(model);
    notify();
}

void FirstRunSetup::startSelectedModelDownload()
{
    if (!supportsLocalModels())
        return;
    m_downloads->downloadSelected();
    notify();
}

void FirstRunSetup::restartSelectedModelDownload()
{
    m_downloads->forgetDownloadAsked();
    startSelectedModelDownload();
}

void FirstRunSetup::downloadModelInstead()
{
    if (const auto instead = modelInsteadOfSelected()) {
        selectWhisperModel(*instead);
        startSelectedModelDownload();
    }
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

// ---- the OpenAI key ----

void FirstRunSetup::setApiKeyInput(const QString& input)
{
    if (m_key->setInput(input))
        clearHighlight(SetupRequirement::openAIKey);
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
    m_downloads->useSelected();
    m_downloads->forgetDownloadAsked();
    m_highlightedRequirement.reset();
    m_wantsLocalSetup = true;
    setStep(SetupStep::localModel);
}

void FirstRunSetup::stopSelectedModelDownload()
{
    m_showLocalDownloadCancelConfirmation = false;
    notify();
    m_downloads->cancelSelectedDownload([this] {
        m_highlightedRequirement.reset();
        notify();
    });
}

void FirstRunSetup::chooseAnotherModel()
{
    m_showLocalDownloadCancelConfirmation = false;
    notify();
    m_downloads->cancelSelectedDownload([this] {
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
    m_downloads->cancelSelectedDownload([this] {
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
    m_downloads->abandon();
}

QString FirstRunSetup::modelCompatibilityHelp(WhisperModel model) const
{
    // The machine is named as the settings name it.
    return ModelCompatibility::help(model, hardwareProfile(), m_parts.settings.interfaceLanguage());
}

} // namespace qrv

#include "moc_FirstRunSetup.cpp"
