// SPDX-License-Identifier: MIT
// Every transport failure, in every window that tells one, in every
// interface language: a model download's line (the setup's words and the
// settings' line), the report form and the update dialog each name the
// failure with its own sentence, and a Russian or Ukrainian screen shows no
// English sentence.
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "core/ModelDownloadFailureText.h"
#include "core/NetworkFailureText.h"
#include "core/TranscriptionError.h"
#include "feedback/FeedbackService.h"
#include "shell/UpdateDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace qrv;

namespace {

// Every kind, `other` last: a kind added later is in the table too.
QList<NetworkFailure> allFailures()
{
    QList<NetworkFailure> all;
    for (int kind = int(NetworkFailure::none) + 1; kind <= int(NetworkFailure::other); ++kind)
        all << NetworkFailure(kind);
    return all;
}
const QList<NetworkFailure> kAllFailures = allFailures();

// A sentence of Latin letters alone ("Try again.", "The proxy ..."): English
// left on a Russian or Ukrainian screen. Names (OpenAI, HTTP) sit inside
// Cyrillic sentences and do not count.
bool hasLatinOnlySentence(const QString& text)
{
    static const QRegularExpression sentenceEnd(QStringLiteral("(?<=[.!?…])\\s+"));
    static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    for (const QString& sentence : text.split(sentenceEnd, Qt::SkipEmptyParts)) {
        if (!sentence.contains(cyrillic) && sentence.contains(latinWord))
            return true;
    }
    return false;
}

std::string where(NetworkFailure failure, InterfaceLanguage language, const char* window)
{
    return networkFailureKey(failure).toStdString() + " in " + rawValue(language).toStdString() + ", " + window;
}

// The one visible update dialog.
QMessageBox* shownUpdateDialog()
{
    QMessageBox* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            EXPECT_EQ(found, nullptr) << "one update dialog at a time";
            found = box;
        }
    }
    return found;
}

} // namespace

// The tables themselves hold each failure's sentence in each language: a
// lookup alone would fall back to English, then to the key, and never fail.
TEST(TransportFailureTexts, EveryLanguagesOwnTableHoldsEachFailuresSentence)
{
    for (const NetworkFailure failure : kAllFailures) {
        for (const InterfaceLanguage language : kAllInterfaceLanguages) {
            const auto own = Localizer::shared().ownString(networkFailureKey(failure), language);
            ASSERT_TRUE(own.has_value()) << where(failure, language, "table");
            EXPECT_FALSE(own->isEmpty()) << where(failure, language, "table");
            if (language != InterfaceLanguage::english) {
                EXPECT_FALSE(hasLatinOnlySentence(*own)) << where(failure, language, "table");
            }
        }
    }
    for (const char* key :
         {"model.download.failed_network.speech", "model.download.failed_network.translation",
          "feedback.saved_not_sent", "shell.update.checking", "transcription.error.not_text",
          "setup.local_download.fix_way_on", "setup.translation.fix_way_on",
          "model.download.failed_named_network.speech", "model.download.failed_named_network.translation",
          "setup.local_download.again_way_on", "setup.translation.again_way_on", "ai_correction_failed"}) {
        for (const InterfaceLanguage language : kAllInterfaceLanguages) {
            EXPECT_TRUE(Localizer::shared().ownString(QString::fromLatin1(key), language).has_value())
                << key << " in " << rawValue(language).toStdString();
        }
    }
}

// The same failure reads the same in the setup's and the settings' download
// lines, the report form and the update dialog: its own sentence, in the
// interface language, with no English beside it.
TEST(TransportFailureTexts, EveryFailureIsNamedInEveryWindowInTheInterfaceLanguage)
{
    auto settings = std::make_unique<AppSettings>(AppSettingsEnvironment{});
    for (const InterfaceLanguage language : kAllInterfaceLanguages) {
        settings->setInterfaceLanguage(language);
        const AppUpdater::UserDriver updateDialogs = UpdateDialogs::userDriver(*settings);
        for (const NetworkFailure failure : kAllFailures) {
            const QString sentence = networkFailureText(failure, language);
            const bool foreign = language != InterfaceLanguage::english;

            // A model download that the transport ended, as the setup and
            // the settings tell it; no English tooltip beside the line.
            ModelDownloader::Failure download;
            download.kind = ModelDownloader::FailureKind::Network;
            download.network = failure;
            download.fileName = QStringLiteral("ggml-medium-q5_0.bin");
            for (const DownloadedModelKind kind : {DownloadedModelKind::speech, DownloadedModelKind::translation}) {
                const QString setupText = modelDownloadFailureText(download, kind, language);
                const QString settingsLine = modelDownloadFailureLine(download, kind, language);
                EXPECT_TRUE(setupText.endsWith(sentence)) << where(failure, language, "setup");
                EXPECT_EQ(settingsLine, setupText) << where(failure, language, "settings: no second remedy");
                EXPECT_FALSE(foreign && hasLatinOnlySentence(settingsLine)) << where(failure, language, "settings");
                EXPECT_TRUE(modelDownloadFailureTooltip(download, language).isEmpty())
                    << where(failure, language, "tooltip");
                // Named in the settings' list, where several models stand.
                const QString named = modelDownloadFailureLine(download, kind, language, QStringLiteral("Whisper M"));
                EXPECT_TRUE(named.contains(QStringLiteral("Whisper M"))) << where(failure, language, "named");
                EXPECT_TRUE(named.endsWith(u' ' + sentence)) << where(failure, language, "named");
            }
            EXPECT_EQ(modelDownloadRetryMayHelp(download), !networkFailureLasts(failure));

            // The report form: the failure's text when the report was not
            // queued, and the text of the queued report.
            const FeedbackSubmissionError error = FeedbackService::networkError(failure, language);
            const QString queued = FeedbackService::queuedMessage(error, language);
            const bool generic = failure == NetworkFailure::other;
            EXPECT_EQ(error.message,
                      generic ? localizedString(QStringLiteral("feedback.error.generic"), language) : sentence)
                << where(failure, language, "report form");
            const QString expectedQueued =
                networkFailureLasts(failure)
                    ? localizedString(QStringLiteral("feedback.saved_not_sent"), language).arg(sentence)
                    : localizedString(QStringLiteral("feedback.queued_message"), language);
            EXPECT_EQ(queued, expectedQueued) << where(failure, language, "report form, queued");
            EXPECT_FALSE(foreign && (hasLatinOnlySentence(error.message) || hasLatinOnlySentence(queued)))
                << where(failure, language, "report form");

            // The update dialog: the feed could not be read, and why.
            updateDialogs.showError(UpdateError{AppUpdater::kErrorDomain,
                                                AppUpdater::kFeedErrorCode,
                                                QStringLiteral("English for the log"),
                                                {},
                                                QStringLiteral("shell.update.feed_failed"),
                                                {},
                                                networkFailureKey(failure)});
            QMessageBox* box = shownUpdateDialog();
            ASSERT_NE(box, nullptr) << where(failure, language, "update dialog");
            EXPECT_TRUE(box->informativeText().endsWith(sentence)) << where(failure, language, "update dialog");
            EXPECT_FALSE(foreign && (hasLatinOnlySentence(box->informativeText()) || hasLatinOnlySentence(box->text())))
                << where(failure, language, "update dialog");
            box->close();
            QApplication::processEvents();
        }
    }
}

// The check's own English words (the parser's, the feed's size) stay in the
// log: the dialog says what to do in the interface language.
TEST(TransportFailureTexts, AFeedThatCannotBeUnderstoodIsToldWithoutTheParsersWords)
{
    auto settings = std::make_unique<AppSettings>(AppSettingsEnvironment{});
    for (const InterfaceLanguage language : kAllInterfaceLanguages) {
        settings->setInterfaceLanguage(language);
        UpdateDialogs::userDriver(*settings).showError(
            UpdateError{AppUpdater::kErrorDomain,
                        AppUpdater::kFeedErrorCode,
                        QStringLiteral("The update feed is not usable: no \"version\""),
                        {},
                        QStringLiteral("shell.update.feed_unusable"),
                        {}});
        QMessageBox* box = shownUpdateDialog();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->informativeText(), localizedString(QStringLiteral("shell.update.feed_unusable"), language));
        EXPECT_FALSE(box->informativeText().contains(QStringLiteral("version")));
        box->close();
        QApplication::processEvents();
    }
}

// A 2xx of OpenAI that is not text is told as such, with its status, in the
// interface language: not as a network error with English words.
TEST(TransportFailureTexts, AnAnswerThatIsNotTextIsToldAsSuch)
{
    const TranscriptionError error = TranscriptionError::answerNotText(200);
    for (const InterfaceLanguage language : kAllInterfaceLanguages) {
        const QString said = error.description(language);
        EXPECT_EQ(said,
                  localizedString(QStringLiteral("transcription.error.not_text"), language).arg(QStringLiteral("200")));
        EXPECT_NE(said.indexOf(QStringLiteral("HTTP\u00A0200")), -1) << said.toStdString();
        EXPECT_FALSE(language != InterfaceLanguage::english && hasLatinOnlySentence(said)) << said.toStdString();
    }
}
