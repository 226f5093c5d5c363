// SPDX-License-Identifier: MIT
// What the user is told when the cloud recognition fails, through the app's
// own composition: a local stand-in for OpenAI answers each failure a
// service or a proxy can give, and a failed dictation is retried from the
// history list in the main window. The notice says in the interface
// language what happened and what to do; the main window's message keeps
// the service's own words; the card that was clicked says why it failed.
#include "shell/AppDelegate.h"
#include "shell/AppServices.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/Localizer.h"
#include "core/OpenAIKeyStorage.h"
#include "core/TranscriptionError.h"
#include "dictation/DictationCoordinator.h"
#include "history/TranscriptionHistoryStore.h"
#include "history/ui/TranscriptionHistoryView.h"
#include "platform/KeychainSecretStore.h"
#include "shell/Relauncher.h"
#include "shell/SetupGate.h"
#include "shell/ToastPanel.h"
#include "shell/ToastPresenter.h"
#include "shell/UpdateState.h"
#include "shell/mainview/ContentView.h"
#include "shell/mainview/StateArea.h"
#include "support/LocalHttpServer.h"
#include "support/ManualClock.h"
#include "support/OpenAIRefusals.h"
#include "support/ScreenshotChecks.h"
#include "support/SessionServices.h"
#include "support/TestUtil.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

const QString kKey = QStringLiteral("sk-test-4f1c9a0b7e2d44c1a9f3");

// A message of 15,000 characters with the control characters a hostile or
// broken service may put in it.
std::string longMessageJson()
{
    // Escaped as JSON carries them: CR LF, ESC, BEL, a right-to-left
    // override and, at the end, NUL.
    std::string message = "The server had an error\\r\\n while \\u001b[31mprocessing\\u0007 your "
                          "request.\\u202e ";
    while (message.size() < 15000)
        message += "Overloaded shard again and again ";
    message += "\\u0000after the NUL";
    return "{\"error\": {\"message\": \"" + message + "\", \"type\": \"server_error\"}}";
}

struct Answer {
    const char* name;
    int status;
    std::string body;
    const char* contentType;
    // The notice's table key; its arguments are the status and moreArguments.
    const char* noticeKey;
    // The service's own words the main window shows after the notice's
    // sentence (or the title of a page that answered in its place); "" when
    // there are none to show.
    QString detail;
    bool offersKeySettings = false;
    // The answer's Retry-After header, when it has one.
    const char* retryAfter = nullptr;
    QStringList moreArguments = {};
    bool detailIsAPageTitle = false;
    // The card's wording when it is not the notice's: the card stays until
    // the next retry, so it tells a wait without a countdown.
    const char* cardKey = nullptr;
    // The card quotes the service's words after its sentence, as the main
    // window does (OpenAI's refusal of the request, which says why).
    bool quotedOnCard = false;
};

// A page as proxies and captive portals serve it: the title, then inline
// styles up to `bytes`.
std::string stylishPage(const std::string& title, size_t bytes)
{
    std::string page = "<!DOCTYPE html><html><head><title>" + title + "</title><style>";
    while (page.size() < bytes)
        page += "body{font-family:sans-serif;margin:40px auto;max-width:640px;color:#222;background:#fafafa}\n";
    return page + "</style></head><body><h1>Blocked</h1></body></html>";
}

const std::string kRateLimitJson =
    "{\n    \"error\": {\n        \"message\": \"Rate limit reached for whisper-1 in organization org-test on requests "
    "per min (RPM): Limit 3, Used 3, Requested 1. Please try again in 20s.\",\n        \"type\": \"requests\",\n"
    "        \"param\": null,\n        \"code\": \"rate_limit_exceeded\"\n    }\n}\n";
const std::string kQuotaJson =
    "{\n    \"error\": {\n        \"message\": \"You exceeded your current quota, please check your plan and billing "
    "details.\",\n        \"type\": \"insufficient_quota\",\n        \"param\": null,\n        \"code\": "
    "\"insufficient_quota\"\n    }\n}\n";

std::vector<Answer> answers()
{
    std::vector<Answer> all{
        {"server-error-with-a-15000-character-message", 500, longMessageJson(), "application/json",
         "transcription.error.server", QStringLiteral("<long>")},
        {"server-error-of-10-mb", 500, std::string(10 * 1024 * 1024, 'x'), "text/plain", "transcription.error.server",
         QString()},
        // A page in OpenAI's place: a proxy or another device answered.
        {"proxy-page",
         502,
         "<html><head><title>502 Bad Gateway</title></head><body><center><h1>502 Bad Gateway</h1></center>"
         "<hr><center>nginx</center></body></html>",
         "text/html",
         "transcription.error.proxy_page",
         QStringLiteral("502 Bad Gateway"),
         false,
         nullptr,
         {},
         true},
        // OpenAI's 429 says in its code whether requests came too fast or
        // the account's quota is used up; Retry-After, when sent, says how
        // long to wait.
        {"rate-limit", 429, "{\"error\": {\"message\": \"Rate limit reached for requests\", \"type\": \"requests\"}}",
         "application/json", "transcription.error.rate_limited", QStringLiteral("Rate limit reached for requests")},
        {"rate-limit-retry-after",
         429,
         kRateLimitJson,
         "application/json",
         "transcription.error.rate_limited_seconds",
         QStringLiteral("Rate limit reached for whisper-1 in organization org-test on requests per min (RPM): Limit "
                        "3, Used 3, Requested 1. Please try again in 20s."),
         false,
         "20",
         {QStringLiteral("20")},
         false,
         "transcription.error.rate_limited"},
        {"quota", 429, kQuotaJson, "application/json", "transcription.error.quota_exhausted",
         QStringLiteral("You exceeded your current quota, please check your plan and billing details.")},
        {"redirect", 302, "<html><body>Moved</body></html>", "text/html", "transcription.error.redirect", QString()},
        // A page too large to read is still a page.
        {"bad-gateway-page-of-1-mb",
         502,
         stylishPage("502 Bad Gateway", 1024 * 1024),
         "text/html",
         "transcription.error.proxy_page",
         QStringLiteral("502 Bad Gateway"),
         false,
         nullptr,
         {},
         true},
    };
    // OpenAI's refusals and what answers in its place: only OpenAI's word
    // that the key is wrong sends the user to the key settings; its other
    // refusals are told in the interface language with what to do (a region
    // of their own), OpenAI's words quoted after the sentence in the main
    // window and on the card; none of them touches the key.
    for (const test::RefusalAnswer& refusal : test::refusalAnswers()) {
        Answer answer{refusal.name, refusal.status, refusal.body, refusal.contentType, nullptr, refusal.shown};
        switch (refusal.kind) {
        case RefusalKind::keyRejected:
            answer.noticeKey = "transcription.error.key_refused";
            answer.offersKeySettings = true;
            break;
        case RefusalKind::requestRefused:
            answer.noticeKey = refusal.isRegionRefusal() ? "transcription.error.region_refused"
                                                         : "transcription.error.request_refused";
            answer.quotedOnCard = true;
            break;
        case RefusalKind::answeredInPlace:
        case RefusalKind::other:
            answer.noticeKey = "transcription.error.proxy_page";
            answer.detailIsAPageTitle = true;
            break;
        }
        all.push_back(answer);
    }
    return all;
}

class CloudFailureNotices : public ::testing::Test {
protected:
    CloudFailureNotices()
    {
        QFile::remove(AppPaths::settingsFilePath());
        const auto store = AppPaths::openSettings();
        store->setValue(SetupGate::kSetupCompletedVersionKey, 1);
        store->sync();
        settings = std::make_unique<AppSettings>(AppSettingsEnvironment{});
        openAIKey.migrateLegacyKey();
        bool stored = false;
        openAIKey.setKey(kKey, [&](auto) { stored = true; });
        waitUntil([&] { return stored; });
        settings->setTranscriptionEngine(TranscriptionEngine::openai);
        // The main window as a returning user sees it: no tour over it.
        settings->setHasSeenMainOnboarding(true);
        settings->setIsMainOnboardingActive(false);
        settings->setHasSeenPermissionsOnboarding(true);
        relauncher = std::make_unique<Relauncher>(settings->store(), QStringLiteral("/nonexistent/app"), 1,
                                                  [](const QString&, const QStringList&) { return true; });
    }

    ~CloudFailureNotices() override
    {
        view.reset();
        delegate.reset();
        qunsetenv("QRV_OPENAI_BASE_URL");
    }

    void makeApp()
    {
        delegate = std::make_unique<AppDelegate>(AppDelegateParts{*settings, openAIKey, test::sessionPermissions(),
                                                                  test::thisMachine(), updateState, clock, *relauncher,
                                                                  toasts, DeveloperLogStore::shared(), nullptr});
        view.reset(static_cast<ContentView*>(delegate->makeMainContent()));
        view->show();
    }

    // A failed dictation as the history keeps it: no text, its recording kept.
    TranscriptionHistoryItem failedDictation()
    {
        const QString audio = test::testTempDir() + QStringLiteral("/failed.wav");
        QFile file(audio);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(44 + 32000, '\0'));
        file.close();
        auto item = delegate->services().history().add(QString(), QString(), RecognitionLanguage::english,
                                                       QUrl::fromLocalFile(audio), {}, 10);
        EXPECT_TRUE(item.has_value());
        return *item;
    }

    QAbstractButton* rowText(const QUuid& id)
    {
        TranscriptionHistoryView* list = view->historyView();
        QWidget* row = list ? list->rowFor(id) : nullptr;
        return row ? row->findChild<QAbstractButton*>(QStringLiteral("historyText")) : nullptr;
    }

    // What the item's card in the open history list says in place of a text.
    QString statusOnCard(const QUuid& id)
    {
        TranscriptionHistoryView* list = view->historyView();
        QWidget* row = list ? list->rowFor(id) : nullptr;
        auto* status = row ? row->findChild<QLabel*>(QStringLiteral("historyItemStatus")) : nullptr;
        return status ? status->text() : QString();
    }

    // Lets the windows lay out what just changed before they are looked at.
    static void settle()
    {
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }

    QString toastShown()
    {
        auto* panel = qobject_cast<ToastPanel*>(toasts.currentPanel());
        return panel ? panel->message() : QString();
    }

    // One keyring client for the whole program, never destroyed: a keyring
    // call still under way when a test ends must not find it gone.
    static KeychainSecretStore& keyring()
    {
        static auto* store = new KeychainSecretStore;
        return *store;
    }

    // What the keyring item holds, read from the daemon itself.
    static QString keyringItem()
    {
        std::optional<SecretReadResult> result;
        keyring().read(AppKeychainSecretStore::kService, AppKeychainSecretStore::kAccount,
                       [&](SecretReadResult r) { result = std::move(r); });
        if (!waitUntil([&] { return result.has_value(); }) || result->status != SecretStatus::Ok)
            return QString();
        return QString::fromUtf8(result->data);
    }

    OpenAIKeyStorage openAIKey{keyring(), test::testTempDir(), {}};
    std::unique_ptr<AppSettings> settings;
    UpdateState updateState;
    test::ManualClock clock;
    ToastPresenter toasts{clock};
    std::unique_ptr<Relauncher> relauncher;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<ContentView> view;
};

} // namespace

TEST_F(CloudFailureNotices, ARetryFromTheHistoryIsToldOnItsCardInTheMainWindowAndAsANoticeForEveryFailure)
{
    test::LocalHttpServer server;
    std::mutex mutex;
    std::optional<Answer> current;
    std::atomic<int> requests{0};
    server.server().Post("/v1/audio/transcriptions", [&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        std::lock_guard lock(mutex);
        response.status = current->status;
        if (current->status == 302)
            response.set_header("Location", "http://127.0.0.1:9/elsewhere");
        if (current->retryAfter)
            response.set_header("Retry-After", current->retryAfter);
        response.set_content(current->body, current->contentType);
    });
    server.start();
    qputenv("QRV_OPENAI_BASE_URL", server.baseUrl().toUtf8());
    ASSERT_TRUE(waitUntil([&] { return openAIKey.hasUsableKey(); }));

    makeApp();
    const TranscriptionHistoryItem item = failedDictation();
    const QString shots = test::artifactsDir(QStringLiteral("cloud-failures"));
    const int quarterOfA768Screen = 768 / 4;

    for (const Answer& answer : answers()) {
        {
            std::lock_guard lock(mutex);
            current = answer;
        }
        for (const InterfaceLanguage language :
             {InterfaceLanguage::russian, InterfaceLanguage::ukrainian, InterfaceLanguage::english}) {
            const QString lang = rawValue(language);
            const std::string where = std::string(answer.name) + " in " + lang.toStdString();
            SCOPED_TRACE(where);
            settings->setInterfaceLanguage(language);
            clock.advance(20s); // the notices of the previous round are gone
            ASSERT_EQ(toasts.currentPanel(), nullptr);
            const int before = requests.load();

            // The user clicks the failed card in the history list.
            view->setShowHistory(true);
            QAbstractButton* text = rowText(item.id);
            ASSERT_NE(text, nullptr);
            text->click();
            ASSERT_TRUE(waitUntil([&] { return requests.load() == before + 1 && toasts.currentPanel() != nullptr; }))
                << "the retry's failure gave no notice";

            const QString notice = localizedText(QString::fromLatin1(answer.noticeKey),
                                                 QStringList{QString::number(answer.status)} + answer.moreArguments,
                                                 language);
            // The notice: what happened and what to do, in the interface
            // language, without the service's words or any markup.
            EXPECT_EQ(toastShown(), notice);
            // OpenAI's refusal of the request: nothing of the app's in
            // English on a Russian or Ukrainian screen, OpenAI's words quoted
            // where the detail is shown.
            const bool checkLanguage = answer.quotedOnCard && language != InterfaceLanguage::english;
            if (checkLanguage) {
                EXPECT_EQ(test::appsEnglishIn(toastShown(), QString()), QString()) << toastShown().toStdString();
            }
            QWidget* panel = toasts.currentPanel();
            EXPECT_LE(panel->height(), quarterOfA768Screen);
            panel->grab().save(shots + QStringLiteral("/notice-%1-%2.png").arg(QString::fromLatin1(answer.name), lang));

            // The card that was clicked says why, and that a click tries again.
            ASSERT_TRUE(waitUntil(
                [&] { return view->historyView() && !view->historyView()->retryingItemIDs().contains(item.id); }));
            auto* status = view->historyView()->rowFor(item.id)->findChild<QLabel*>(
                QStringLiteral("historyItemStatus"));
            ASSERT_NE(status, nullptr);
            QString cardSentence = answer.cardKey ? localizedText(QString::fromLatin1(answer.cardKey),
                                                                  QStringList{QString::number(answer.status)}, language)
                                                  : notice;
            if (answer.quotedOnCard)
                cardSentence = withServiceDetail(cardSentence, answer.detail, language);
            EXPECT_TRUE(status->text().startsWith(cardSentence)) << status->text().toStdString();
            EXPECT_TRUE(status->text().endsWith(
                localizedString(QStringLiteral("history.retry_failed_click_to_retry"), language)));
            const QString cardSaid = status->text();
            if (checkLanguage) {
                EXPECT_EQ(test::appsEnglishIn(cardSaid, answer.detail), QString()) << cardSaid.toStdString();
            }
            settle();
            test::expectNothingClipped(view->historyView(), where + " history");
            view->historyView()->grab().save(
                shots + QStringLiteral("/history-%1-%2.png").arg(QString::fromLatin1(answer.name), lang));

            // The main window's message keeps the service's words after the
            // sentence, fit for a label; never the key's placeholder.
            view->setShowHistory(false);
            view->refresh();
            ASSERT_TRUE(delegate->coordinator().errorMessage().has_value());
            const QString message = *delegate->coordinator().errorMessage();
            EXPECT_TRUE(message.startsWith(notice)) << message.toStdString();
            if (answer.detail == QStringLiteral("<long>")) {
                const QString said = message.mid(notice.size());
                EXPECT_LE(said.size(), 340);
                EXPECT_TRUE(said.contains(QStringLiteral("The server had an error while"))) << said.toStdString();
                EXPECT_FALSE(said.contains(QChar(0x202E))) << "a direction override reached the label";
                EXPECT_TRUE(said.contains(QChar(0x2026))) << "cut with an ellipsis";
                for (const QChar c : said)
                    EXPECT_FALSE(c.category() == QChar::Other_Control) << "control character " << int(c.unicode());
            } else if (answer.detail.isEmpty()) {
                EXPECT_EQ(message, notice);
            } else if (answer.detailIsAPageTitle) {
                EXPECT_EQ(message, notice + QLatin1Char(' ')
                                       + localizedText(QStringLiteral("transcription.error.page_title"),
                                                       {answer.detail}, language));
            } else {
                EXPECT_EQ(message, withServiceDetail(notice, answer.detail, language));
            }
            if (checkLanguage) {
                EXPECT_EQ(test::appsEnglishIn(message, answer.detail), QString()) << message.toStdString();
                EXPECT_TRUE(message.endsWith(QStringLiteral("«") + answer.detail + QStringLiteral("»")))
                    << message.toStdString();
            }
            EXPECT_FALSE(message.contains(QStringLiteral("<redacted>")));
            EXPECT_FALSE(message.contains(QStringLiteral("<html")));
            EXPECT_FALSE(message.contains(kKey));
            settle();
            ASSERT_EQ(view->stateArea()->content(), StateArea::Content::error);
            auto* label = view->stateArea()->findChild<QLabel*>(QStringLiteral("errorMessage"));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), message);
            auto* settingsButton = view->stateArea()->findChild<QPushButton*>(QStringLiteral("settingsShortcut"));
            EXPECT_EQ(settingsButton != nullptr, answer.offersKeySettings);
            test::expectNothingClipped(view.get(), where + " main window");
            view->grab().save(shots + QStringLiteral("/main-%1-%2.png").arg(QString::fromLatin1(answer.name), lang));

            // Recognition leaves the key where it is, whoever refused.
            EXPECT_EQ(keyringItem(), kKey) << "the keyring still holds the key";
            EXPECT_TRUE(openAIKey.hasUsableKey());

            // The list opened again still says why on the card.
            view->setShowHistory(true);
            ASSERT_NE(view->historyView(), nullptr);
            EXPECT_EQ(statusOnCard(item.id), cardSaid);
            view->setShowHistory(false);
        }
    }

    // Opened after the interface language changed, the card says it in the
    // new language.
    settings->setInterfaceLanguage(InterfaceLanguage::russian);
    view->setShowHistory(true);
    const QString notice = localizedText(QString::fromLatin1(answers().back().noticeKey),
                                         {QString::number(answers().back().status)}, InterfaceLanguage::russian);
    EXPECT_TRUE(statusOnCard(item.id).startsWith(notice)) << statusOnCard(item.id).toStdString();
}
