// SPDX-License-Identifier: MIT
// The setup window: every page in the three interface languages, written
// under the build tree (artifacts/onboarding/) for people to look at, each
// checked for text cut off at its width; the notices window, the language
// choice that redraws the whole window, and the key field.
#include "SetupFixture.h"

#include "onboarding/ui/FirstRunSetupView.h"
#include "support/ScreenshotChecks.h"
#include "support/TestUtil.h"
#include "widgets/ForeignName.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace qrv;
using namespace qrv::test;
using S = SetupStep;

namespace {

class SetupWindow : public SetupFixture {
protected:
    void SetUp() override
    {
        SetupFixture::SetUp();
        QCursor::setPos(0, 0);
    }

    void TearDown() override
    {
        m_view.reset();
        SetupFixture::TearDown();
    }

    FirstRunSetupView& view()
    {
        if (!m_view) {
            m_view = std::make_unique<FirstRunSetupView>(parts());
            m_view->show();
            m_view->refreshNow();
        }
        return *m_view;
    }

    QPushButton* button(const char* name) { return view().findChild<QPushButton*>(QString::fromLatin1(name)); }

    void shoot(QWidget* widget, const QString& name)
    {
        // A question opens as its own window: on a busy machine its first
        // layout can still be pending after one round of events, so wait for
        // the window to be on screen and lay it out before measuring.
        if (widget->isWindow()) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(widget, qrv::test::kWindowWaitMs)) << name.toStdString();
        }
        QCoreApplication::processEvents();
        if (QLayout* layout = widget->layout())
            layout->activate();
        if (widget == m_view.get()) {
            m_view->refreshNow();
            QCoreApplication::processEvents(); // the layout follows the new texts
        }
        const QString language = rawValue(m_settings->interfaceLanguage());
        expectNothingClipped(widget, (name + u'-' + language).toStdString());
        const QString path = artifactsDir(QStringLiteral("onboarding"))
                             + QStringLiteral("/%1-%2.png").arg(name, language);
        ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
    }

    std::unique_ptr<FirstRunSetupView> m_view;
};

class SetupScreenshots : public SetupWindow, public ::testing::WithParamInterface<InterfaceLanguage> {};

TEST_P(SetupScreenshots, EveryPageOfBothPaths)
{
    m_settings->setInterfaceLanguage(GetParam());
    m_slow = true;
    storeKey(QStringLiteral("sk-good"));
    FirstRunSetupView& v = view();
    FirstRunSetup& s = v.setup();
    shoot(&v, QStringLiteral("01-welcome"));
    s.handlePrimaryAction();
    s.handlePrimaryAction(); // marks the unticked agreement
    shoot(&v, QStringLiteral("02-license"));
    v.openThirdPartyNotices();
    shoot(v.noticesWindow(), QStringLiteral("02-notices"));
    v.closeThirdPartyNotices();
    s.setAcceptedLicenseAgreement(true);
    s.handlePrimaryAction();
    m_canInject = true;
    m_permissions->refresh();
    shoot(&v, QStringLiteral("03-permissions"));
    grantAll();
    s.handlePrimaryAction();
    shoot(&v, QStringLiteral("04-mode"));
    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::localModel);
    shoot(&v, QStringLiteral("05-local-model"));
    s.selectWhisperModel(WhisperModel::tiny);
    s.handlePrimaryAction();
    ASSERT_TRUE(waitUntil([this] { return !partialFiles().isEmpty(); }));
    s.handlePrimaryAction(); // marks the missing model
    shoot(&v, QStringLiteral("06-local-download"));
    s.requestLocalDownloadCancel();
    v.refreshNow();
    ASSERT_NE(v.openConfirmation(), nullptr);
    shoot(v.openConfirmation(), QStringLiteral("06-download-cancel-question"));
    v.openConfirmation()->reject();
    QCoreApplication::processEvents();
    s.goToNextStep(); // skip
    shoot(&v, QStringLiteral("07-offer-cloud"));
    s.acceptCloudOffer();
    ASSERT_EQ(s.step(), S::cloudKey);
    shoot(&v, QStringLiteral("08-cloud-key-stored"));
    s.setApiKeyInput(QStringLiteral("sk-bad"));
    s.handlePrimaryAction();
    ASSERT_TRUE(waitUntil([&s] { return s.openAIKeyValidationError().has_value(); }));
    shoot(&v, QStringLiteral("08-cloud-key-refused"));
    s.performSecondaryAction();
    ASSERT_EQ(s.step(), S::translation);
    s.setWantsLocalTranslation(true);
    shoot(&v, QStringLiteral("09-translation"));
    s.handlePrimaryAction();
    shoot(&v, QStringLiteral("10-finish"));

    // The cloud path's own pages.
    s.goBack();
    s.goBack();
    s.goBack();
    s.goBack();
    s.goBack();
    ASSERT_EQ(s.step(), S::mode);
    s.selectMode(SetupMode::cloud);
    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::cloudKey);
    s.performSecondaryAction();
    v.refreshNow();
    ASSERT_NE(v.openConfirmation(), nullptr);
    shoot(v.openConfirmation(), QStringLiteral("11-cloud-skip-question"));
    v.openConfirmation()->reject();
    QCoreApplication::processEvents();
    s.setApiKeyInput(QStringLiteral("sk-good"));
    s.handlePrimaryAction();
    ASSERT_TRUE(waitUntil([&s] { return s.step() == S::offerLocal; }));
    shoot(&v, QStringLiteral("12-offer-local"));

    s.goBack();
    s.goBack();
    ASSERT_EQ(s.step(), S::mode);
    m_profile = oldMachine();
    s.selectMode(SetupMode::cloud);
    shoot(&v, QStringLiteral("13-mode-without-local-models"));
}

INSTANTIATE_TEST_SUITE_P(Languages, SetupScreenshots,
                         ::testing::Values(InterfaceLanguage::russian, InterfaceLanguage::english,
                                           InterfaceLanguage::ukrainian),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });

// The pages after something went wrong, in the three languages: a download
// the hub refused, an installed model, a link no browser opened and a key
// the check refused.
class SetupTroubleScreenshots : public SetupWindow, public ::testing::WithParamInterface<InterfaceLanguage> {
protected:
    // The text of the labels inside the widget called `name`, or nothing
    // when the page shows no such widget.
    std::optional<QStringList> labelsOf(const char* name)
    {
        auto* holder = view().findChild<QWidget*>(QString::fromLatin1(name));
        if (!holder)
            return std::nullopt;
        QStringList texts;
        if (auto* label = qobject_cast<QLabel*>(holder))
            texts << label->text();
        for (QLabel* label : holder->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    }
};

// OpenAI refusing the key check's request for anything but the key: the
// key step says what to do in the interface language, with OpenAI's words
// as its quote.
TEST_P(SetupTroubleScreenshots, OpenAIsRefusalsOfTheCheckAreToldInTheInterfaceLanguage)
{
    const InterfaceLanguage language = GetParam();
    m_settings->setInterfaceLanguage(language);
    FirstRunSetupView& v = view();
    FirstRunSetup& s = v.setup();
    walkThroughMode(SetupMode::cloud, &s);
    ASSERT_EQ(s.step(), S::cloudKey);
    const std::vector<RefusalAnswer>& answers = refusalAnswers();
    int shown = 0;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const RefusalAnswer& answer = answers[i];
        if (answer.kind != RefusalKind::requestRefused)
            continue;
        SCOPED_TRACE(answer.name);
        s.setApiKeyInput(QStringLiteral("sk-refused-%1").arg(i));
        s.handlePrimaryAction();
        ASSERT_TRUE(waitUntil([&s] { return !s.isValidatingOpenAIKey() && s.openAIKeyValidationError().has_value(); }));
        v.refreshNow();
        const QString expected = keyCheckRefusalMessage(answer, language);
        EXPECT_EQ(s.openAIKeyValidationError(), expected);
        const QStringList error = labelsOf("keyError").value_or(QStringList());
        EXPECT_TRUE(error.contains(expected)) << error.join('|').toStdString();
        if (language != InterfaceLanguage::english) {
            EXPECT_EQ(appsEnglishIn(expected, answer.shown), QString()) << expected.toStdString();
        }
        shoot(&v, QStringLiteral("08-cloud-key-") + QString::fromLatin1(answer.name));
        ++shown;
    }
    EXPECT_EQ(shown, 3) << "the region, missing-scope and project refusals";
}

// "Stop download" ends the download: the page no longer says it goes on in
// the background.
TEST_P(SetupTroubleScreenshots, AStoppedDownloadIsNotSaidToGoOnInTheBackground)
{
    m_settings->setInterfaceLanguage(GetParam());
    m_slow = true;
    FirstRunSetupView& v = view();
    FirstRunSetup& s = v.setup();
    walkThroughMode(SetupMode::local, &s);
    s.selectWhisperModel(WhisperModel::tiny);
    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::localDownload);
    ASSERT_TRUE(waitUntil([this] { return !partialFiles().isEmpty(); }));
    v.refreshNow();
    EXPECT_TRUE(labelsOf("downloadNote").has_value()) << "a running download goes on in the background";
    s.requestLocalDownloadCancel();
    v.refreshNow();
    ASSERT_NE(v.openConfirmation(), nullptr);
    auto* stop = v.openConfirmation()->findChild<QPushButton*>(QStringLiteral("stopDownload"));
    ASSERT_NE(stop, nullptr);
    stop->click();
    ASSERT_TRUE(
        waitUntil([this] { return m_models->modelState(kTiny).kind() != LocalWhisperModelState::Kind::downloading; }));
    QCoreApplication::processEvents();
    v.refreshNow();
    EXPECT_EQ(s.step(), S::localDownload);
    EXPECT_FALSE(labelsOf("downloadNote").has_value()) << "the stopped download is said to go on";
    EXPECT_NE(button("download"), nullptr) << "the download can be started again";
    shoot(&v, QStringLiteral("06-local-download-stopped"));
}

TEST_P(SetupTroubleScreenshots, FailuresSayWhatHappenedAndWhatToDoInTheInterfaceLanguageAndNothingStale)
{
    const InterfaceLanguage language = GetParam();
    m_settings->setInterfaceLanguage(language);
    const auto tr = [language](const char* key) { return localizedString(QString::fromLatin1(key), language); };
    FirstRunSetupView& v = view();
    FirstRunSetup& s = v.setup();
    walkThroughMode(SetupMode::local, &s);
    // The recommended model, which the hub does not have (it serves only
    // tiny and base). The server is then asked for a model to offer in its
    // place; its answers are held back while the page says it is looking.
    ASSERT_EQ(s.selectedWhisperModel(), WhisperModel::medium);
    holdQuestions();
    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::localDownload);
    ASSERT_TRUE(waitUntil([&s] { return s.selectedModelDownloadFailure().has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(s.isLookingForModelInstead());
    v.refreshNow();
    EXPECT_EQ(labelsOf("downloadWayOn"), QStringList{tr("setup.local_download.looking_for_other")});
    EXPECT_NE(view().findChild<QProgressBar*>(QStringLiteral("lookingForModel")), nullptr)
        << "something on the page moves while the server is asked";
    EXPECT_EQ(button("downloadInstead"), nullptr) << "nothing is offered before the server has answered";
    shoot(&v, QStringLiteral("06-local-download-looking-for-model"));
    releaseQuestions();
    ASSERT_TRUE(waitUntil([&s] { return !s.isLookingForModelInstead(); }, std::chrono::seconds(60)));
    v.refreshNow();
    EXPECT_EQ(view().findChild<QProgressBar*>(QStringLiteral("lookingForModel")), nullptr);

    // Said to be missing from the server; the tooltip says what the server
    // answered, in the interface language, with the file name and the status
    // as they are; no "Download" that cannot bring it, no promise of a
    // download going on. Small is missing too: base, which the hub has, is
    // offered at once.
    auto error = labelsOf("downloadError");
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(tr("model.download.not_on_server.speech"))) << error->join('|').toStdString();
    const QString tooltip = view().findChild<QWidget*>(QStringLiteral("downloadError"))->toolTip();
    const std::map<InterfaceLanguage, QString> answered{
        {InterfaceLanguage::english,
         QStringLiteral("The model server answered HTTP\u00a0404 for ggml-medium-q5_0.bin.")},
        {InterfaceLanguage::russian,
         QStringLiteral("Сервер моделей ответил кодом HTTP\u00a0404 на запрос файла ggml-medium-q5_0.bin.")},
        {InterfaceLanguage::ukrainian,
         QStringLiteral("Сервер моделей відповів кодом HTTP\u00a0404 на запит файлу ggml-medium-q5_0.bin.")},
    };
    EXPECT_EQ(tooltip, plainToolTip(answered.at(language)));
    EXPECT_EQ(labelsOf("downloadWayOn"),
              QStringList{tr("setup.local_download.not_on_server_way_on").arg(QStringLiteral("Whisper Base"))});
    EXPECT_EQ(button("download"), nullptr);
    EXPECT_FALSE(labelsOf("downloadNote").has_value()) << "the background download is not going on";
    QPushButton* instead = button("downloadInstead");
    ASSERT_NE(instead, nullptr);
    EXPECT_EQ(instead->text(), tr("setup.local_download.use_model").arg(QStringLiteral("Whisper Base")));
    shoot(&v, QStringLiteral("06-local-download-not-on-server"));

    // Back on the list, the models the server lacks are marked.
    s.goBack();
    ASSERT_EQ(s.step(), S::localModel);
    v.refreshNow();
    for (const WhisperModel model : WhisperModel::allCases()) {
        auto* row = view().findChild<QWidget*>(QStringLiteral("model.") + model.rawValue());
        ASSERT_NE(row, nullptr);
        const bool missing = model == WhisperModel::medium || model == WhisperModel::small;
        EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("notOnServer")) != nullptr, missing)
            << model.rawValue().toStdString();
    }
    shoot(&v, QStringLiteral("05-local-model-not-on-server"));
    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::localDownload);
    v.refreshNow();

    // One click downloads it.
    instead = button("downloadInstead");
    ASSERT_NE(instead, nullptr);
    instead->click();
    ASSERT_TRUE(
        waitUntil([this] { return m_models->modelState(kBase).kind() == LocalWhisperModelState::Kind::installed; },
                  std::chrono::seconds(60)));
    v.refreshNow();
    EXPECT_EQ(m_settings->whisperModel(), kBase);
    EXPECT_FALSE(labelsOf("downloadError").has_value());
    EXPECT_FALSE(labelsOf("downloadNote").has_value()) << "an installed model is not downloaded in the background";

    // A download the hub spoils (a page in place of the model): could not be
    // downloaded, and "Download" tries again.
    s.goBack();
    serveInstead("<html><body>Maintenance</body></html>");
    s.selectWhisperModel(WhisperModel::tiny);
    s.handlePrimaryAction();
    ASSERT_TRUE(waitUntil([&s] { return s.selectedModelDownloadFailure().has_value(); }, std::chrono::seconds(60)));
    v.refreshNow();
    error = labelsOf("downloadError");
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(tr("model.download.failed.speech"))) << error->join('|').toStdString();
    EXPECT_EQ(labelsOf("downloadWayOn"), QStringList{tr("setup.local_download.failed_way_on")});
    // Its tooltip says the file is not a model, in the interface language;
    // the verifier's own words stay in the log.
    EXPECT_EQ(view().findChild<QWidget*>(QStringLiteral("downloadError"))->toolTip(),
              plainToolTip(tr("model.download.not_a_model").arg(QStringLiteral("ggml-tiny.bin"))));
    EXPECT_EQ(button("downloadInstead"), nullptr);
    ASSERT_NE(button("download"), nullptr);
    shoot(&v, QStringLiteral("06-local-download-failed"));
    serveTheModel();
    button("download")->click();
    ASSERT_TRUE(
        waitUntil([this] { return m_models->modelState(kTiny).kind() == LocalWhisperModelState::Kind::installed; },
                  std::chrono::seconds(60)));

    // No browser opens the link: the address is there to copy.
    s.goToNextStep();
    ASSERT_EQ(s.step(), S::offerCloud);
    s.acceptCloudOffer();
    ASSERT_EQ(s.step(), S::cloudKey);
    v.refreshNow();
    m_browserFound = false;
    QPushButton* keysLink = nullptr;
    for (QPushButton* candidate : v.findChildren<QPushButton*>()) {
        if (candidate->text() == tr("openai_key_help.api_keys_link"))
            keysLink = candidate;
    }
    ASSERT_NE(keysLink, nullptr);
    keysLink->click();
    v.refreshNow();
    EXPECT_EQ(labelsOf("unopenedAddress"), QStringList{QUrl(FirstRunSetup::kApiKeysUrl).toString()});
    EXPECT_EQ(labelsOf("linkNotOpened"), QStringList{tr("setup.cloud.link_not_opened")});

    // A refused key stays in the field, selected, to be mended.
    QLineEdit* field = v.keyField();
    v.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v, qrv::test::kWindowWaitMs));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("sk-bad"));
    s.handlePrimaryAction();
    ASSERT_TRUE(waitUntil([&s] { return s.openAIKeyValidationError().has_value(); }));
    ASSERT_TRUE(waitUntil([field] { return field->hasSelectedText(); }));
    v.refreshNow();
    EXPECT_EQ(field->text(), QStringLiteral("sk-bad"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("sk-bad"));
    EXPECT_TRUE(field->hasFocus());
    // The text asks to mend or replace the selected key, not to paste it again.
    const QStringList keyError = labelsOf("keyError").value_or(QStringList());
    EXPECT_TRUE(keyError.contains(tr("setup.openai_key_invalid"))) << keyError.join('|').toStdString();
    shoot(&v, QStringLiteral("08-cloud-key-refused-kept"));

    // A translation model the hub does not have (404): said so, with no
    // "try again" that cannot help.
    s.performSecondaryAction(); // the optional key step, left for later
    ASSERT_EQ(s.step(), S::translation);
    s.setWantsLocalTranslation(true);
    s.startTranslationModelDownload(LocalTranslationModel::opusMtRuEn);
    ASSERT_TRUE(waitUntil([&s] { return s.translationDownloadFailure(LocalTranslationModel::opusMtRuEn).has_value(); },
                          std::chrono::seconds(60)));
    v.refreshNow();
    const QStringList translationError = labelsOf("translationDownloadError").value_or(QStringList());
    EXPECT_TRUE(translationError.contains(tr("model.download.not_on_server.translation")))
        << translationError.join('|').toStdString();
    EXPECT_EQ(labelsOf("translationDownloadWayOn"), QStringList{tr("setup.translation.not_on_server_way_on")});
    // Its tooltip says what the server answered in the interface language too.
    const QString translationTooltip =
        view().findChild<QWidget*>(QStringLiteral("translationDownloadError"))->toolTip();
    EXPECT_TRUE(translationTooltip.contains(tr("model.download.server_answered").section(QStringLiteral("%1"), 0, 0)
                                            + QStringLiteral("404")))
        << translationTooltip.toStdString();
    // The row of the missing model offers no "Download" that cannot bring
    // it; the other model's row still does.
    auto* missingRow = v.findChild<QWidget*>(QStringLiteral("translationModel.opus-mt-ru-en"));
    auto* otherRow = v.findChild<QWidget*>(QStringLiteral("translationModel.opus-mt-uk-en"));
    ASSERT_NE(missingRow, nullptr);
    ASSERT_NE(otherRow, nullptr);
    const auto hasDownload = [&tr](QWidget* row) {
        const QList<QPushButton*> buttons = row->findChildren<QPushButton*>();
        return std::any_of(buttons.begin(), buttons.end(),
                           [&tr](QPushButton* b) { return b->text() == tr("download"); });
    };
    EXPECT_FALSE(hasDownload(missingRow));
    EXPECT_TRUE(hasDownload(otherRow));
    shoot(&v, QStringLiteral("09-translation-not-on-server"));
}

INSTANTIATE_TEST_SUITE_P(Languages, SetupTroubleScreenshots,
                         ::testing::Values(InterfaceLanguage::russian, InterfaceLanguage::english,
                                           InterfaceLanguage::ukrainian),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });

TEST_F(SetupWindow, TheNoticesWindowIsMadeOnceShowsTheNoticesRenderedAndComesBackWhereItWasLeft)
{
    view().setup().handlePrimaryAction();
    view().refreshNow();
    QPushButton* notices = button("thirdPartyNotices");
    ASSERT_NE(notices, nullptr);
    notices->click();
    QPointer<QWidget> window = view().noticesWindow();
    ASSERT_NE(window, nullptr);
    // The Markdown is rendered: a heading, no markup characters.
    auto* text = window->findChild<QTextEdit*>(QStringLiteral("noticesText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->document()->firstBlock().text(), QStringLiteral("Third-party notices"));
    EXPECT_EQ(text->document()->firstBlock().blockFormat().headingLevel(), 1);
    EXPECT_FALSE(text->toPlainText().contains(QStringLiteral("```")));
    EXPECT_FALSE(text->toPlainText().contains(QStringLiteral("## ")));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("noticesOriginalNote")), nullptr)
        << "an English window needs no word that the text is English";
    notices->click();
    EXPECT_EQ(view().noticesWindow(), window);
    // The window manager answers a move a little later: the window is closed
    // only once it stands where it was moved, so that is where it was left.
    const QPoint moved = window->pos() + QPoint(40, 30);
    window->move(moved);
    ASSERT_TRUE(waitUntil([&] { return window->pos() == moved; }));
    window->findChild<QPushButton*>(QStringLiteral("closeNotices"))->click();
    EXPECT_FALSE(window->isVisible());
    notices->click();
    EXPECT_EQ(view().noticesWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(waitUntil([&] { return window->pos() == moved; }))
        << "at " << window->x() << "," << window->y() << " instead of " << moved.x() << "," << moved.y();
}

TEST_F(SetupWindow, TheNoticesWindowOfARussianSetupSaysTheNoticesAreTheEnglishOriginal)
{
    m_settings->setInterfaceLanguage(InterfaceLanguage::russian);
    view().setup().handlePrimaryAction();
    view().refreshNow();
    button("thirdPartyNotices")->click();
    QPointer<QWidget> window = view().noticesWindow();
    ASSERT_NE(window, nullptr);
    auto* note = window->findChild<QLabel*>(QStringLiteral("noticesOriginalNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), localizedString(QStringLiteral("legal.english_original"), InterfaceLanguage::russian));
    EXPECT_EQ(window->windowTitle(),
              localizedString(QStringLiteral("setup.license.third_party_button"), InterfaceLanguage::russian));
}

TEST_F(SetupWindow, ChoosingALanguageRedrawsTheWholeWindowAndEveryOptionKeepsItsOwnName)
{
    m_settings->setInterfaceLanguage(InterfaceLanguage::russian);
    FirstRunSetupView& v = view();
    auto* picker = v.findChild<QComboBox*>(QStringLiteral("interfaceLanguage"));
    ASSERT_NE(picker, nullptr);
    picker->setCurrentIndex(1);
    emit picker->activated(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_settings->interfaceLanguage(), InterfaceLanguage::english);
    EXPECT_EQ(button("primary")->text(), QStringLiteral("Next"));
    picker = v.findChild<QComboBox*>(QStringLiteral("interfaceLanguage"));
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Русский"));
    EXPECT_EQ(picker->itemText(2), QStringLiteral("Українська"));
    EXPECT_EQ(picker->currentIndex(), 1);
}

TEST_F(SetupWindow, TypingAKeyKeepsTheFieldAndItsFocusAcrossRedraws)
{
    m_profile = oldMachine();
    FirstRunSetupView& v = view();
    walkThroughMode(SetupMode::cloud, &v.setup());
    v.refreshNow();
    QLineEdit* field = v.keyField();
    ASSERT_TRUE(field->isVisibleTo(&v));
    // Return reaches the window's shortcut only while the window is active.
    v.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v, qrv::test::kWindowWaitMs));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("sk-go"));
    QCoreApplication::processEvents();
    QTest::keyClicks(field, QStringLiteral("od"));
    QCoreApplication::processEvents();
    EXPECT_EQ(v.setup().apiKeyInput(), QStringLiteral("sk-good"));
    EXPECT_EQ(field->text(), QStringLiteral("sk-good"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&v] { return v.setup().step() == S::finish; }));
    EXPECT_EQ(storedKey(), QStringLiteral("sk-good"));
}

// A download goes on while the user walks back to the welcome page to
// change the language: its progress does not close the open list.
TEST_F(SetupWindow, TheLanguageListStaysOpenWhileADownloadsProgressArrives)
{
    m_trickle = true;
    FirstRunSetupView& v = view();
    FirstRunSetup& s = v.setup();
    walkThroughMode(SetupMode::local, &s);
    s.selectWhisperModel(WhisperModel::tiny);
    s.handlePrimaryAction();
    ASSERT_EQ(m_models->downloadingModelName(), kTiny);
    while (s.step() != S::welcome)
        s.goBack();
    v.refreshNow();
    auto* list = v.currentPage()->findChild<QComboBox*>(QStringLiteral("interfaceLanguage"));
    ASSERT_NE(list, nullptr);
    const QPointer<QComboBox> shown(list);
    list->showPopup();
    ASSERT_TRUE(waitUntil([&] { return list->view()->isVisible(); }));
    for (int piece = 1; piece <= 4; ++piece) {
        const double before = m_models->downloadProgress();
        letPiecesGo(1);
        ASSERT_TRUE(waitUntil([&] { return m_models->downloadProgress() > before; })) << piece;
        // The window's own redraw, and one more for certain.
        QCoreApplication::processEvents();
        v.refreshNow();
        ASSERT_FALSE(shown.isNull()) << "piece " << piece << ": the page with the list was built anew";
        EXPECT_TRUE(shown->view()->isVisible()) << "piece " << piece << ": the list closed";
    }
    shown->hidePopup();

    // On the download page itself the bar moves, and the button to cancel
    // stays the one the pointer is on.
    s.goToNextStep();
    s.goToNextStep();
    s.goToNextStep();
    s.goToNextStep();
    s.goToNextStep();
    ASSERT_EQ(s.step(), S::localDownload);
    v.refreshNow();
    const QPointer<QPushButton> cancel = button("cancelDownload");
    auto* bar = v.currentPage()->findChild<QProgressBar*>(QStringLiteral("downloadProgress"));
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(bar, nullptr);
    const int value = bar->value();
    const double before = m_models->downloadProgress();
    letPiecesGo(1);
    ASSERT_TRUE(waitUntil([&] { return m_models->downloadProgress() > before; }));
    v.refreshNow();
    ASSERT_FALSE(cancel.isNull());
    EXPECT_GT(bar->value(), value);
    EXPECT_EQ(bar, v.currentPage()->findChild<QProgressBar*>(QStringLiteral("downloadProgress")));
}

// A progress tick moves the bar of the page on screen and builds nothing;
// a change of what the page shows (the requirement marked, the download
// over) builds it anew.
TEST_F(SetupWindow, AProgressTickMovesTheBarInPlaceAndAChangeOfStateBuildsThePageAnew)
{
    m_trickle = true;
    FirstRunSetupView& v = view();
    FirstRunSetup& s = v.setup();
    walkThroughMode(SetupMode::local, &s);
    s.selectWhisperModel(WhisperModel::tiny);
    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::localDownload);
    ASSERT_EQ(m_models->downloadingModelName(), kTiny);
    v.refreshNow();
    const QPointer<QWidget> page = v.currentPage();
    const QPointer<QProgressBar> bar = page->findChild<QProgressBar*>(QStringLiteral("downloadProgress"));
    ASSERT_FALSE(bar.isNull());
    for (int piece = 1; piece <= 3; ++piece) {
        SCOPED_TRACE(piece);
        const int value = bar->value();
        const double before = m_models->downloadProgress();
        letPiecesGo(1);
        ASSERT_TRUE(waitUntil([&] { return m_models->downloadProgress() > before; }));
        v.refreshNow();
        EXPECT_EQ(v.currentPage(), page.data()) << "the page was built anew for a tick";
        ASSERT_FALSE(bar.isNull());
        EXPECT_GT(bar->value(), value);
        EXPECT_EQ(bar->value(), int(std::lround(m_models->modelState(kTiny).progress() * 1000)));
    }

    // Continuing before the model is there marks the requirement: a new page
    // with the warning.
    s.handlePrimaryAction();
    ASSERT_EQ(s.highlightedRequirement(), SetupRequirement::localModelInstalled);
    v.refreshNow();
    EXPECT_TRUE(page.isNull()) << "the page of the old state is gone";
    QLabel* required = nullptr;
    for (QLabel* label : v.currentPage()->findChildren<QLabel*>())
        if (label->text() == text("setup.local_download.required"))
            required = label;
    EXPECT_NE(required, nullptr);

    // The download over: the page says the model is installed, with no bar.
    const QPointer<QWidget> marked = v.currentPage();
    letPiecesGo(50);
    ASSERT_TRUE(
        waitUntil([this] { return m_models->modelState(kTiny).kind() == LocalWhisperModelState::Kind::installed; },
                  std::chrono::seconds(60)));
    v.refreshNow();
    EXPECT_TRUE(marked.isNull());
    EXPECT_EQ(v.currentPage()->findChild<QProgressBar*>(QStringLiteral("downloadProgress")), nullptr);
    EXPECT_EQ(v.currentPage()->findChild<QPushButton*>(QStringLiteral("cancelDownload")), nullptr);

    // The desktop's palette changes (light to dark): the page is built again
    // in its colours.
    const QPointer<QWidget> installed = v.currentPage();
    QPalette dark = v.palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    v.setPalette(dark);
    v.refreshNow();
    EXPECT_TRUE(installed.isNull());
}

// The question on cancelling a download: stopping it comes first, and the
// text speaks of the model in hand.
// The key page shows what the setup holds after any run of changes, also
// when only the words of a refusal changed and not its kind: two keys that
// meet a proxy's pages with different titles. The window redraws a burst of
// changes once, so the second check runs unseen, as one burst.
TEST_F(SetupWindow, TheKeyPageShowsTheRefusalsNewWordsWhenOnlyTheWordsChanged)
{
    FirstRunSetupView& v = view();
    FirstRunSetup& s = v.setup();
    walkThroughMode(SetupMode::cloud, &s);
    ASSERT_EQ(s.step(), S::cloudKey);
    const auto shownError = [&v]() -> QString {
        auto* holder = v.findChild<QWidget*>(QStringLiteral("keyError"));
        if (!holder)
            return {};
        QStringList texts;
        for (QLabel* label : holder->findChildren<QLabel*>())
            texts << label->text();
        return texts.join(u'|');
    };
    s.setApiKeyInput(QStringLiteral("sk-proxied"));
    s.handlePrimaryAction();
    ASSERT_TRUE(waitUntil([&s] { return s.openAIKeyValidationError().has_value(); }));
    v.refreshNow();
    const QString first = *s.openAIKeyValidationError();
    ASSERT_TRUE(shownError().contains(first)) << shownError().toStdString();
    {
        const QSignalBlocker unseen(&s);
        s.setApiKeyInput(QStringLiteral("sk-proxied-again"));
        s.handlePrimaryAction();
        ASSERT_TRUE(waitUntil([&s] { return !s.isValidatingOpenAIKey() && s.openAIKeyValidationError().has_value(); }));
    }
    ASSERT_EQ(s.openAIKeyProblem(), OpenAIKeyEntry::Problem::CheckAnsweredInPlace);
    const QString second = *s.openAIKeyValidationError();
    ASSERT_NE(second, first);
    v.refreshNow();
    EXPECT_TRUE(shownError().contains(second)) << shownError().toStdString();
    EXPECT_FALSE(shownError().contains(first)) << shownError().toStdString();
}

TEST_F(SetupWindow, TheDownloadQuestionOffersAPlainStopFirstAndStoppingStaysOnThePage)
{
    m_slow = true;
    FirstRunSetupView& v = view();
    FirstRunSetup& s = v.setup();
    walkThroughMode(SetupMode::local, &s);
    s.selectWhisperModel(WhisperModel::tiny);
    s.handlePrimaryAction();
    ASSERT_TRUE(waitUntil([this] { return !partialFiles().isEmpty(); }));
    v.refreshNow();
    button("cancelDownload")->click();
    v.refreshNow();
    QMessageBox* question = v.openConfirmation();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(question, qrv::test::kWindowWaitMs));
    EXPECT_TRUE(question->informativeText().contains(QStringLiteral("Whisper Tiny")))
        << question->informativeText().toStdString();
    EXPECT_FALSE(question->informativeText().contains(QStringLiteral("smaller")));
    QList<QAbstractButton*> answers = question->buttons();
    std::sort(answers.begin(), answers.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->mapToGlobal(QPoint(0, 0)).x() < b->mapToGlobal(QPoint(0, 0)).x();
    });
    QStringList order;
    for (QAbstractButton* answer : answers)
        order << answer->text();
    EXPECT_EQ(order, (QStringList{QStringLiteral("Stop download"), QStringLiteral("Choose another model"),
                                  QStringLiteral("Use OpenAI instead"), QStringLiteral("Keep downloading")}));
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Keep downloading"));

    answers.front()->click();
    ASSERT_TRUE(waitUntil([&] { return !m_models->downloadingModelName() && !s.didStartSelectedModelDownload(); }));
    EXPECT_EQ(partialFiles(), QStringList());
    EXPECT_EQ(m_models->modelState(kTiny), LocalWhisperModelState::notDownloaded());
    v.refreshNow();
    EXPECT_EQ(s.step(), S::localDownload) << "stopping stays on the page";
    EXPECT_EQ(v.openConfirmation(), nullptr);
    ASSERT_NE(button("download"), nullptr) << "the page offers the download again";
}

TEST_F(SetupWindow, HidingTheWindowBeforeTheEndCancelsItsDownload)
{
    m_slow = true;
    FirstRunSetupView& v = view();
    walkThroughMode(SetupMode::local, &v.setup());
    v.setup().selectWhisperModel(WhisperModel::tiny);
    v.setup().handlePrimaryAction();
    ASSERT_TRUE(waitUntil([this] { return !partialFiles().isEmpty(); }));
    v.hide();
    ASSERT_TRUE(waitUntil([this] { return !m_models->downloadingModelName(); }));
    EXPECT_EQ(partialFiles(), QStringList());
}

} // namespace
