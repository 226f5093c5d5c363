// SPDX-License-Identifier: MIT
// The first-run setup's logic over the app's own parts: the settings file of
// a fresh home, the Whisper model store against a local model hub, the
// translation models folder, the key storage over an in-memory keyring, and
// a local stand-in for the OpenAI key check.
#include "SetupFixture.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::test;
using S = SetupStep;

namespace {

using FirstRunSetupTest = SetupFixture;

// ---- step flow and requirements ----

TEST_F(FirstRunSetupTest, EachStepHoldsTheUserUntilItsRequirementIsMetAndMarksWhatIsMissing)
{
    FirstRunSetup& s = setup();
    EXPECT_FALSE(s.canGoBack()) << "the welcome page has no way back";
    s.goBack();
    EXPECT_EQ(s.step(), S::welcome);

    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::license);
    s.handlePrimaryAction();
    EXPECT_EQ(s.step(), S::license) << "an unticked agreement does not let the user on";
    EXPECT_EQ(s.highlightedRequirement(), SetupRequirement::licenseAgreement);
    s.setAcceptedLicenseAgreement(true);
    EXPECT_EQ(s.highlightedRequirement(), std::nullopt) << "ticking the box clears its mark";
    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::permissions);

    m_canInject = true;
    m_microphone = MicrophoneAuthorization::authorized;
    s.recheckPermissions();
    s.handlePrimaryAction();
    EXPECT_EQ(s.step(), S::permissions) << "one permission is still missing";
    EXPECT_EQ(s.highlightedRequirement(), SetupRequirement::permissions);
    s.recheckPermissions();
    EXPECT_EQ(s.highlightedRequirement(), SetupRequirement::permissions) << "the mark stays while one is missing";
    m_canObserve = true;
    s.recheckPermissions();
    EXPECT_EQ(s.highlightedRequirement(), std::nullopt);
    s.handlePrimaryAction();
    EXPECT_EQ(s.step(), S::mode);
    EXPECT_EQ(s.selectedMode(), SetupMode::local) << "a machine that runs local models starts on the local card";
}

// The permission service's own reading (the sound server's news, a request's
// polling) grants the last one: the page lets go of its mark as "Check
// again" would, with no press.
TEST_F(FirstRunSetupTest, APermissionGrantedByItselfClearsThePagesMark)
{
    FirstRunSetup& s = setup();
    s.handlePrimaryAction();
    s.setAcceptedLicenseAgreement(true);
    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::permissions);
    m_canInject = m_canObserve = true;
    m_microphone = MicrophoneAuthorization::defaultInputIsMonitor;
    m_permissions->refresh();
    s.handlePrimaryAction();
    ASSERT_EQ(s.highlightedRequirement(), SetupRequirement::permissions);
    m_microphone = MicrophoneAuthorization::authorized;
    m_permissions->refresh(); // not the page's recheck
    EXPECT_EQ(s.highlightedRequirement(), std::nullopt);
    EXPECT_TRUE(s.canContinue());
}

TEST_F(FirstRunSetupTest, AMachineWithoutLocalModelsStartsWithoutAModeAndCannotChooseLocal)
{
    m_profile = oldMachine();
    walkThroughMode(SetupMode::local);
    FirstRunSetup& s = setup();
    EXPECT_EQ(s.step(), S::mode);
    EXPECT_EQ(s.highlightedRequirement(), SetupRequirement::usageMode);

    s.selectMode(SetupMode::cloud);
    EXPECT_EQ(s.highlightedRequirement(), std::nullopt);
    s.handlePrimaryAction();
    EXPECT_EQ(s.step(), S::cloudKey);
    EXPECT_EQ(s.steps(), (QList<SetupStep>{S::welcome, S::license, S::permissions, S::mode, S::cloudKey, S::finish}));
    EXPECT_EQ(s.secondaryActionTitle(), std::nullopt) << "there is nothing to skip to";
    EXPECT_EQ(m_settings->transcriptionEngine(), TranscriptionEngine::openai);

    s.acceptLocalOffer();
    EXPECT_EQ(s.highlightedRequirement(), SetupRequirement::usageMode) << "the local offer cannot be taken here";
}

TEST_F(FirstRunSetupTest, TheFooterTitlesFollowTheStepAndTheKeyStepsOrigin)
{
    walkThroughMode(SetupMode::local);
    FirstRunSetup& s = setup();
    ASSERT_EQ(s.step(), S::localModel);
    EXPECT_EQ(s.primaryActionTitle(), text("setup.next"));
    s.goToNextStep();
    s.goToNextStep();
    ASSERT_EQ(s.step(), S::offerCloud);
    EXPECT_EQ(s.primaryActionTitle(), text("setup.do_later"));

    s.acceptCloudOffer();
    ASSERT_EQ(s.step(), S::cloudKey) << "the taken offer puts the key step before translation";
    EXPECT_TRUE(s.isCloudKeyStepOptional());
    EXPECT_EQ(s.secondaryActionTitle(), text("setup.do_later"));
    s.performSecondaryAction();
    EXPECT_EQ(s.step(), S::translation);
    EXPECT_FALSE(s.steps().contains(S::cloudKey)) << "putting the key off takes its step out of the list";
    s.goToNextStep();
    EXPECT_EQ(s.primaryActionTitle(), text("setup.finish.button"));
}

TEST_F(FirstRunSetupTest, SkippingTheKeyOnTheCloudPathAsksFirstAndCanSwitchToALocalModel)
{
    walkThroughMode(SetupMode::cloud);
    FirstRunSetup& s = setup();
    ASSERT_EQ(s.step(), S::cloudKey);
    EXPECT_EQ(s.secondaryActionTitle(), text("setup.skip_step"));
    s.performSecondaryAction();
    EXPECT_TRUE(s.showCloudKeySkipConfirmation());
    EXPECT_EQ(s.step(), S::cloudKey);

    s.switchToLocalSetup();
    EXPECT_FALSE(s.showCloudKeySkipConfirmation());
    EXPECT_EQ(s.step(), S::localModel);
    EXPECT_EQ(m_settings->transcriptionEngine(), TranscriptionEngine::local);
    EXPECT_EQ(s.steps(), (QList<SetupStep>{S::welcome, S::license, S::permissions, S::mode, S::cloudKey, S::offerLocal,
                                           S::localModel, S::localDownload, S::translation, S::finish}));
}

TEST_F(FirstRunSetupTest, ASecondModeChoiceReplacesTheFirstCompletely)
{
    walkThroughMode(SetupMode::cloud);
    FirstRunSetup& s = setup();
    EXPECT_TRUE(s.wantsCloudSetup());
    s.goBack();
    ASSERT_EQ(s.step(), S::mode);
    s.selectMode(SetupMode::local);
    s.handlePrimaryAction();
    EXPECT_EQ(s.step(), S::localModel);
    EXPECT_FALSE(s.wantsCloudSetup());
    EXPECT_TRUE(s.wantsLocalSetup());
    EXPECT_EQ(m_settings->transcriptionEngine(), TranscriptionEngine::local);
    EXPECT_EQ(m_settings->whisperModel(), WhisperModel(WhisperModel::medium).rawValue());
    EXPECT_EQ(m_whisper->modelName(), WhisperModel(WhisperModel::medium).rawValue());
}

// ---- completion ----

TEST_F(FirstRunSetupTest, CompletingWritesEveryMarkOnceAndKeepsTheFirstAcceptanceTime)
{
    EXPECT_FALSE(SetupRecord::isSetupCompleted());
    walkThroughMode(SetupMode::cloud);
    FirstRunSetup& s = setup();
    const QString firstAcceptance = stored(SetupRecord::kLicenseAcceptedAtKey).toString();
    EXPECT_EQ(firstAcceptance, m_clock.now().toString(Qt::ISODateWithMs)) << "leaving the agreement records it";
    EXPECT_EQ(stored(SetupRecord::kLicenseAcceptedVersionKey).toInt(), 1);
    EXPECT_FALSE(SetupRecord::isSetupCompleted()) << "the agreement alone does not finish setup";

    m_clock.advance(std::chrono::hours(1));
    s.completeSetup();
    s.completeSetup();
    EXPECT_EQ(m_doneCalls, 1);
    EXPECT_TRUE(SetupRecord::isSetupCompleted());
    EXPECT_EQ(stored(SetupRecord::kSetupCompletedVersionKey).toInt(), 1);
    EXPECT_TRUE(m_settings->hasSeenPermissionsOnboarding());
    EXPECT_EQ(stored(SetupRecord::kLicenseAcceptedAtKey).toString(), firstAcceptance);

    // A later run of the setup, with the box left unticked, writes no agreement.
    AppPaths::openSettings()->remove(SetupRecord::kLicenseAcceptedVersionKey);
    m_setup.reset();
    setup().completeSetup();
    EXPECT_FALSE(AppPaths::openSettings()->contains(SetupRecord::kLicenseAcceptedVersionKey));
    EXPECT_EQ(m_doneCalls, 2);
}

TEST_F(FirstRunSetupTest, TheSystemLanguageIsStoredOnlyWhenNoneIsStored)
{
    qputenv("LANGUAGE", "uk_UA:ru");
    setup();
    EXPECT_EQ(stored(QStringLiteral("interfaceLanguage")).toString(), QStringLiteral("uk"));
    EXPECT_EQ(m_settings->interfaceLanguage(), InterfaceLanguage::ukrainian);

    m_setup.reset();
    m_settings->setInterfaceLanguage(InterfaceLanguage::english);
    setup();
    EXPECT_EQ(m_settings->interfaceLanguage(), InterfaceLanguage::english) << "a stored choice is never overridden";
    qunsetenv("LANGUAGE");
}

struct TranslationCase {
    const char* name;
    bool before;
    bool wants;
    bool modelInstalled;
    bool translate;
    bool localOnly;
};

TEST_F(FirstRunSetupTest, LeavingTranslationWritesBothSwitchesAsChosenWithOrWithoutAModel)
{
    const TranslationCase cases[] = {
        {"the switch left off turns off what was on before", true, false, false, false, false},
        {"the switch on with a model installed turns on both", false, true, true, true, true},
        {"the switch on before any model is there still keeps translation on this computer", false, true, false, true,
         true},
    };
    for (const TranslationCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(TranslationModelStore::modelsDirectory()).removeRecursively();
        m_translation->refreshModelStates();
        if (c.modelInstalled)
            installTranslationModel(LocalTranslationModel::opusMtUkEn);
        m_settings->setTranslateToEnglish(c.before);
        m_settings->setAlwaysUseLocalTranslation(c.before);
        m_setup.reset();
        walkThroughMode(SetupMode::local);
        FirstRunSetup& s = setup();
        s.goToNextStep();
        s.goToNextStep();
        s.handlePrimaryAction(); // the cloud offer, declined
        ASSERT_EQ(s.step(), S::translation);
        s.setWantsLocalTranslation(c.wants);
        s.handlePrimaryAction();
        ASSERT_EQ(s.step(), S::finish);
        s.completeSetup();
        EXPECT_EQ(m_settings->translateToEnglish(), c.translate);
        EXPECT_EQ(m_settings->alwaysUseLocalTranslation(), c.localOnly);
        EXPECT_EQ(stored(QStringLiteral("alwaysUseLocalTranslation")).toBool(), c.localOnly);
    }
}

// ---- the OpenAI key ----

TEST_F(FirstRunSetupTest, AnAcceptedKeyIsStoredTrimmedAndMovesTheSetupOn)
{
    m_profile = oldMachine();
    walkThroughMode(SetupMode::cloud);
    FirstRunSetup& s = setup();
    ASSERT_EQ(s.step(), S::cloudKey);
    EXPECT_FALSE(s.canContinue());
    s.handlePrimaryAction();
    EXPECT_EQ(s.highlightedRequirement(), SetupRequirement::openAIKey) << "an empty field never reaches the network";
    EXPECT_TRUE(m_checkedKeys.empty());

    s.setApiKeyInput(QStringLiteral("  sk-good\n"));
    EXPECT_EQ(s.highlightedRequirement(), std::nullopt);
    s.handlePrimaryAction();
    EXPECT_TRUE(s.isValidatingOpenAIKey());
    EXPECT_FALSE(s.isPrimaryActionEnabled());
    ASSERT_TRUE(waitUntil([&s] { return s.step() == S::finish; }));
    EXPECT_EQ(m_checkedKeys, std::vector<QString>{QStringLiteral("Bearer sk-good")});
    EXPECT_EQ(storedKey(), QStringLiteral("sk-good"));
    EXPECT_EQ(s.apiKeyInput(), QStringLiteral("sk-good"));
    EXPECT_TRUE(s.isStoredKeyShown());
}

struct RejectedKeyCase {
    const char* name;
    QString storedBefore;
    QString typed;
    QString storedAfter;
};

TEST_F(FirstRunSetupTest, ARejectedKeyRemovesTheStoredKeyOnlyWhenItIsThatKey)
{
    const RejectedKeyCase cases[] = {
        {"trying a wrong key keeps the working key that is stored", QStringLiteral("sk-good"), QStringLiteral("sk-bad"),
         QStringLiteral("sk-good")},
        {"the stored key itself, rejected, is removed", QStringLiteral("sk-revoked"), QStringLiteral(" sk-revoked "),
         QString()},
        {"with no key stored nothing is stored", QString(), QStringLiteral("sk-bad"), QString()},
    };
    m_profile = oldMachine();
    for (const RejectedKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        storeKey(c.storedBefore);
        m_setup.reset();
        walkThroughMode(SetupMode::cloud);
        FirstRunSetup& s = setup();
        s.setApiKeyInput(c.typed);
        s.handlePrimaryAction();
        ASSERT_TRUE(waitUntil([&s] { return !s.isValidatingOpenAIKey(); }));
        ASSERT_TRUE(waitUntil([this] { return m_keyring.calls > 0; }));
        QCoreApplication::processEvents();
        bool settled = false;
        m_keys->refresh([&settled] { settled = true; });
        ASSERT_TRUE(waitUntil([&settled] { return settled; }));
        EXPECT_EQ(s.step(), S::cloudKey);
        EXPECT_EQ(storedKey(), c.storedAfter);
        EXPECT_EQ(s.apiKeyInput(), c.typed) << "the rejected key stays to be mended";
        EXPECT_EQ(s.openAIKeyValidationError(), text("setup.openai_key_invalid"));
        EXPECT_EQ(s.highlightedRequirement(), SetupRequirement::openAIKey);
        s.setApiKeyInput(QStringLiteral("s"));
        EXPECT_EQ(s.openAIKeyValidationError(), std::nullopt) << "the user's first keystroke clears the error";
    }
}

TEST_F(FirstRunSetupTest, ACheckWithoutVerdictKeepsTheFieldAndTheStoredKey)
{
    m_profile = oldMachine();
    storeKey(QStringLiteral("sk-good"));
    walkThroughMode(SetupMode::cloud);
    FirstRunSetup& s = setup();
    EXPECT_EQ(s.apiKeyInput(), QStringLiteral("sk-good")) << "the stored key fills the field";
    EXPECT_TRUE(s.isStoredKeyShown());
    s.setApiKeyInput(QStringLiteral("sk-down"));
    EXPECT_FALSE(s.isStoredKeyShown());
    s.handlePrimaryAction();
    ASSERT_TRUE(waitUntil([&s] { return !s.isValidatingOpenAIKey(); }));
    EXPECT_EQ(s.openAIKeyValidationError(), text("openai_key_check_server_error"));
    EXPECT_EQ(s.apiKeyInput(), QStringLiteral("sk-down"));
    EXPECT_EQ(storedKey(), QStringLiteral("sk-good"));
    EXPECT_EQ(s.step(), S::cloudKey);
}

// The setup's key page tells a 429 by OpenAI's code (too many requests, or
// the quota; the message stays, so without a countdown) and a proxy's page
// as such, in the interface language.
TEST_F(FirstRunSetupTest, ACheckRefusedForTooManyRequestsTheQuotaOrByAProxySaysWhich)
{
    const struct {
        const char* key;
        InterfaceLanguage language;
        const char* expected;
    } rows[] = {
        {"sk-busy", InterfaceLanguage::russian,
         "Не удалось проверить ключ: слишком много запросов к OpenAI. Попробуйте ещё раз чуть позже."},
        {"sk-spent", InterfaceLanguage::ukrainian,
         "Не вдалося перевірити ключ: OpenAI відхилив запит\u00a0— вичерпано ліміт використання вашого облікового "
         "запису. Спробуйте пізніше або перевірте тариф і оплату в OpenAI."},
        {"sk-proxied", InterfaceLanguage::english,
         "Could not check the key: a proxy or another network device answered in OpenAI\u2019s place. Check your "
         "network or proxy. Page title: \u201c502 Bad Gateway\u201d"},
    };
    m_profile = oldMachine();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        m_setup.reset();
        m_settings->setInterfaceLanguage(row.language);
        walkThroughMode(SetupMode::cloud);
        FirstRunSetup& s = setup();
        s.setApiKeyInput(QString::fromLatin1(row.key));
        s.handlePrimaryAction();
        ASSERT_TRUE(waitUntil([&s] { return !s.isValidatingOpenAIKey(); }));
        EXPECT_EQ(s.openAIKeyValidationError(), QString::fromUtf8(row.expected));
        EXPECT_EQ(s.apiKeyInput(), QString::fromLatin1(row.key));
        EXPECT_EQ(storedKey(), QString());
        EXPECT_EQ(s.step(), S::cloudKey);
    }
}

TEST_F(FirstRunSetupTest, AKeyTheKeyringDidNotKeepIsReportedAndStaysInTheField)
{
    m_profile = oldMachine();
    walkThroughMode(SetupMode::cloud);
    FirstRunSetup& s = setup();
    m_keyring.failWrites = true;
    s.setApiKeyInput(QStringLiteral("sk-good"));
    s.handlePrimaryAction();
    ASSERT_TRUE(waitUntil([&s] { return s.openAIKeyValidationError().has_value(); }));
    EXPECT_EQ(s.openAIKeyValidationError(), text("openai_key_store_failed"));
    EXPECT_EQ(s.apiKeyInput(), QStringLiteral("sk-good")) << "the key can be saved again";
    EXPECT_EQ(s.highlightedRequirement(), SetupRequirement::openAIKey);
    EXPECT_EQ(s.step(), S::cloudKey);
}

TEST_F(FirstRunSetupTest, ALateKeyCheckMovesTheSetupOnlyFromTheKeyStepWithTheSameInput)
{
    m_profile = oldMachine();
    walkThroughMode(SetupMode::cloud);
    FirstRunSetup& s = setup();
    s.setApiKeyInput(QStringLiteral("sk-slow"));
    s.handlePrimaryAction();
    ASSERT_TRUE(s.isValidatingOpenAIKey());
    s.goBack();
    ASSERT_EQ(s.step(), S::mode);
    m_slowCheck.open();
    ASSERT_TRUE(waitUntil([this] { return storedKey() == QStringLiteral("sk-slow"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(s.step(), S::mode) << "the accepted key is kept, but the user stays where they went";

    // The user typed another key while the first was checked.
    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::cloudKey);
    m_checkedKeys.clear();
    s.setApiKeyInput(QStringLiteral("sk-other"));
    s.handlePrimaryAction();
    ASSERT_TRUE(s.isValidatingOpenAIKey());
    s.setApiKeyInput(QStringLiteral("sk-typed-meanwhile"));
    ASSERT_TRUE(waitUntil([&s] { return !s.isValidatingOpenAIKey(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(s.step(), S::cloudKey) << "the field no longer holds the key that was accepted";
    EXPECT_EQ(s.apiKeyInput(), QStringLiteral("sk-typed-meanwhile")) << "what the user typed stays";
}

TEST_F(FirstRunSetupTest, DeletingTheStoredKeyEmptiesTheFieldAndTheKeyring)
{
    m_profile = oldMachine();
    storeKey(QStringLiteral("sk-good"));
    walkThroughMode(SetupMode::cloud);
    FirstRunSetup& s = setup();
    int focusRequests = 0;
    QObject::connect(&s, &FirstRunSetup::focusKeyFieldRequested, [&focusRequests] { ++focusRequests; });
    s.deleteStoredOpenAIKey();
    ASSERT_TRUE(waitUntil([this] { return !m_keys->isStored(); }));
    EXPECT_EQ(s.apiKeyInput(), QString());
    EXPECT_FALSE(s.isStoredKeyShown());
    EXPECT_EQ(focusRequests, 1);

    s.openExternalURL(FirstRunSetup::kSignupUrl);
    s.openExternalURL(QStringLiteral("not a web address"));
    EXPECT_EQ(m_opened, QList<QUrl>{QUrl(FirstRunSetup::kSignupUrl)});
    EXPECT_EQ(s.unopenedAddress(), std::nullopt);
}

TEST_F(FirstRunSetupTest, ALinkNoBrowserOpensLeavesItsAddressToCopyUntilALinkOpensOrTheStepChanges)
{
    m_profile = oldMachine();
    walkThroughMode(SetupMode::cloud);
    FirstRunSetup& s = setup();
    m_browserFound = false;
    s.openExternalURL(FirstRunSetup::kApiKeysUrl);
    EXPECT_EQ(s.unopenedAddress(), QUrl(FirstRunSetup::kApiKeysUrl).toString());
    s.openExternalURL(FirstRunSetup::kSignupUrl);
    EXPECT_EQ(s.unopenedAddress(), QUrl(FirstRunSetup::kSignupUrl).toString()) << "the last link tried is shown";
    m_browserFound = true;
    s.openExternalURL(FirstRunSetup::kApiKeysUrl);
    EXPECT_EQ(s.unopenedAddress(), std::nullopt) << "a link that opened needs no copy";
    m_browserFound = false;
    s.openExternalURL(FirstRunSetup::kApiKeysUrl);
    s.goBack();
    EXPECT_EQ(s.unopenedAddress(), std::nullopt) << "another page does not show it";
}

// ---- local models ----

TEST_F(FirstRunSetupTest, ContinuingFromTheModelPageDownloadsOnlyWhatIsMissing)
{
    installByHand(kTiny, QStringLiteral("ggml-tiny.bin"), QByteArray::fromStdString(modelBytes()));
    walkThroughMode(SetupMode::local);
    FirstRunSetup& s = setup();
    s.selectWhisperModel(WhisperModel::tiny);
    EXPECT_EQ(m_settings->whisperModel(), kTiny);
    s.handlePrimaryAction();
    EXPECT_EQ(s.step(), S::localDownload);
    EXPECT_EQ(m_models->downloadingModelName(), std::nullopt) << "an installed model is not downloaded again";
    EXPECT_TRUE(s.canContinue());

    s.goBack();
    s.selectWhisperModel(WhisperModel::base);
    EXPECT_FALSE(s.didStartSelectedModelDownload()) << "a new choice asks for its own download";
    s.handlePrimaryAction();
    EXPECT_EQ(m_models->downloadingModelName(), kBase);
    s.handlePrimaryAction();
    EXPECT_EQ(s.highlightedRequirement(), SetupRequirement::localModelInstalled);
    ASSERT_TRUE(
        waitUntil([this] { return m_models->modelState(kBase).kind() == LocalWhisperModelState::Kind::installed; }));
    s.handlePrimaryAction();
    EXPECT_EQ(s.step(), S::offerCloud);
}

TEST_F(FirstRunSetupTest, ChoosingAnotherModelAfterTheDownloadFinishedKeepsTheModel)
{
    m_slow = true;
    walkThroughMode(SetupMode::local);
    FirstRunSetup& s = setup();
    s.selectWhisperModel(WhisperModel::tiny);
    s.handlePrimaryAction();
    ASSERT_EQ(m_models->downloadingModelName(), kTiny);
    s.requestLocalDownloadCancel();
    EXPECT_TRUE(s.showLocalDownloadCancelConfirmation());
    // The download ends while the question is on screen.
    releaseHub();
    ASSERT_TRUE(
        waitUntil([this] { return m_models->modelState(kTiny).kind() == LocalWhisperModelState::Kind::installed; }));
    s.chooseAnotherModel();
    ASSERT_TRUE(waitUntil([&s] { return s.step() == S::localModel; }));
    m_models->refreshModelStates();
    EXPECT_EQ(m_models->modelState(kTiny).kind(), LocalWhisperModelState::Kind::installed);
}

TEST_F(FirstRunSetupTest, ConnectingOpenAIInsteadCancelsTheRunningDownloadWithoutLeftovers)
{
    m_slow = true;
    walkThroughMode(SetupMode::local);
    FirstRunSetup& s = setup();
    s.selectWhisperModel(WhisperModel::tiny);
    s.handlePrimaryAction();
    ASSERT_TRUE(waitUntil([this] { return !partialFiles().isEmpty(); }));
    s.connectOpenAIInstead();
    ASSERT_TRUE(waitUntil([&s] { return s.step() == S::cloudKey; }));
    EXPECT_EQ(m_models->downloadingModelName(), std::nullopt);
    EXPECT_EQ(m_models->modelState(kTiny).kind(), LocalWhisperModelState::Kind::notDownloaded);
    EXPECT_EQ(partialFiles(), QStringList());
    EXPECT_EQ(m_settings->transcriptionEngine(), TranscriptionEngine::openai);
    EXPECT_TRUE(s.isCloudKeyStepOptional());
}

TEST_F(FirstRunSetupTest, ClosingTheSetupMidDownloadCancelsItAndLeavesNoPartialFile)
{
    m_slow = true;
    walkThroughMode(SetupMode::local);
    FirstRunSetup& s = setup();
    s.selectWhisperModel(WhisperModel::tiny);
    s.handlePrimaryAction();
    ASSERT_TRUE(waitUntil([this] { return !partialFiles().isEmpty(); }));
    m_setup.reset();
    ASSERT_TRUE(waitUntil([this] { return !m_models->downloadingModelName(); }));
    EXPECT_EQ(partialFiles(), QStringList());
    EXPECT_EQ(m_models->modelState(kTiny).kind(), LocalWhisperModelState::Kind::notDownloaded);
}

// A download that failed says why on its page, in the interface language,
// until the model is downloaded again or another one is chosen, and says to
// try again; a translation model the hub does not have says so, and does not
// ask to try again.
TEST_F(FirstRunSetupTest, AFailedDownloadSaysWhyUntilTheNextTry)
{
    walkThroughMode(SetupMode::local);
    FirstRunSetup& s = setup();
    m_settings->setInterfaceLanguage(InterfaceLanguage::ukrainian);
    // The hub answers with a page in place of the model: the file it
    // delivers is refused.
    serveInstead("<html><body>Maintenance</body></html>");
    s.selectWhisperModel(WhisperModel::tiny);
    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::localDownload);
    ASSERT_TRUE(waitUntil([&s] { return s.selectedModelDownloadFailure().has_value(); }, std::chrono::seconds(60)));
    // Said in the interface language, without a "try again" of its own (the
    // line under it says what to do); the downloader's English reason is kept
    // for the tooltip.
    EXPECT_EQ(*s.selectedModelDownloadFailure(), QStringLiteral("Не вдалося завантажити модель."));
    EXPECT_FALSE(s.selectedModelDownloadFailureDetail().isEmpty());
    EXPECT_EQ(s.selectedModelDownloadWayOn(), text("setup.local_download.failed_way_on"));
    EXPECT_EQ(s.modelInsteadOfSelected(), std::nullopt) << "the hub has the model: nothing is offered instead";
    EXPECT_FALSE(s.canContinue()) << "the page still waits for a model or a skip";

    s.goBack();
    s.selectWhisperModel(WhisperModel::base);
    EXPECT_EQ(s.selectedModelDownloadFailure(), std::nullopt) << "another model has no failure of its own";
    s.selectWhisperModel(WhisperModel::tiny);
    EXPECT_TRUE(s.selectedModelDownloadFailure().has_value());
    serveTheModel();
    s.handlePrimaryAction();
    EXPECT_EQ(s.selectedModelDownloadFailure(), std::nullopt) << "a new try clears the old reason";
    ASSERT_TRUE(
        waitUntil([this] { return m_models->modelState(kTiny).kind() == LocalWhisperModelState::Kind::installed; },
                  std::chrono::seconds(60)));

    EXPECT_EQ(s.translationDownloadFailure(LocalTranslationModel::opusMtRuEn), std::nullopt);
    s.startTranslationModelDownload(LocalTranslationModel::opusMtRuEn);
    ASSERT_TRUE(waitUntil([&s] { return s.translationDownloadFailure(LocalTranslationModel::opusMtRuEn).has_value(); },
                          std::chrono::seconds(60)));
    EXPECT_EQ(m_translation->lastDownloadFailure().httpStatus, 404);
    EXPECT_EQ(*s.translationDownloadFailure(LocalTranslationModel::opusMtRuEn),
              QStringLiteral("Цієї моделі перекладу немає на сервері моделей."));
    EXPECT_EQ(s.translationDownloadWayOn(LocalTranslationModel::opusMtRuEn),
              QStringLiteral("Продовжуйте без неї: цю модель можна буде завантажити пізніше в налаштуваннях, коли "
                             "вона з’явиться на сервері."));
    EXPECT_EQ(s.translationDownloadFailure(LocalTranslationModel::opusMtUkEn), std::nullopt);
    EXPECT_EQ(s.translationDownloadWayOn(LocalTranslationModel::opusMtUkEn), std::nullopt);
    m_settings->setInterfaceLanguage(InterfaceLanguage::english);
    EXPECT_EQ(*s.translationDownloadFailure(LocalTranslationModel::opusMtRuEn),
              QStringLiteral("This translation model is not available on the model server."));
    m_settings->setInterfaceLanguage(InterfaceLanguage::russian);
    EXPECT_EQ(*s.translationDownloadFailure(LocalTranslationModel::opusMtRuEn),
              QStringLiteral("Этой модели перевода нет на сервере моделей."));
}

// The hub lacks the recommended model (medium): it is said to be missing
// from the server, in the interface language, with no "try again".
TEST_F(FirstRunSetupTest, AModelTheServerLacksIsSaidSoInTheInterfaceLanguage)
{
    walkThroughMode(SetupMode::local);
    FirstRunSetup& s = setup();
    ASSERT_EQ(s.selectedWhisperModel(), WhisperModel::medium) << "the model the page recommends";
    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::localDownload);
    ASSERT_TRUE(waitUntil([&s] { return s.selectedModelDownloadFailure().has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(s.selectedModelFailure()->isNotOnServer());
    const std::pair<InterfaceLanguage, const char*> missing[] = {
        {InterfaceLanguage::english, "This model is not available on the model server."},
        {InterfaceLanguage::russian, "Этой модели нет на сервере моделей."},
        {InterfaceLanguage::ukrainian, "Цієї моделі немає на сервері моделей."},
    };
    for (const auto& [language, expected] : missing) {
        m_settings->setInterfaceLanguage(language);
        EXPECT_EQ(*s.selectedModelDownloadFailure(), QString::fromUtf8(expected)) << rawValue(language).toStdString();
    }
    EXPECT_TRUE(s.selectedModelDownloadFailureDetail().contains(QStringLiteral("404")))
        << s.selectedModelDownloadFailureDetail().toStdString();
    ASSERT_TRUE(waitUntil([&s] { return !s.isLookingForModelInstead(); }, std::chrono::seconds(60)));
    ASSERT_EQ(s.modelInsteadOfSelected(), WhisperModel::base);
    EXPECT_EQ(s.selectedModelDownloadWayOn(),
              QStringLiteral("Завантажте замість неї Whisper Base або натисніть «Пропустити», щоб продовжити й "
                             "завантажити модель пізніше в налаштуваннях."));
}

// Before a model is offered in place of a missing one, the server is asked
// (a HEAD of the file a download would fetch) for each model of the offer
// order in turn, until one is not said to be missing: only then is it
// offered, and one click downloads it. A question that brings no answer (a
// server error) does not rule a model out: it is offered, and its download
// says what happens.
struct OfferRow {
    const char* name;
    ChipTier tier;
    std::optional<std::pair<std::string, int>> answer; // a status the hub gives for one file
    QStringList questions;
    WhisperModel offered;
};

void PrintTo(const OfferRow& row, std::ostream* out)
{
    *out << row.name;
}

class ModelOfferedInsteadTest : public SetupFixture, public ::testing::WithParamInterface<OfferRow> {};

TEST_P(ModelOfferedInsteadTest, OnlyAModelTheServerHasIsOfferedAndOneClickDownloadsIt)
{
    const OfferRow& row = GetParam();
    m_profile = x86v3Machine(QStringLiteral("AMD Ryzen 7 5800X"), 8);
    m_profile.chipTier = row.tier;
    if (row.answer)
        answerWith(row.answer->first, row.answer->second);
    walkThroughMode(SetupMode::local);
    FirstRunSetup& s = setup();
    ASSERT_EQ(s.selectedWhisperModel(), WhisperModel::medium);
    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::localDownload);
    ASSERT_TRUE(waitUntil([&s] { return s.selectedModelDownloadFailure().has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(waitUntil([&s] { return !s.isLookingForModelInstead(); }, std::chrono::seconds(60)));
    EXPECT_EQ(questions(), row.questions) << questions().join(u',').toStdString();
    ASSERT_EQ(s.modelInsteadOfSelected(), row.offered);
    EXPECT_EQ(s.selectedModelDownloadWayOn(),
              text("setup.local_download.not_on_server_way_on").arg(row.offered.displayName()));
    // The models asked about are marked missing, all but the one offered.
    for (const WhisperModel model : WhisperModel::allCases()) {
        if (row.questions.contains(model.ggmlFileName())) {
            EXPECT_EQ(m_models->isMissingOnHub(model.rawValue()), model != row.offered)
                << model.rawValue().toStdString();
        }
    }

    s.downloadModelInstead(); // one click
    EXPECT_EQ(s.selectedWhisperModel(), row.offered);
    EXPECT_EQ(m_settings->whisperModel(), row.offered.rawValue());
    if (row.offered == WhisperModel::base) {
        ASSERT_TRUE(
            waitUntil([this] { return m_models->modelState(kBase).kind() == LocalWhisperModelState::Kind::installed; },
                      std::chrono::seconds(60)));
        EXPECT_EQ(s.step(), S::localDownload) << "the page shows the model it got";
        EXPECT_EQ(s.selectedModelDownloadFailure(), std::nullopt);
        EXPECT_TRUE(s.canContinue());
    } else {
        // The server's error comes with the download: the model could not be
        // downloaded, and trying again may help; it is not marked missing.
        ASSERT_TRUE(waitUntil([&s] { return s.selectedModelDownloadFailure().has_value(); }, std::chrono::seconds(60)));
        EXPECT_EQ(*s.selectedModelDownloadFailure(), text("model.download.failed.speech"));
        EXPECT_EQ(s.selectedModelDownloadWayOn(), text("setup.local_download.failed_way_on"));
        EXPECT_FALSE(m_models->isMissingOnHub(row.offered.rawValue()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Offers, ModelOfferedInsteadTest,
    ::testing::Values(OfferRow{"OnAMachineThatRunsTurboWellTurboSmallAndBaseAreAskedAboutAndBaseIsOffered",
                               ChipTier::max,
                               std::nullopt,
                               {QStringLiteral("ggml-large-v3-turbo-q5_0.bin"), QStringLiteral("ggml-small.bin"),
                                QStringLiteral("ggml-base.bin")},
                               WhisperModel::base},
                      OfferRow{"OnAMachineThatRunsSmallWellSmallAndBaseAreAskedAboutAndBaseIsOffered",
                               ChipTier::pro,
                               std::nullopt,
                               {QStringLiteral("ggml-small.bin"), QStringLiteral("ggml-base.bin")},
                               WhisperModel::base},
                      OfferRow{"AServerErrorAnsweringTheQuestionForTurboStillOffersTurbo",
                               ChipTier::max,
                               std::pair<std::string, int>("ggml-large-v3-turbo-q5_0.bin", 500),
                               {QStringLiteral("ggml-large-v3-turbo-q5_0.bin")},
                               WhisperModel::turbo}),
    [](const auto& info) { return std::string(info.param.name); });

// A proxy that asks for a password is named on the page in the interface
// language, and the way on says to press Download once that is fixed rather
// than to try again: asking again brings the same answer.
TEST_F(FirstRunSetupTest, AProxyAskingForAPasswordIsNamedWithWhatToDo)
{
    m_settings->setInterfaceLanguage(InterfaceLanguage::russian);
    walkThroughMode(SetupMode::local);
    FirstRunSetup& s = setup();
    answerWith(s.selectedWhisperModel().ggmlFileName().toStdString(), 407);
    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::localDownload);
    ASSERT_TRUE(waitUntil([&s] { return s.selectedModelDownloadFailure().has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(*s.selectedModelDownloadFailure(),
              text("model.download.failed_network.speech").arg(text("network.failure.proxy_password")));
    EXPECT_EQ(s.selectedModelDownloadWayOn(), text("setup.local_download.fix_way_on"));
}

// A transport failure that may pass (nothing listens where the model server
// should be): the red line says what happened and to try again, and the
// line under it says only how, for a speech model and a translation model
// alike.
TEST_F(FirstRunSetupTest, ATransportFailureThatMayPassSaysOnlyHowToTryAgain)
{
    m_settings->setInterfaceLanguage(InterfaceLanguage::russian);
    walkThroughMode(SetupMode::local);
    FirstRunSetup& s = setup();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    qputenv("QRV_MODEL_HUB_URL", QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());
    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::localDownload);
    ASSERT_TRUE(waitUntil([&s] { return s.selectedModelDownloadFailure().has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(*s.selectedModelDownloadFailure(),
              text("model.download.failed_network.speech").arg(text("network.failure.cannot_connect")));
    EXPECT_EQ(s.selectedModelDownloadWayOn(),
              QStringLiteral("Нажмите «Скачать» ещё раз или «Пропустить», чтобы продолжить и скачать модель позже в "
                             "настройках."));

    s.startTranslationModelDownload(LocalTranslationModel::opusMtRuEn);
    ASSERT_TRUE(waitUntil([&s] { return s.translationDownloadFailure(LocalTranslationModel::opusMtRuEn).has_value(); },
                          std::chrono::seconds(60)));
    EXPECT_EQ(*s.translationDownloadFailure(LocalTranslationModel::opusMtRuEn),
              text("model.download.failed_network.translation").arg(text("network.failure.cannot_connect")));
    EXPECT_EQ(s.translationDownloadWayOn(LocalTranslationModel::opusMtRuEn),
              QStringLiteral("Нажмите «Скачать» ещё раз или продолжайте без перевода: модели перевода можно скачать "
                             "позже в настройках."));
    m_settings->setInterfaceLanguage(InterfaceLanguage::english);
    EXPECT_EQ(s.selectedModelDownloadWayOn(),
              QStringLiteral("Press Download again, or Skip to go on and download the model later in Settings."));
}

// A server that has no model that suits this machine: every one is asked
// about, none is offered, and the page says to press Back for another model
// or Skip.
TEST_F(FirstRunSetupTest, AServerWithNoModelThatSuitsOffersNoneAndNamesBackAndSkip)
{
    answerWith("ggml-base.bin", 404);
    answerWith("ggml-tiny.bin", 404);
    walkThroughMode(SetupMode::local);
    FirstRunSetup& s = setup();
    s.handlePrimaryAction();
    ASSERT_TRUE(waitUntil([&s] { return s.selectedModelDownloadFailure().has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(waitUntil([&s] { return !s.isLookingForModelInstead(); }, std::chrono::seconds(60)));
    EXPECT_EQ(questions(),
              (QStringList{QStringLiteral("ggml-small.bin"), QStringLiteral("ggml-base.bin"),
                           QStringLiteral("ggml-tiny.bin"), QStringLiteral("ggml-large-v3-turbo-q5_0.bin")}))
        << questions().join(u',').toStdString();
    EXPECT_EQ(s.modelInsteadOfSelected(), std::nullopt);
    const std::pair<InterfaceLanguage, const char*> rows[] = {
        {InterfaceLanguage::english,
         "Press Back to choose another model, or Skip to go on and download a model later in Settings."},
        {InterfaceLanguage::russian, "Нажмите «Назад» и выберите другую модель или «Пропустить», чтобы продолжить и "
                                     "скачать модель позже в настройках."},
        {InterfaceLanguage::ukrainian, "Натисніть «Назад» і виберіть іншу модель або «Пропустити», щоб продовжити й "
                                       "завантажити модель пізніше в налаштуваннях."},
    };
    for (const auto& [language, expected] : rows) {
        m_settings->setInterfaceLanguage(language);
        EXPECT_EQ(s.selectedModelDownloadWayOn(), QString::fromUtf8(expected)) << rawValue(language).toStdString();
    }
}

// Which models the server lacks is one record for the setup and the
// settings: a model the settings' list found missing is asked about once,
// when the setup's list of models opens, and while the server still lacks it
// the setup neither asks about it again nor offers it.
TEST_F(FirstRunSetupTest, AModelTheSettingsFoundMissingIsAskedAboutOnceWhenTheListOpensAndNotOffered)
{
    m_models->download(kSmall); // as the settings' list downloads it; the hub answers 404
    ASSERT_TRUE(waitUntil([this] { return m_models->isMissingOnHub(kSmall); }, std::chrono::seconds(60)));
    walkThroughMode(SetupMode::local);
    FirstRunSetup& s = setup();
    s.handlePrimaryAction();
    ASSERT_TRUE(waitUntil([&s] { return s.selectedModelDownloadFailure().has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(waitUntil([&s] { return !s.isLookingForModelInstead(); }, std::chrono::seconds(60)));
    QStringList asked = questions();
    asked.sort();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("ggml-base.bin"), QStringLiteral("ggml-small.bin")}))
        << questions().join(u',').toStdString();
    EXPECT_TRUE(m_models->isMissingOnHub(kSmall));
    EXPECT_EQ(s.modelInsteadOfSelected(), WhisperModel::base);
}

// The server that lacked a model may have it later: when the setup's list
// of models opens again, it is asked, and its answer that it has the file
// clears the mark and the failure said about it, so the model is offered
// again, by the setup and by the settings alike.
TEST_F(FirstRunSetupTest, OpeningTheListAgainClearsTheMarkOfAModelTheServerNowHas)
{
    ASSERT_NO_FATAL_FAILURE(walkThroughMode(SetupMode::local));
    FirstRunSetup& s = setup();
    ASSERT_EQ(s.step(), S::localModel);
    s.selectWhisperModel(WhisperModel::small);
    s.handlePrimaryAction(); // the hub answers 404
    ASSERT_EQ(s.step(), S::localDownload);
    ASSERT_TRUE(waitUntil([&s] { return s.selectedModelDownloadFailure().has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(waitUntil([&s] { return !s.isLookingForModelInstead(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(m_models->isMissingOnHub(kSmall));

    answerWith("ggml-small.bin", 200);
    const qsizetype asked = questions().size();
    s.goBack();
    ASSERT_EQ(s.step(), S::localModel);
    ASSERT_TRUE(waitUntil([this] { return !m_models->isMissingOnHub(kSmall); }, std::chrono::seconds(60)));
    EXPECT_EQ(questions().mid(asked), QStringList{QStringLiteral("ggml-small.bin")});
    EXPECT_FALSE(s.selectedModelDownloadFailure().has_value()) << "no failure said of a file the server has";
}

// A model that does not fit the disk says how much it needs and how much is
// free, in the interface language and its number format, and nothing else:
// the line under it says what to do. The hub's model with the downloader's
// reserve needs 76.1 MB; the disk has 12.5 MB.
TEST_F(FirstRunSetupTest, AModelThatDoesNotFitSaysTheSizesInTheInterfaceLanguage)
{
    walkThroughMode(SetupMode::local);
    FirstRunSetup& s = setup();
    m_models->setFreeSpaceProbe([](const QString&) { return std::optional<qint64>(12'500'000); });
    const std::pair<InterfaceLanguage, QString> rows[] = {
        {InterfaceLanguage::russian,
         QStringLiteral("Недостаточно свободного места: нужно 76,1\u00a0МБ, есть 12,5\u00a0МБ.")},
        {InterfaceLanguage::ukrainian,
         QStringLiteral("Недостатньо вільного місця: потрібно 76,1\u00a0МБ, є 12,5\u00a0МБ.")},
        {InterfaceLanguage::english, QStringLiteral("Not enough free space: needs 76.1 MB, has 12.5 MB.")},
    };
    for (const auto& [language, expected] : rows) {
        SCOPED_TRACE(rawValue(language).toStdString());
        m_settings->setInterfaceLanguage(language);
        s.selectWhisperModel(WhisperModel::tiny);
        if (s.step() != S::localDownload)
            s.handlePrimaryAction();
        else
            s.restartSelectedModelDownload();
        ASSERT_EQ(s.step(), S::localDownload);
        ASSERT_TRUE(waitUntil([&s] { return s.selectedModelDownloadFailure().has_value(); }, std::chrono::seconds(60)));
        ASSERT_EQ(m_models->lastDownloadFailure().kind, ModelDownloader::FailureKind::NoSpace);
        EXPECT_EQ(*s.selectedModelDownloadFailure(), expected);
    }
}

TEST_F(FirstRunSetupTest, SkippingADownloadAndFinishingLetsTheDownloadGoOn)
{
    m_slow = true;
    walkThroughMode(SetupMode::local);
    FirstRunSetup& s = setup();
    s.selectWhisperModel(WhisperModel::tiny);
    s.handlePrimaryAction();
    s.goToNextStep(); // the skip button
    EXPECT_EQ(s.step(), S::offerCloud);
    EXPECT_EQ(m_models->downloadingModelName(), kTiny);
    s.handlePrimaryAction();
    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::finish);
    s.handlePrimaryAction();
    EXPECT_EQ(m_doneCalls, 1);
    m_setup.reset();
    EXPECT_EQ(m_models->downloadingModelName(), kTiny) << "a finished setup leaves the download to the app";
}

TEST_F(FirstRunSetupTest, AMachineWithoutLocalModelsNeverTouchesTheModelSettings)
{
    m_profile = oldMachine();
    FirstRunSetup& s = setup();
    const QString before = m_settings->whisperModel();
    s.startSelectedModelDownload();
    EXPECT_EQ(m_settings->whisperModel(), before);
    EXPECT_EQ(m_models->downloadingModelName(), std::nullopt);
    EXPECT_EQ(s.modelCompatibilityHelp(WhisperModel::largeV3),
              modelNotRecommendedForChipText(QStringLiteral("Intel Core i5-2400 with 16 GB of memory"),
                                             m_settings->interfaceLanguage()));
}

// The model marks' tooltips name the machine as the settings do: the
// processor without marks and clock, its memory, or "this computer", in the
// interface language; never another kind of computer.
TEST_F(FirstRunSetupTest, TheModelTooltipsNameThisMachineInTheInterfaceLanguage)
{
    struct Row {
        const char* sentence;
        ChipFamily family;
        QString brand;
        int memoryGB;
        InterfaceLanguage language;
        QString expected;
    };
    const Row rows[] = {
        {"an x86 processor older than v2 is named by its brand", ChipFamily::intel,
         QStringLiteral("Intel(R) Core(TM)2 Duo CPU E8400 @ 3.00GHz"), 4, InterfaceLanguage::russian,
         QStringLiteral("Не рекомендуется для Intel Core2 Duo E8400 с 4\u00a0ГБ памяти")},
        {"the raw brand loses its marks and its clock", ChipFamily::x86_64_v2,
         QStringLiteral("Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz"), 8, InterfaceLanguage::ukrainian,
         QStringLiteral("Не рекомендовано для Intel Core i5-8250U з 8\u00a0ГБ пам’яті")},
        {"a machine without a brand is this computer", ChipFamily::x86_64_v2, QString(), 0, InterfaceLanguage::russian,
         QStringLiteral("Не рекомендуется для этого компьютера")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        HardwareProfile profile = oldMachine();
        profile.chipFamily = row.family;
        profile.chipDisplayName = row.brand;
        profile.memoryGB = row.memoryGB;
        m_profile = profile;
        m_settings->setInterfaceLanguage(row.language);
        const QString shown = setup().modelCompatibilityHelp(WhisperModel::largeV3);
        EXPECT_EQ(shown, row.expected) << shown.toStdString();
    }
}

} // namespace
