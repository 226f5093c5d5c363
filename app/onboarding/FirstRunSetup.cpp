// SPDX-License-Identifier: MIT
#include "onboarding/FirstRunSetup.h"

#include "capture/LocalWhisperService.h"
#include "capture/ModelCompatibility.h"
#include "capture/WhisperModelStore.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/LocalizedText.h"
#include "core/Localizer.h"
#include "core/OpenAIKeyEntry.h"
#include "core/OpenAIKeyStorage.h"
#include "onboarding/SetupRecord.h"
#include "permissions/PermissionsService.h"
#include "processing/TranslationModelStore.h"

#include <QFutureWatcher>
#include <QPointer>

namespace qrv {

FirstRunSetup::FirstRunSetup(FirstRunSetupParts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)),
      m_keyEntry(new OpenAIKeyEntry(m_parts.keyStorage, OpenAIApi::kKeyCheckTimeout, this))
{
    // A rejected key stays in the field, selected, so that a typo is mended
    // rather than the whole key pasted again.
    m_keyEntry->setRejectedInput(OpenAIKeyEntry::RejectedInput::kept);
    connect(m_keyEntry, &OpenAIKeyEntry::changed, this, &FirstRunSetup::changed);
    connect(m_keyEntry, &OpenAIKeyEntry::focusWanted, this, [this](bool focus) {
        if (focus)
            focusKeyField();
    });
    connect(m_keyEntry, &OpenAIKeyEntry::checkFinished, this, &FirstRunSetup::handleKeyCheckFinished);
    // At launch the keyring may answer after the window appeared: the stored
    // key still fills a field the user has not touched.
    connect(&m_parts.keyStorage, &OpenAIKeyStorage::settled, this, [this] {
        if (m_keyEntry->input().isEmpty() && !m_keyEntry->isChecking())
            m_keyEntry->setInput(m_parts.keyStorage.keyProvider()());
    });
    // The pages show the download progress and the model states as they come.
    connect(&m_parts.whisperModels, &WhisperModelStore::modelStatesChanged, this, &FirstRunSetup::changed);
    connect(&m_parts.translationModels, &TranslationModelStore::modelStatesChanged, this, &FirstRunSetup::changed);
    connect(&m_parts.translationModels, &TranslationModelStore::downloadFailureChanged, this, &FirstRunSetup::changed);
    // A failed download says why on its page instead of silently offering
    // "Download" again.
    connect(&m_parts.whisperModels, &WhisperModelStore::downloadEnded, this,
            [this](const QString& name, WhisperModelStore::DownloadEnd end, const QString& error) {
                if (end == WhisperModelStore::DownloadEnd::failed)
                    m_failedWhisperDownload = FailedDownload{name, error, m_parts.whisperModels.lastDownloadFailure()};
                else if (m_failedWhisperDownload && m_failedWhisperDownload->model == name)
                    m_failedWhisperDownload.reset();
                notify();
            });
    connect(&m_parts.whisperModels, &WhisperModelStore::downloadStarted, this, [this](const QString& name) {
        if (m_failedWhisperDownload && m_failedWhisperDownload->model == name)
            m_failedWhisperDownload.reset();
        notify();
    });
    connect(&m_parts.keyStorage, &OpenAIKeyStorage::storedChanged, this, &FirstRunSetup::changed);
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
    m_unopenedAddress.reset();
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
        return m_parts.whisperModels.modelState(m_selectedWhisperModel.rawValue()).kind()
               == LocalWhisperModelState::Kind::installed;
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
    switch (m_step) {
    case SetupStep::offerCloud:
    case SetupStep::offerLocal:
        return text("setup.do_later");
    case SetupStep::finish:
        return text("setup.finish.button");
    default:
        return text("setup.next");
    }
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
    switch (m_step) {
    case SetupStep::license:
        setHighlight(SetupRequirement::licenseAgreement);
        break;
    case SetupStep::permissions:
        setHighlight(SetupRequirement::permissions);
        break;
    case SetupStep::mode:
        setHighlight(SetupRequirement::usageMode);
        break;
    case SetupStep::localDownload:
        setHighlight(SetupRequirement::localModelInstalled);
        break;
    case SetupStep::cloudKey:
        setHighlight(SetupRequirement::openAIKey);
        focusKeyField();
        break;
    default:
        break;
    }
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
    m_parts.whisperModels.refreshModelStates();
    m_parts.translationModels.refreshModelStates();
    // The key as last read from the keyring, at once: a read started now
    // could land after the user began typing and replace what they typed.
    m_keyEntry->setInput(m_parts.keyStorage.keyProvider()());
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
            m_parts.settings.setWhisperModel(m_selectedWhisperModel.rawValue());
            m_parts.whisperService.selectModel(m_selectedWhisperModel.rawValue());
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
    m_parts.settings.setWhisperModel(m_selectedWhisperModel.rawValue());
    m_parts.whisperService.selectModel(m_selectedWhisperModel.rawValue());
    goToNextStep();
}

std::optional<QString> FirstRunSetup::selectedModelDownloadFailure() const
{
    if (!m_failedWhisperDownload || m_failedWhisperDownload->model != m_selectedWhisperModel.rawValue())
        return std::nullopt;
    // Worded as the settings word it: the downloader's English reason is
    // kept for the tooltip and the log.
    // The line below it says what to do, so this one only says what
    // happened: a disk without room says how much is needed and free.
    const ModelDownloader::Failure& failure = m_failedWhisperDownload->failure;
    if (failure.kind == ModelDownloader::FailureKind::NoSpace)
        return notEnoughSpaceText(failure.neededBytes, failure.availableBytes, m_parts.settings.interfaceLanguage());
    return text("setup.local_download.failed");
}

QString FirstRunSetup::selectedModelDownloadFailureDetail() const
{
    if (!m_failedWhisperDownload || m_failedWhisperDownload->model != m_selectedWhisperModel.rawValue())
        return {};
    return m_failedWhisperDownload->detail;
}

std::optional<ModelDownloader::Failure> FirstRunSetup::selectedModelFailure() const
{
    if (!m_failedWhisperDownload || m_failedWhisperDownload->model != m_selectedWhisperModel.rawValue())
        return std::nullopt;
    return m_failedWhisperDownload->failure;
}

OpenAIKeyEntry::Problem FirstRunSetup::openAIKeyProblem() const
{
    return m_keyEntry->problem();
}

std::optional<QString> FirstRunSetup::translationDownloadFailure(LocalTranslationModel model) const
{
    const TranslationModelStore& service = m_parts.translationModels;
    if (service.failedModel() != model)
        return std::nullopt;
    // In the interface language; the downloader's English reason is the
    // tooltip's.
    if (service.downloadFailureMessage().isEmpty())
        return std::nullopt;
    const ModelDownloader::Failure& why = service.lastDownloadFailure();
    if (why.isNotOnServer())
        return text("setup.translation.not_on_server");
    if (why.kind == ModelDownloader::FailureKind::NoSpace)
        return notEnoughSpaceText(why.neededBytes, why.availableBytes, m_parts.settings.interfaceLanguage());
    return text("setup.translation.failed");
}

std::optional<QString> FirstRunSetup::translationDownloadWayOn(LocalTranslationModel model) const
{
    if (!translationDownloadFailure(model))
        return std::nullopt;
    // Trying again cannot bring a file the server does not have.
    return m_parts.translationModels.lastDownloadFailure().isNotOnServer()
               ? text("setup.translation.not_on_server_way_on")
               : text("setup.translation.failed_way_on");
}

void FirstRunSetup::selectWhisperModel(WhisperModel model)
{
    m_selectedWhisperModel = model;
    m_didStartSelectedModelDownload = false;
    m_parts.settings.setWhisperModel(model.rawValue());
    m_parts.whisperService.selectModel(model.rawValue());
    notify();
}

void FirstRunSetup::startSelectedModelDownload()
{
    if (!supportsLocalModels())
        return;
    const QString name = m_selectedWhisperModel.rawValue();
    m_parts.settings.setWhisperModel(name);
    m_parts.whisperService.selectModel(name);
    if (m_parts.whisperModels.modelState(name).kind() != LocalWhisperModelState::Kind::installed
        && !m_didStartSelectedModelDownload) {
        m_didStartSelectedModelDownload = true;
        // The store ignores the request while another model downloads.
        if (!m_parts.whisperModels.downloadingModelName()) {
            m_parts.whisperModels.download(name);
            if (m_parts.whisperModels.downloadingModelName() == name)
                m_startedWhisperDownload = name;
        }
    }
    notify();
}

void FirstRunSetup::restartSelectedModelDownload()
{
    m_didStartSelectedModelDownload = false;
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
    if (m_parts.translationModels.downloadingModel())
        return;
    m_parts.translationModels.download(model);
    m_startedTranslationDownload = true;
}

void FirstRunSetup::cancelTranslationModelDownload()
{
    if (m_parts.translationModels.downloadingModel())
        m_parts.translationModels.cancelDownload();
}

// ---- the OpenAI key ----

QString FirstRunSetup::apiKeyInput() const
{
    return m_keyEntry->input();
}

bool FirstRunSetup::isValidatingOpenAIKey() const
{
    return m_keyEntry->isChecking();
}

std::optional<QString> FirstRunSetup::openAIKeyValidationError() const
{
    const OpenAIKeyEntry::Problem problem = m_keyEntry->problem();
    if (problem == OpenAIKeyEntry::Problem::None)
        return std::nullopt;
    // Here a refused key stays in the field, selected, so the text asks to
    // mend or replace it rather than to paste it again.
    const InterfaceLanguage language = m_parts.settings.interfaceLanguage();
    if (problem == OpenAIKeyEntry::Problem::Invalid)
        return localizedString(QStringLiteral("setup.openai_key_invalid"), language);
    return m_keyEntry->message(language);
}

void FirstRunSetup::setApiKeyInput(const QString& input)
{
    if (input == m_keyEntry->input())
        return;
    m_keyEntry->setInput(input);
    clearHighlight(SetupRequirement::openAIKey);
}

bool FirstRunSetup::canValidateOpenAIKey() const
{
    return m_keyEntry->canSave();
}

void FirstRunSetup::validateOpenAIKey(bool advanceOnSuccess)
{
    if (!canValidateOpenAIKey()) {
        setHighlight(SetupRequirement::openAIKey);
        focusKeyField();
        return;
    }
    m_keyToAdvanceWith = advanceOnSuccess ? std::optional(m_keyEntry->input().trimmed()) : std::nullopt;
    m_highlightedRequirement.reset();
    m_keyEntry->save();
    notify();
}

void FirstRunSetup::handleKeyCheckFinished(OpenAIKeyValidationResult result)
{
    const std::optional<QString> advanceWith = std::exchange(m_keyToAdvanceWith, std::nullopt);
    if (result == OpenAIKeyValidationResult::valid && m_keyEntry->problem() == OpenAIKeyEntry::Problem::None) {
        // A check that ends after the user left the key page, or changed the
        // key meanwhile, must not move the setup on from somewhere else.
        if (advanceWith && m_step == SetupStep::cloudKey && m_keyEntry->input().trimmed() == *advanceWith)
            goToNextStep();
        return;
    }
    setHighlight(SetupRequirement::openAIKey);
    focusKeyField();
}

bool FirstRunSetup::isStoredKeyShown() const
{
    return m_keyEntry->isInputStored();
}

void FirstRunSetup::deleteStoredOpenAIKey()
{
    m_keyEntry->deleteKey();
}

void FirstRunSetup::openExternalURL(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return;
    const bool opened = m_parts.openUrl && m_parts.openUrl(url);
    const std::optional<QString> unopened = opened ? std::nullopt : std::optional(url.toString());
    if (unopened == m_unopenedAddress)
        return;
    m_unopenedAddress = unopened;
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
    m_parts.settings.setWhisperModel(m_selectedWhisperModel.rawValue());
    m_parts.whisperService.selectModel(m_selectedWhisperModel.rawValue());
    m_didStartSelectedModelDownload = false;
    m_highlightedRequirement.reset();
    m_wantsLocalSetup = true;
    setStep(SetupStep::localModel);
}

void FirstRunSetup::cancelSelectedModelDownload(std::function<void()> then)
{
    const QString name = m_selectedWhisperModel.rawValue();
    QPointer<FirstRunSetup> self(this);
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, self, then = std::move(then)] {
        watcher->deleteLater();
        if (self)
            then();
    });
    watcher->setFuture(m_parts.whisperModels.cancelDownload(name));
}

void FirstRunSetup::stopSelectedModelDownload()
{
    m_showLocalDownloadCancelConfirmation = false;
    notify();
    cancelSelectedModelDownload([this] {
        m_didStartSelectedModelDownload = false;
        m_highlightedRequirement.reset();
        notify();
    });
}

void FirstRunSetup::chooseAnotherModel()
{
    m_showLocalDownloadCancelConfirmation = false;
    notify();
    cancelSelectedModelDownload([this] {
        m_didStartSelectedModelDownload = false;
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
    cancelSelectedModelDownload([this] {
        m_didStartSelectedModelDownload = false;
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
    if (m_startedWhisperDownload && m_parts.whisperModels.downloadingModelName() == *m_startedWhisperDownload)
        m_parts.whisperModels.cancelDownload(*m_startedWhisperDownload);
    m_startedWhisperDownload.reset();
    if (m_startedTranslationDownload && m_parts.translationModels.downloadingModel())
        m_parts.translationModels.cancelDownload();
    m_startedTranslationDownload = false;
}

QString FirstRunSetup::modelCompatibilityHelp(WhisperModel model) const
{
    // The machine is named as the settings name it.
    return ModelCompatibility::help(model, hardwareProfile(), m_parts.settings.interfaceLanguage());
}

} // namespace qrv

#include "moc_FirstRunSetup.cpp"
