// SPDX-License-Identifier: MIT
// The speech-recognition page (offscreen): every control reaches its store
// or service — the key through the real keyring after a check against a
// local stand-in of the API, the models through the model store against a
// local hub, the preferences through AppSettings.
#include "SettingsFixture.h"

#include "core/AppPaths.h"
#include "core/ByteCountText.h"
#include "core/LocalizedText.h"

#include "core/OpenAIKeyEntry.h"
#include "core/TranscriptionError.h"
#include "settings/ui/HoverHighlightButton.h"
#include "settings/ui/ModelMarks.h"
#include "settings/ui/OpenAIKeySection.h"
#include "settings/ui/SpeechRecognitionPage.h"
#include "settings/ui/WhisperModelsSection.h"
#include "support/LocalHttpServer.h"
#include "support/OpenAIRefusals.h"
#include "support/ScreenshotChecks.h"
#include "support/UnremovableFolder.h"
#include "widgets/ForeignName.h"
#include "widgets/Palette.h"
#include "widgets/TinyLoadingSpinner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace qrv;
using namespace qrv::test;

namespace {

class SpeechPageTest : public SettingsFixture {
protected:
    SpeechRecognitionPage* page()
    {
        if (!view)
            makeView(SettingsPage::speechRecognition);
        return qobject_cast<SpeechRecognitionPage*>(view->page());
    }
    WhisperModelsSection* modelsSection() { return page()->modelsSection(); }
    QString action(WhisperModel model)
    {
        return modelsSection()->actionButton(model)->property("modelAction").toString();
    }
};

// What the keyring item holds, read from the daemon itself.
QString keyringItem(SecretStore& keyring)
{
    std::optional<SecretReadResult> result;
    keyring.read(AppKeychainSecretStore::kService, AppKeychainSecretStore::kAccount,
                 [&](SecretReadResult r) { result = std::move(r); });
    if (!waitUntil([&] { return result.has_value(); }) || result->status != SecretStatus::Ok)
        return QString();
    return QString::fromUtf8(result->data);
}

// The OpenAI API's model list, answering with one status.
class ApiStandIn {
public:
    explicit ApiStandIn(int status)
    {
        m_server.server().Get("/v1/models", [status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            // A refusal comes as OpenAI words it.
            response.set_content(status == 401 ? kOpenAIInvalidKeyJson : "{\"data\":[]}", "application/json");
        });
        m_server.start();
        qputenv("QRV_OPENAI_BASE_URL", m_server.baseUrl().toUtf8());
    }
    ~ApiStandIn() { qunsetenv("QRV_OPENAI_BASE_URL"); }

private:
    LocalHttpServer m_server;
};

} // namespace

TEST_F(SpeechPageTest, TheSectionsComeInTheirOrder)
{
    QStringList titles;
    for (QWidget* child : page()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->objectName().startsWith(QStringLiteral("qrv-section-")))
            titles << child->objectName().mid(12);
    EXPECT_EQ(titles,
              QStringList({"openai_api", "whisper_model", "translate_to_english", "source_language", "ai_correction",
                           "markdown_formatting", "dictionaries", "blocked_phrases", "history"}));
}

TEST_F(SpeechPageTest, AKeyTypedIntoTheFieldIsCheckedThenStoredAndCanBeDeleted)
{
    ApiStandIn api(200);
    OpenAIKeySection* key = page()->keySection();
    EXPECT_EQ(key->field()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(key->field()->inputMethodHints().testFlag(Qt::ImhSensitiveData));
    EXPECT_FALSE(key->saveButton()->isEnabled());
    EXPECT_TRUE(key->deleteButton()->isHidden());
    EXPECT_FALSE(page()->needsKeyWarning()->isHidden()) << "the AI fix needs a key";

    QTest::keyClicks(key->field(), QStringLiteral("  sk-settings-page-0123456789 "));
    ASSERT_TRUE(key->saveButton()->isEnabled());
    key->saveButton()->click();
    EXPECT_FALSE(key->spinner()->isHidden());
    EXPECT_FALSE(key->saveButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !view->keyEntry().isChecking(); }));
    EXPECT_EQ(storedKey(), QStringLiteral("sk-settings-page-0123456789"));
    EXPECT_EQ(key->field()->text(), QStringLiteral("sk-settings-page-0123456789"));
    EXPECT_EQ(key->statusText(), text("key_stored"));
    EXPECT_TRUE(key->spinner()->isHidden());
    EXPECT_FALSE(key->deleteButton()->isHidden());
    EXPECT_TRUE(page()->needsKeyWarning()->isHidden()) << "storing a key hides the AI warning";

    // One more character hides the stored mark; taking it away shows it again.
    QTest::keyClick(key->field(), Qt::Key_X);
    EXPECT_EQ(key->statusText(), QString());
    QTest::keyClick(key->field(), Qt::Key_Backspace);
    EXPECT_EQ(key->statusText(), text("key_stored"));

    key->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !view->keyEntry().isChecking(); }));
    EXPECT_EQ(storedKey(), QString());
    EXPECT_EQ(key->field()->text(), QString());
    EXPECT_TRUE(key->deleteButton()->isHidden());
    EXPECT_FALSE(page()->needsKeyWarning()->isHidden());
}

TEST_F(SpeechPageTest, ARejectedNewKeyKeepsTheStoredOneAndShowsWhy)
{
    storeKey(QStringLiteral("sk-working-0123456789"));
    ApiStandIn api(401);
    OpenAIKeySection* key = page()->keySection();
    ASSERT_TRUE(waitUntil([&] { return key->field()->text() == QStringLiteral("sk-working-0123456789"); }))
        << "the field shows the stored key";
    EXPECT_EQ(key->statusText(), text("key_stored"));
    key->field()->selectAll();
    QTest::keyClicks(key->field(), QStringLiteral("sk-typo"));
    key->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !view->keyEntry().isChecking(); }));
    EXPECT_EQ(storedKey(), QStringLiteral("sk-working-0123456789"));
    EXPECT_EQ(key->statusText(), text("openai_key_invalid"));
    EXPECT_EQ(key->field()->text(), QString());
    EXPECT_FALSE(key->deleteButton()->isHidden()) << "the working key is still there";
    auto* storedLine = key->findChild<QWidget*>(QStringLiteral("qrv-openai-key-stored"));
    ASSERT_NE(storedLine, nullptr);
    EXPECT_FALSE(storedLine->isHidden()) << "the working key is still stored, and the line says so";
    QTest::keyClick(key->field(), Qt::Key_S);
    EXPECT_EQ(key->statusText(), QString()) << "the first typed character clears the message";
}

// A check that decides nothing about the key says what answered, in the
// interface language: never "did not answer" for an answer that came.
TEST_F(SpeechPageTest, ACheckThatCannotDecideSaysWhatAnsweredAndKeepsTheTypedKey)
{
    struct Row {
        const char* name;
        int status;
        qint64 bodyBytes;
        const char* message;
        std::string body = "{\"data\":[]}";
        const char* retryAfter = nullptr;
        QStringList arguments = {};
        // The title of a page that answered in OpenAI's place, shown after
        // the message.
        QString pageTitle = {};
    };
    const std::string rateLimited = R"({"error": {"message": "Rate limit reached for requests", "type": "requests", )"
                                    R"("param": null, "code": "rate_limit_exceeded"}})";
    const Row rows[] = {
        {"redirect", 302, 0, "openai_key_check_redirect"},
        {"ten-megabytes", 200, 10 * 1024 * 1024, "openai_key_check_too_large"},
        {"rate-limit", 429, 0, "openai_key_check_rate_limited", rateLimited},
        // The message stays under the field: a wait of seconds is "a little
        // later", which stays true; a longer one is told as the dictation's
        // notice tells it.
        {"rate-limit-retry-after", 429, 0, "openai_key_check_rate_limited", rateLimited, "20"},
        {"rate-limit-retry-after-minutes",
         429,
         0,
         "openai_key_check_rate_limited_minutes",
         rateLimited,
         "600",
         {QStringLiteral("10")}},
        {"rate-limit-retry-after-hours",
         429,
         0,
         "openai_key_check_rate_limited_hours",
         rateLimited,
         "7200",
         {QStringLiteral("2")}},
        {"quota", 429, 0, "openai_key_check_quota_exhausted",
         R"({"error": {"message": "You exceeded your current quota, please check your plan and billing details.", )"
         R"("type": "insufficient_quota", "param": null, "code": "insufficient_quota"}})"},
        {"proxy-page",
         502,
         0,
         "openai_key_check_proxy_page",
         "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad Gateway</h1></center>"
         "\r\n</body>\r\n</html>\r\n",
         nullptr,
         {},
         QStringLiteral("502 Bad Gateway")},
        // A proxy's refusal page says nothing of the key: the typed key stays
        // and so would a stored one.
        {"proxy-forbidden-page",
         403,
         0,
         "openai_key_check_proxy_page",
         "<html><head><title>403 Forbidden</title></head><body>Access denied by policy</body></html>",
         nullptr,
         {},
         QStringLiteral("403 Forbidden")},
        {"server-error", 503, 0, "openai_key_check_server_error"},
        {"bad-request", 400, 0, "openai_key_check_refused"},
    };
    const QString shots = artifactsDir(QStringLiteral("settings-key-check"));
    for (const Row& row : rows) {
        LocalHttpServer server;
        server.server().Get("/v1/models", [&row](const httplib::Request&, httplib::Response& response) {
            response.status = row.status;
            if (row.status == 302)
                response.set_header("Location", "http://127.0.0.1:9/v1/models");
            if (row.retryAfter)
                response.set_header("Retry-After", row.retryAfter);
            response.set_content(std::string(static_cast<size_t>(row.bodyBytes), ' ') + row.body,
                                 row.pageTitle.isEmpty() ? "application/json" : "text/html");
        });
        server.start();
        qputenv("QRV_OPENAI_BASE_URL", server.baseUrl().toUtf8());
        for (const InterfaceLanguage language :
             {InterfaceLanguage::russian, InterfaceLanguage::ukrainian, InterfaceLanguage::english}) {
            const std::string where = std::string(row.name) + " in " + rawValue(language).toStdString();
            SCOPED_TRACE(where);
            settings->setInterfaceLanguage(language);
            view.reset();
            makeView(SettingsPage::speechRecognition);
            view->resize(view->sizeHint().expandedTo(QSize(640, 600)));
            view->show();
            OpenAIKeySection* key = page()->keySection();
            QTest::keyClicks(key->field(), QStringLiteral("sk-typed-0123456789"));
            key->saveButton()->click();
            ASSERT_TRUE(waitUntil([&] { return !view->keyEntry().isChecking(); }));
            QString expected = localizedText(QString::fromLatin1(row.message), row.arguments, language);
            if (!row.pageTitle.isEmpty())
                expected += QLatin1Char(' ')
                            + localizedText(QStringLiteral("transcription.error.page_title"), {row.pageTitle},
                                            language);
            EXPECT_EQ(key->statusText(), expected);
            EXPECT_EQ(key->field()->text(), QStringLiteral("sk-typed-0123456789"));
            EXPECT_EQ(storedKey(), QString());
            // The message's row has just appeared: let the page lay it out.
            for (int pass = 0; pass < 3; ++pass) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
            }
            expectNothingClipped(key, where);
            key->grab().save(shots
                             + QStringLiteral("/%1-%2.png").arg(QString::fromLatin1(row.name), rawValue(language)));
        }
        qunsetenv("QRV_OPENAI_BASE_URL");
    }
}

// Checking the stored key again: only OpenAI's word that the key is wrong
// removes it from the keyring. OpenAI's other refusals (a region, a missing
// scope) keep it and show OpenAI's words; a refusal in another shape came
// from something between the user and OpenAI; the key stays and the text
// under the field says what answered, with a page's title.
TEST_F(SpeechPageTest, ARefusalThatDoesNotSayTheKeyIsWrongKeepsTheStoredKeyAndSaysWhatAnswered)
{
    const QString stored = QStringLiteral("sk-working-0123456789");
    const QString shots = artifactsDir(QStringLiteral("settings-key-check"));
    for (const RefusalAnswer& row : refusalAnswers()) {
        LocalHttpServer server;
        server.server().Get("/v1/models", [&row](const httplib::Request&, httplib::Response& response) {
            response.status = row.status;
            response.set_content(row.body, row.contentType);
        });
        server.start();
        qputenv("QRV_OPENAI_BASE_URL", server.baseUrl().toUtf8());
        for (const InterfaceLanguage language :
             {InterfaceLanguage::russian, InterfaceLanguage::ukrainian, InterfaceLanguage::english}) {
            const std::string where = std::string(row.name) + " in " + rawValue(language).toStdString();
            SCOPED_TRACE(where);
            ASSERT_NO_FATAL_FAILURE(storeKey(stored));
            settings->setInterfaceLanguage(language);
            view.reset();
            makeView(SettingsPage::speechRecognition);
            view->resize(view->sizeHint().expandedTo(QSize(640, 600)));
            view->show();
            OpenAIKeySection* key = page()->keySection();
            ASSERT_TRUE(waitUntil([&] { return key->field()->text() == stored; }));
            key->saveButton()->click();
            ASSERT_TRUE(waitUntil([&] { return !view->keyEntry().isChecking(); }));
            if (row.deletesTheKey()) {
                EXPECT_EQ(keyringItem(keyring()), QString()) << "OpenAI's word that the key is wrong removes it";
                EXPECT_EQ(key->statusText(), localizedString(QStringLiteral("openai_key_invalid"), language));
                continue;
            }
            EXPECT_EQ(keyringItem(keyring()), stored) << "the keyring still holds the key";
            EXPECT_EQ(key->field()->text(), stored);
            EXPECT_FALSE(key->deleteButton()->isHidden());
            if (row.kind == RefusalKind::requestRefused) {
                EXPECT_EQ(key->statusText(), keyCheckRefusalMessage(row, language));
                if (language != InterfaceLanguage::english) {
                    EXPECT_EQ(appsEnglishIn(key->statusText(), row.shown), QString())
                        << key->statusText().toStdString();
                }
            } else
                EXPECT_EQ(key->statusText(),
                          withServiceDetail(localizedString(QStringLiteral("openai_key_check_proxy_page"), language),
                                            row.shown, language, DetailSource::page));
            for (int pass = 0; pass < 3; ++pass) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
            }
            expectNothingClipped(key, where);
            key->grab().save(
                shots + QStringLiteral("/stored-%1-%2.png").arg(QString::fromLatin1(row.name), rawValue(language)));
        }
        qunsetenv("QRV_OPENAI_BASE_URL");
    }
}

TEST_F(SpeechPageTest, TheHelpButtonOpensTheKeyHelpWindow)
{
    page()->keySection()->helpButton()->click();
    page()->keySection()->helpButton()->click();
    EXPECT_EQ(navigator.calls, QStringList({"openAIKeyHelp", "openAIKeyHelp"}))
        << "the window registry brings an open one to the front";
}

TEST_F(SpeechPageTest, TheModelRowsComeInSizeOrderWithTheRatingOfThisMachine)
{
    const struct {
        WhisperModel model;
        ModelCompatibility rating;
        QColor mark;
    } rows[] = {
        {WhisperModel::tiny, ModelCompatibility::recommended, Palette::green()},
        {WhisperModel::base, ModelCompatibility::recommended, Palette::green()},
        {WhisperModel::small, ModelCompatibility::recommended, Palette::green()},
        {WhisperModel::medium, ModelCompatibility::workable, Palette::yellow()},
        {WhisperModel::turbo, ModelCompatibility::workable, Palette::yellow()},
        {WhisperModel::largeV3, ModelCompatibility::notRecommended, Palette::red()},
    };
    int index = 0;
    for (const auto& row : rows) {
        EXPECT_EQ(WhisperModelsSection::models()[size_t(index++)].model, row.model);
        auto* badge = qobject_cast<FitnessBadge*>(modelsSection()->badge(row.model));
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->compatibility(), row.rating) << row.model.rawValue().toStdString();
        // One dot of the rating's colour, as the setup marks the same model.
        QImage drawn(badge->size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        badge->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        EXPECT_EQ(drawn.pixelColor(6, drawn.height() / 2), row.mark) << row.model.rawValue().toStdString();
        EXPECT_EQ(drawn.pixelColor(drawn.width() - 4, drawn.height() / 2).alpha(), 0) << "nothing beside the dot";
        EXPECT_TRUE(badge->toolTip().contains(QStringLiteral("Ryzen 5 5600U")));
    }
    EXPECT_EQ(action(WhisperModel::tiny), QStringLiteral("download"));
}

TEST_F(SpeechPageTest, TheRatingsAndTheSlowModelQuestionNameThisProcessorAndItsMemory)
{
    settings->setInterfaceLanguage(InterfaceLanguage::russian);
    HardwareProfile machine = proMachine();
    machine.chipDisplayName = QStringLiteral("Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz");
    machine.memoryGB = 8;
    makeView(SettingsPage::speechRecognition, machine);
    EXPECT_EQ(modelsSection()->badge(WhisperModel::largeV3)->toolTip(),
              QStringLiteral("Не рекомендуется для Intel Core i5-8250U с 8\u00a0ГБ памяти"));
    EXPECT_EQ(modelsSection()->badge(WhisperModel::tiny)->toolTip(),
              QStringLiteral("Рекомендуется для Intel Core i5-8250U с 8\u00a0ГБ памяти"));
    answer = Answer::cancel;
    modelsSection()->radioButton(WhisperModel::largeV3)->click();
    ASSERT_EQ(questionMessages.size(), 1);
    EXPECT_TRUE(questionMessages[0].contains(QStringLiteral("для Intel Core i5-8250U с 8\u00a0ГБ памяти")))
        << questionMessages[0].toStdString();
}

TEST_F(SpeechPageTest, AMachineWithoutLocalModelsSeesOnlyTheNote)
{
    HardwareProfile old = proMachine();
    old.chipFamily = ChipFamily::intel;
    makeView(SettingsPage::speechRecognition, old);
    EXPECT_FALSE(modelsSection()->isListShown());
    EXPECT_NE(modelsSection()->findChild<QWidget*>(QStringLiteral("qrv-local-models-unsupported")), nullptr);
    EXPECT_EQ(modelsSection()->totalLabel(), nullptr);
}

TEST_F(SpeechPageTest, ChoosingAModelWritesTheSettingAndTheServiceAndAsksFirstWhenItIsTooBig)
{
    settings->setWhisperModel(QStringLiteral("openai_whisper-small"));
    HoverHighlightButton* base = modelsSection()->radioButton(WhisperModel::base);
    EXPECT_TRUE(modelsSection()->radioButton(WhisperModel::small)->isChecked());
    base->click();
    EXPECT_TRUE(questions.isEmpty()) << "a recommended model needs no question";
    EXPECT_EQ(settings->whisperModel(), QStringLiteral("openai_whisper-base"));
    EXPECT_EQ(m_whisper->modelName(), QStringLiteral("openai_whisper-base"));
    EXPECT_TRUE(base->isChecked());
    EXPECT_TRUE(modelsSection()->warningLine()->isHidden());

    answer = Answer::cancel;
    modelsSection()->radioButton(WhisperModel::largeV3)->click();
    EXPECT_EQ(questions, QStringList({text("slow_model_alert_title")}));
    EXPECT_EQ(settings->whisperModel(), QStringLiteral("openai_whisper-base"));
    EXPECT_FALSE(modelsSection()->radioButton(WhisperModel::largeV3)->isChecked());

    answer = Answer::confirm;
    modelsSection()->radioButton(WhisperModel::largeV3)->click();
    EXPECT_EQ(settings->whisperModel(), QStringLiteral("openai_whisper-large-v3"));
    EXPECT_EQ(m_whisper->modelName(), QStringLiteral("openai_whisper-large-v3"));
    EXPECT_FALSE(modelsSection()->warningLine()->isHidden()) << "the chosen model is not recommended here";

    // The chosen model again: no question, no write.
    questions.clear();
    modelsSection()->radioButton(WhisperModel::largeV3)->click();
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(SpeechPageTest, AStoredIdThatNamesNoModelCountsAsBase)
{
    AppPaths::openSettings()->setValue(QStringLiteral("whisperModel"), QStringLiteral("openai_whisper-gigantic"));
    settings->setWhisperModel(QStringLiteral("openai_whisper-gigantic"));
    EXPECT_TRUE(modelsSection()->radioButton(WhisperModel::base)->isChecked());
    modelsSection()->radioButton(WhisperModel::base)->click();
    EXPECT_EQ(settings->whisperModel(), QStringLiteral("openai_whisper-gigantic")) << "nothing is written";
}

TEST_F(SpeechPageTest, AModelIsDownloadedWithProgressCancelledAndDeletedFromItsRow)
{
    m_slow = true;
    modelsSection()->actionButton(WhisperModel::tiny)->click();
    ASSERT_TRUE(waitUntil([&] { return action(WhisperModel::tiny) == QStringLiteral("model.cancel_download"); }));
    EXPECT_FALSE(modelsSection()->progressBar(WhisperModel::tiny)->isHidden());
    ASSERT_TRUE(waitUntil([&] { return modelsSection()->progressBar(WhisperModel::tiny)->value() > 0; }))
        << "the first chunk shows as progress";
    // A second download while one runs starts nothing.
    modelsSection()->actionButton(WhisperModel::base)->click();
    EXPECT_EQ(action(WhisperModel::base), QStringLiteral("download"));

    modelsSection()->actionButton(WhisperModel::tiny)->click(); // cancel
    ASSERT_TRUE(waitUntil([&] { return action(WhisperModel::tiny) == QStringLiteral("download"); }));
    EXPECT_TRUE(modelsSection()->progressBar(WhisperModel::tiny)->isHidden());
    EXPECT_FALSE(QFileInfo::exists(repository() + QStringLiteral("/openai_whisper-tiny/ggml-tiny.bin.incomplete")));

    // Again, now at full speed: installed, counted in the footer, deleted.
    m_slow = false;
    modelsSection()->actionButton(WhisperModel::tiny)->click();
    ASSERT_TRUE(waitUntil([&] { return action(WhisperModel::tiny) == QStringLiteral("model.delete"); }));
    EXPECT_TRUE(QFileInfo::exists(repository() + QStringLiteral("/openai_whisper-tiny/ggml-tiny.bin")));
    EXPECT_NE(modelsSection()->totalLabel()->text(),
              modelDownloadedSizeText(byteCountText(0, settings->interfaceLanguage()), settings->interfaceLanguage()));
    modelsSection()->actionButton(WhisperModel::tiny)->click();
    ASSERT_TRUE(waitUntil([&] { return action(WhisperModel::tiny) == QStringLiteral("download"); }));
    EXPECT_FALSE(QFileInfo::exists(repository() + QStringLiteral("/openai_whisper-tiny/ggml-tiny.bin")));
}

TEST_F(SpeechPageTest, AFailedDownloadIsShownInTheInterfaceLanguage)
{
    settings->setInterfaceLanguage(InterfaceLanguage::russian);
    modelsSection()->actionButton(WhisperModel::small)->click(); // the hub answers 404
    ASSERT_TRUE(waitUntil([&] { return !modelsSection()->statusLabel()->isHidden(); }));
    // Named, as the list shows several models, with no "try again" that
    // cannot bring it; the tooltip says what the server answered, as the
    // setup's does.
    EXPECT_EQ(modelsSection()->statusLabel()->text(), QStringLiteral("Модели Whisper Small нет на сервере моделей."));
    EXPECT_EQ(modelsSection()->statusLabel()->toolTip(),
              plainToolTip(
                  QStringLiteral("Сервер моделей ответил кодом HTTP\u00a0404 на запрос файла ggml-small.bin.")));
}

// A download into a folder that cannot be written (its path runs through a
// regular file, which stops root too): the line names the model, the tooltip
// the cause with the file or folder, both in the interface language, for a
// speech model and a translation model alike. The system's own words stay
// as they are.
TEST_F(SpeechPageTest, ADownloadIntoAFolderThatCannotBeWrittenNamesTheModelAndTheCause)
{
    const QString shots = artifactsDir(QStringLiteral("settings-models"));
    const auto blockWithAFile = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    };
    const QString speechFolder = repository() + QStringLiteral("/openai_whisper-tiny");
    ASSERT_TRUE(blockWithAFile(speechFolder));
    const QString partial = speechFolder + QStringLiteral("/ggml-tiny.bin.incomplete");
    const QString translationFolder = TranslationModelStore::incompleteFolder(LocalTranslationModel::opusMtRuEn);
    ASSERT_TRUE(blockWithAFile(translationFolder));
    const QString notADirectory = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    const struct {
        InterfaceLanguage language;
        QString speechLine;
        QString speechTip;
        QString translationLine;
        QString translationTip;
    } rows[] = {
        {InterfaceLanguage::russian, QStringLiteral("Не удалось скачать модель Whisper Tiny. Попробуйте ещё раз."),
         QStringLiteral("Не удалось записать файл «%1»: %2").arg(partial, notADirectory),
         QStringLiteral("Не удалось скачать модель перевода «Русский → английский». Попробуйте ещё раз."),
         QStringLiteral("Не удалось подготовить папку «%1».").arg(translationFolder)},
        {InterfaceLanguage::english, QStringLiteral("Whisper Tiny could not be downloaded. Try again."),
         QStringLiteral("Could not write “%1”: %2").arg(partial, notADirectory),
         QStringLiteral("The translation model “Russian → English” could not be downloaded. Try again."),
         QStringLiteral("Could not prepare the folder “%1”.").arg(translationFolder)},
    };
    for (const auto& row : rows) {
        const std::string where = rawValue(row.language).toStdString();
        SCOPED_TRACE(where);
        settings->setInterfaceLanguage(row.language);
        view.reset();
        makeView(SettingsPage::speechRecognition);
        view->resize(view->sizeHint().expandedTo(QSize(640, 600)));
        view->show();

        modelsSection()->actionButton(WhisperModel::tiny)->click();
        QLabel* speech = modelsSection()->statusLabel();
        ASSERT_TRUE(waitUntil([&] { return !speech->isHidden() && !m_models->downloadingModelName(); }));
        EXPECT_EQ(speech->text(), row.speechLine);
        EXPECT_EQ(speech->toolTip(), plainToolTip(row.speechTip));
        EXPECT_EQ(action(WhisperModel::tiny), QStringLiteral("download")) << "it can be asked for again";

        page()->translationAction(0)->click();
        auto* translation = page()->findChild<QLabel*>(QStringLiteral("qrv-translation-status"));
        ASSERT_NE(translation, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !translation->isHidden() && !m_translation->downloadingModel(); }));
        EXPECT_EQ(translation->text(), row.translationLine);
        EXPECT_EQ(translation->toolTip(), plainToolTip(row.translationTip));

        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        page()->grab().save(shots + QStringLiteral("/cannot-write-%1.png").arg(rawValue(row.language)));
    }
}

// A proxy that asks for a password is named in the line, in the interface
// language, with what to do and no "try again"; no English tooltip beside it.
TEST_F(SpeechPageTest, AProxyAskingForAPasswordIsNamedInTheLine)
{
    settings->setInterfaceLanguage(InterfaceLanguage::ukrainian);
    answerWith("ggml-small.bin", 407);
    modelsSection()->actionButton(WhisperModel::small)->click();
    ASSERT_TRUE(waitUntil([&] { return !modelsSection()->statusLabel()->isHidden(); }));
    // Named, as the list shows several models.
    EXPECT_EQ(modelsSection()->statusLabel()->text(),
              QStringLiteral("Не вдалося завантажити модель Whisper Small. ")
                  + localizedString(QStringLiteral("network.failure.proxy_password"), InterfaceLanguage::ukrainian));
    EXPECT_EQ(modelsSection()->statusLabel()->toolTip(), QString());
}

// A model the server said it lacks, whoever asked (a download from this
// list, or the setup asking the server before it offers a model), is marked
// in the list while the server lacks it, with no Download that cannot bring
// it; the models the server has keep theirs.
TEST_F(SpeechPageTest, AModelTheServerLacksIsMarkedWithoutADownloadWhileItLacksIt)
{
    const QString shots = artifactsDir(QStringLiteral("settings-models"));
    // Found missing by this list's own download.
    modelsSection()->actionButton(WhisperModel::small)->click(); // the hub answers 404
    ASSERT_TRUE(waitUntil([&] { return m_models->isMissingOnHub(kSmall); }));
    // Found missing by a question to the server, as the setup asks it.
    ASSERT_TRUE(waitForFuture(m_models->askHub(QStringLiteral("openai_whisper-medium"))));
    for (const InterfaceLanguage language :
         {InterfaceLanguage::russian, InterfaceLanguage::ukrainian, InterfaceLanguage::english}) {
        const std::string where = rawValue(language).toStdString();
        SCOPED_TRACE(where);
        settings->setInterfaceLanguage(language);
        view.reset();
        makeView(SettingsPage::speechRecognition);
        view->resize(view->sizeHint().expandedTo(QSize(640, 600)));
        view->show();
        for (const WhisperModel model : {WhisperModel::small, WhisperModel::medium}) {
            SCOPED_TRACE(model.rawValue().toStdString());
            EXPECT_TRUE(modelsSection()->actionButton(model)->isHidden()) << "no Download that cannot bring it";
            QWidget* mark = modelsSection()->notOnServerMark(model);
            ASSERT_NE(mark, nullptr);
            EXPECT_FALSE(mark->isHidden());
            const QList<QLabel*> labels = mark->findChildren<QLabel*>();
            EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [language](QLabel* label) {
                return label->text() == localizedString(QStringLiteral("model.not_on_server"), language);
            }));
        }
        for (const WhisperModel model : {WhisperModel::tiny, WhisperModel::base, WhisperModel::turbo}) {
            SCOPED_TRACE(model.rawValue().toStdString());
            EXPECT_FALSE(modelsSection()->actionButton(model)->isHidden());
            EXPECT_EQ(action(model), QStringLiteral("download"));
            EXPECT_TRUE(modelsSection()->notOnServerMark(model)->isHidden());
        }
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        expectNothingClipped(modelsSection(), where);
        modelsSection()->grab().save(shots + QStringLiteral("/not-on-server-%1.png").arg(rawValue(language)));
    }
}

// The mark is the server's last word: opening the page asks again about
// each marked model, and an answer that the server has it now clears the
// mark and the line about it, and offers Download again. The server that
// still lacks a file keeps its mark.
TEST_F(SpeechPageTest, OpeningThePageAgainAsksTheServerAndClearsTheMarkOfAModelItNowHas)
{
    modelsSection()->actionButton(WhisperModel::small)->click(); // the hub answers 404
    ASSERT_TRUE(waitUntil([&] { return m_models->isMissingOnHub(kSmall); }));
    ASSERT_TRUE(waitForFuture(m_models->askHub(QStringLiteral("openai_whisper-medium"))));
    ASSERT_TRUE(m_models->isMissingOnHub(QStringLiteral("openai_whisper-medium")));
    ASSERT_TRUE(waitUntil([&] { return !modelsSection()->statusLabel()->isHidden(); }));

    const auto hubQuestions = [this] { return WhisperModelHubTest::questions(); };
    answerWith("ggml-small.bin", 200);
    const int asked = int(hubQuestions().size());
    view.reset();
    makeView(SettingsPage::speechRecognition);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return !m_models->isMissingOnHub(kSmall); }));
    ASSERT_TRUE(waitUntil([&] { return hubQuestions().size() >= asked + 2; }));
    EXPECT_EQ(hubQuestions().mid(asked).size(), 2) << hubQuestions().join(u',').toStdString();
    EXPECT_TRUE(hubQuestions().mid(asked).contains(QStringLiteral("ggml-small.bin")));
    EXPECT_TRUE(hubQuestions().mid(asked).contains(QStringLiteral("ggml-medium-q5_0.bin")));
    EXPECT_FALSE(modelsSection()->actionButton(WhisperModel::small)->isHidden());
    EXPECT_EQ(action(WhisperModel::small), QStringLiteral("download"));
    EXPECT_TRUE(modelsSection()->notOnServerMark(WhisperModel::small)->isHidden());
    EXPECT_TRUE(modelsSection()->statusLabel()->isHidden()) << "no line about a file the server has";
    // Medium is still missing: marked, without a Download.
    ASSERT_TRUE(waitUntil([&] { return !m_models->isAskingHub(); }));
    EXPECT_TRUE(m_models->isMissingOnHub(QStringLiteral("openai_whisper-medium")));
    EXPECT_TRUE(modelsSection()->actionButton(WhisperModel::medium)->isHidden());
    EXPECT_FALSE(modelsSection()->notOnServerMark(WhisperModel::medium)->isHidden());
}

TEST(ByteCountText, SizesReadAsFileSizes)
{
    const struct {
        qint64 bytes;
        InterfaceLanguage language;
        const char* expected;
    } rows[] = {
        {0, InterfaceLanguage::english, "0 B"},
        {75'000'000, InterfaceLanguage::english, "75 MB"},
        {310'000'000, InterfaceLanguage::english, "310 MB"},
        {1'500'000'000, InterfaceLanguage::english, "1.5 GB"},
        {3'000'000'000, InterfaceLanguage::english, "3 GB"},
        {1'500'000'000, InterfaceLanguage::russian, "1,5\u00a0ГБ"},
        {308'000'000, InterfaceLanguage::ukrainian, "308\u00a0МБ"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(byteCountText(row.bytes, row.language), QString::fromUtf8(row.expected)) << row.bytes;
}

TEST_F(SpeechPageTest, TheTranslationRowsDownloadAndCancelThroughTheService)
{
    QPushButton* ruEn = page()->translationAction(0);
    EXPECT_EQ(ruEn->property("modelAction").toString(), QStringLiteral("download"));
    ruEn->click();
    EXPECT_EQ(m_translation->downloadingModel(), std::optional(LocalTranslationModel::opusMtRuEn));
    EXPECT_EQ(ruEn->property("modelAction").toString(), QStringLiteral("model.cancel_download"));
    EXPECT_FALSE(page()->translationProgress(0)->isHidden());
    ruEn->click();
    ASSERT_TRUE(waitUntil([&] { return !m_translation->downloadingModel(); }));
    EXPECT_EQ(ruEn->property("modelAction").toString(), QStringLiteral("download"));
}

// The model hub has no translation model files: the row says the model is
// not on the server, in the interface language, and asks for no new try.
TEST_F(SpeechPageTest, ATranslationModelTheServerDoesNotHaveIsSaidSo)
{
    settings->setInterfaceLanguage(InterfaceLanguage::russian);
    page()->translationAction(0)->click();
    ASSERT_TRUE(waitUntil([&] { return !m_translation->downloadingModel(); }, std::chrono::seconds(60)));
    EXPECT_EQ(m_translation->lastDownloadFailure().httpStatus, 404);
    auto* status = page()->findChild<QLabel*>(QStringLiteral("qrv-translation-status"));
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !status->isHidden(); }));
    EXPECT_EQ(status->text(), QStringLiteral("Этой модели перевода нет на сервере моделей."));
    // Its row offers no Download that cannot bring it, for the rest of the
    // run, also once the status line speaks of the other model.
    auto* mark = page()->findChild<QWidget*>(QStringLiteral("qrv-translation-not-on-server-opus-mt-ru-en"));
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->isHidden());
    EXPECT_TRUE(page()->translationAction(0)->isHidden());
    page()->translationAction(1)->click();
    ASSERT_TRUE(waitUntil([&] { return !m_translation->downloadingModel(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(mark->isHidden());
    EXPECT_TRUE(page()->translationAction(0)->isHidden());
}

// A model whose folder cannot be removed: the line says the model was not
// deleted and its tooltip names the folder, both in the interface language,
// for a speech model and a translation model alike.
TEST_F(SpeechPageTest, AModelFolderThatCannotBeRemovedIsNamedInTheInterfaceLanguage)
{
    settings->setInterfaceLanguage(InterfaceLanguage::ukrainian);
    const auto expectNamed = [](const QLabel* status, const QString& folder) {
        ASSERT_TRUE(waitUntil([&] { return !status->isHidden(); }));
        EXPECT_EQ(status->text(), QStringLiteral("Не вдалося видалити модель"));
        EXPECT_EQ(status->toolTip(), plainToolTip(QStringLiteral("Не вдалося видалити «%1».").arg(folder)));
    };

    modelsSection()->actionButton(WhisperModel::tiny)->click();
    ASSERT_TRUE(waitUntil([&] { return action(WhisperModel::tiny) == QStringLiteral("model.delete"); }));
    const QString speechFolder = repository() + QStringLiteral("/openai_whisper-tiny");
    const UnremovableFolder speechStuck(speechFolder + QStringLiteral("/nested"));
    ASSERT_TRUE(speechStuck.isMade());
    modelsSection()->actionButton(WhisperModel::tiny)->click();
    ASSERT_NO_FATAL_FAILURE(expectNamed(modelsSection()->statusLabel(), speechFolder));

    const QString translationFolder = TranslationModelStore::modelFolder(LocalTranslationModel::opusMtRuEn);
    for (const QString& name : localTranslationModelFiles()) {
        QDir().mkpath(translationFolder);
        QFile file(translationFolder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const UnremovableFolder translationStuck(translationFolder + QStringLiteral("/nested"));
    ASSERT_TRUE(translationStuck.isMade());
    m_translation->refreshModelStates();
    ASSERT_EQ(page()->translationAction(0)->property("modelAction").toString(), QStringLiteral("model.delete"));
    page()->translationAction(0)->click();
    ASSERT_NO_FATAL_FAILURE(
        expectNamed(page()->findChild<QLabel*>(QStringLiteral("qrv-translation-status")), translationFolder));
}

TEST_F(SpeechPageTest, ThePreferenceControlsWriteTheirSettings)
{
    page()->alwaysLocalTranslation()->click();
    EXPECT_TRUE(settings->alwaysUseLocalTranslation());

    page()->autoAIFix()->click();
    EXPECT_TRUE(settings->autoAIFixAfterTranscription()) << "it can be switched on without a key";

    QComboBox* language = page()->recognitionLanguage();
    EXPECT_EQ(language->currentText(), text("automatic")) << "a fresh install detects the language";
    int changes = 0;
    QObject::connect(settings.get(), &AppSettings::recognitionLanguageChanged, [&changes] { ++changes; });
    QTest::keyClick(language, Qt::Key_Down); // the next option: Russian
    EXPECT_EQ(settings->recognitionLanguage(), RecognitionLanguage::russian);
    EXPECT_EQ(changes, 1);
    emit language->activated(language->currentIndex()); // the same language again
    EXPECT_EQ(changes, 1) << "choosing the selected language writes nothing";

    QComboBox* markdown = page()->markdownMode();
    EXPECT_EQ(markdown->currentIndex(), 2) << "markdown with rich text by default";
    markdown->setCurrentIndex(0);
    emit markdown->activated(0);
    EXPECT_EQ(settings->markdownFormattingMode(), MarkdownFormattingMode::plain);
    EXPECT_EQ(AppPaths::openSettings()->value(QStringLiteral("markdownFormattingMode")).toString(),
              QStringLiteral("plain"));
}
