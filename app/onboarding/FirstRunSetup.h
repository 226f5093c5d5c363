// SPDX-License-Identifier: MIT
#pragma once

#include "capture/HardwareProfile.h"
#include "capture/WhisperModel.h"
#include "core/ModelDownloader.h"
#include "core/OpenAIApi.h"
#include "core/OpenAIKeyEntry.h"
#include "onboarding/SetupDownloads.h"
#include "onboarding/SetupKeyStep.h"
#include "onboarding/SetupStep.h"
#include "processing/LocalTranslationModel.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace qrv {

class AppSettings;
class Clock;
class TranslationModelStore;
class LocalWhisperService;
class OpenAIKeyStorage;
class PermissionsService;
class SetupPermissionsStep;
class WhisperModelStore;

// What the setup works on. None of it is owned; all of it outlives the setup.
struct FirstRunSetupParts {
    AppSettings& settings;
    PermissionsService& permissions;
    WhisperModelStore& whisperModels;
    LocalWhisperService& whisperService;
    TranslationModelStore& translationModels;
    OpenAIKeyStorage& keyStorage;
    Clock& clock;
    // The machine profile, read at each use.
    std::function<HardwareProfile()> hardwareProfile;
    // Opens an address in the default browser; false when nothing could
    // open it (no browser found).
    std::function<bool(const QUrl&)> openUrl;
    // Runs once when setup completes (the shell closes the window then).
    std::function<void()> onDone;
};

// The first-run setup without its widgets: the step the user is on, the
// choices made so far, what each step requires, what continuing from a step
// does, the OpenAI key check, the model downloads it asks for, and the
// completion that unblocks dictation. The window draws this state and calls
// these operations; `changed` tells it to redraw. This class keeps the steps:
// the state, the step flow, the marks and the confirmations. The work of the
// pages is in the parts it composes and answers for: SetupPermissionsStep
// (the permissions), SetupDownloads (the model downloads, their progress and
// their failure lines) and SetupKeyStep (the key: its entry, check and
// storing).
//
// One instance per setup window; nothing of its state is stored, so a new
// window starts again at the welcome page. Main thread only.
class FirstRunSetup final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirstRunSetup)

public:
    static inline const QString kSignupUrl = QStringLiteral("https://platform.openai.com/signup");
    static inline const QString kApiKeysUrl = QStringLiteral("https://platform.openai.com/api-keys");

    explicit FirstRunSetup(FirstRunSetupParts parts, QObject* parent = nullptr);
    ~FirstRunSetup() override;

    // The services the pages show.
    const FirstRunSetupParts& parts() const { return m_parts; }

    // --- State ---
    SetupStep step() const { return m_step; }
    std::optional<SetupMode> selectedMode() const { return m_selectedMode; }
    std::optional<SetupMode> initialSetupMode() const { return m_initialSetupMode; }
    bool wantsCloudSetup() const { return m_wantsCloudSetup; }
    bool wantsLocalSetup() const { return m_wantsLocalSetup; }
    WhisperModel selectedWhisperModel() const { return m_downloads->selected(); }
    bool didStartSelectedModelDownload() const { return m_downloads->downloadAsked(); }
    bool wantsLocalTranslation() const { return m_wantsLocalTranslation; }
    QString apiKeyInput() const { return m_key->input(); }
    bool isValidatingOpenAIKey() const { return m_key->isChecking(); }
    // The key check's problem in the interface language, if there is one.
    std::optional<QString> openAIKeyValidationError() const { return m_key->problemText(); }
    bool acceptedLicenseAgreement() const { return m_acceptedLicenseAgreement; }
    bool showCloudKeySkipConfirmation() const { return m_showCloudKeySkipConfirmation; }
    bool showLocalDownloadCancelConfirmation() const { return m_showLocalDownloadCancelConfirmation; }
    std::optional<SetupRequirement> highlightedRequirement() const { return m_highlightedRequirement; }
    bool isCompleted() const { return m_completed; }
    // Why the selected model's last download failed, in the interface
    // language (no space says how much is needed and free, the rest that it
    // could not be downloaded), until it is downloaded again or another model
    // is chosen.
    std::optional<QString> selectedModelDownloadFailure() const { return m_downloads->selectedFailureText(); }
    // The downloader's own English reason for that failure (for the tooltip
    // and the log); empty when there is none.
    QString selectedModelDownloadFailureDetail() const { return m_downloads->selectedFailureDetail(); }
    // That failure as the downloader gave it, for the selected model only.
    std::optional<ModelDownloader::Failure> selectedModelFailure() const { return m_downloads->selectedFailure(); }
    // What the user can do about that failure: download again or skip; for
    // a model the server does not have, download the model offered instead
    // (modelInsteadOfSelected), or skip.
    std::optional<QString> selectedModelDownloadWayOn() const { return m_downloads->selectedWayOn(); }
    // The model to offer when the server does not have the selected one: a
    // model below it in quality that suits this machine and that the server
    // was not found to lack, if there is one.
    std::optional<WhisperModel> modelInsteadOfSelected() const { return m_downloads->modelInsteadOfSelected(); }
    // Whether the server is being asked for a model to offer in place of the
    // selected one (the page shows that it is looking).
    bool isLookingForModelInstead() const { return m_downloads->isLookingForModelInsteadOfSelected(); }
    // What is wrong with the key in the field, as the key check found it.
    OpenAIKeyEntry::Problem openAIKeyProblem() const { return m_key->problem(); }
    // Why the last download of a translation model failed, likewise (a
    // model the server does not have says so); nothing for a model whose
    // download did not fail.
    std::optional<QString> translationDownloadFailure(LocalTranslationModel model) const
    {
        return m_downloads->translationFailureText(model);
    }
    // The downloader's English reason for the last failed translation
    // download (the tooltip's); empty when there is none.
    QString translationDownloadFailureDetail() const { return m_downloads->translationFailureDetail(); }
    // What the user can do about that failure: download again, or, for a
    // model the server does not have, go on without it.
    std::optional<QString> translationDownloadWayOn(LocalTranslationModel model) const
    {
        return m_downloads->translationWayOn(model);
    }

    bool supportsLocalModels() const;
    HardwareProfile hardwareProfile() const;

    // --- Step flow ---
    // The steps for the current choices, computed afresh at each call.
    QList<SetupStep> steps() const;
    // Whether the current step's requirement is met.
    bool canContinue() const;
    void goToNextStep();
    void goBack();
    bool canGoBack() const;
    // The footer's primary button: continues when the step's requirement is
    // met, else marks what is missing.
    void handlePrimaryAction();
    bool isPrimaryActionEnabled() const;
    QString primaryActionTitle() const;
    std::optional<QString> secondaryActionTitle() const;
    void performSecondaryAction();
    bool isCloudKeyStepOptional() const;
    void highlightUnmetRequirement();
    void clearHighlight(SetupRequirement requirement);

    // --- Showing the window ---
    // Stores the system's interface language when none is stored, refreshes
    // the permissions and the model states, fills the key field with the
    // stored key, unticks the agreement and picks the local mode where local
    // models run.
    void handleAppear();
    void applySystemInterfaceLanguageIfNeeded();

    // --- Continuing and completing ---
    void continueFromCurrentStep();
    void completeSetup();
    void recordLicenseAgreementAcceptance();
    void applyModeSelection();

    // --- Page actions ---
    void setAcceptedLicenseAgreement(bool accepted);
    void recheckPermissions();
    void selectMode(SetupMode mode);
    void acceptCloudOffer();
    void acceptLocalOffer();
    void selectWhisperModel(WhisperModel model);
    void startSelectedModelDownload();
    void restartSelectedModelDownload();
    // Chooses the model offered in place of a missing one and downloads it.
    void downloadModelInstead();
    void requestLocalDownloadCancel();
    void setWantsLocalTranslation(bool wants);
    void startTranslationModelDownload(LocalTranslationModel model) { m_downloads->downloadTranslationModel(model); }
    void cancelTranslationModelDownload() { m_downloads->cancelTranslationDownload(); }

    // --- The OpenAI key ---
    // The key field's "test, then store" flow, shared with the settings
    // window; the setup adds the highlight, the focus and moving on.
    // Every change the user makes in the key field goes through here.
    void setApiKeyInput(const QString& text);
    bool canValidateOpenAIKey() const { return m_key->canCheck(); }
    // Checks the typed key and stores it once accepted; with
    // `advanceOnSuccess` the setup then moves on, but only from the key page
    // and only while the field still holds the key that was checked.
    void validateOpenAIKey(bool advanceOnSuccess);
    // The field shows the key the keyring holds, and no error.
    bool isStoredKeyShown() const { return m_key->isInputStored(); }
    void deleteStoredOpenAIKey() { m_key->deleteKey(); }
    // Opens a web address; a string that is not one opens nothing. When no
    // browser opens it, the address is kept for the page to show as text to
    // copy, until a link opens or the step changes.
    void openExternalURL(const QString& address) { m_key->openLink(address); }
    std::optional<QString> unopenedAddress() const { return m_key->unopenedAddress(); }

    // --- The two confirmations ---
    void dismissCloudKeySkipConfirmation();
    void dismissLocalDownloadCancelConfirmation();
    // Stops the chosen model's download and stays on the page, which then
    // offers the download again.
    void stopSelectedModelDownload();
    void switchToLocalSetup();
    void chooseAnotherModel();
    void connectOpenAIInstead();

    // The window closes before setup completed: a model download the setup
    // started is cancelled, and its partial files removed.
    void abandon();

    // The help text of a model's compatibility mark on this machine.
    QString modelCompatibilityHelp(WhisperModel model) const;

signals:
    // Any state above changed; the window redraws.
    void changed();
    // The key field should take the keyboard focus.
    void focusKeyFieldRequested();

private:
    void notify();
    void setStep(SetupStep step);
    void setHighlight(std::optional<SetupRequirement> requirement);
    void focusKeyField();
    QString text(const char* key) const;

    FirstRunSetupParts m_parts;

    SetupStep m_step = SetupStep::welcome;
    std::optional<SetupMode> m_selectedMode;
    std::optional<SetupMode> m_initialSetupMode;
    bool m_wantsCloudSetup = false;
    bool m_wantsLocalSetup = false;
    bool m_wantsLocalTranslation = false;
    SetupKeyStep* m_key;
    SetupDownloads* m_downloads;
    SetupPermissionsStep* m_permissions;
    bool m_acceptedLicenseAgreement = false;
    bool m_showCloudKeySkipConfirmation = false;
    bool m_showLocalDownloadCancelConfirmation = false;
    std::optional<SetupRequirement> m_highlightedRequirement;
    bool m_completed = false;
};

} // namespace qrv
