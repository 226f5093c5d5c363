// SPDX-License-Identifier: MIT
// The feedback form as the user meets it: its start for a dictation and in
// general, validation, the transcript question, the preview, sending with
// its states and results, the height cap, and its one window. The results of
// each answer of the service are FeedbackFormStateTest's.
#include "FeedbackFormFixture.h"
#include "core/DiagnosticLog.h"
#include "feedback/ui/FeedbackWindows.h"
#include "widgets/Palette.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::test;

namespace {

const QString kFormMessage = QStringLiteral("The last word of the dictation is missing every time.");

class FeedbackFormTest : public ::testing::Test, public FeedbackFormFixture {};

class UnconfiguredFeedbackFormTest : public ::testing::Test, public FeedbackFormFixture {
protected:
    UnconfiguredFeedbackFormTest() : FeedbackFormFixture(Service::unconfigured) {}
};

} // namespace

TEST_F(FeedbackFormTest, ADictationReportStartsAsAProblemReportWithNothingAttached)
{
    FeedbackForm& form = open(FeedbackInitialContext::recognition(item));
    EXPECT_EQ(form.state().draft().type, FeedbackType::bugReport);
    EXPECT_FALSE(find<QComboBox>("feedbackType")->isEnabled());
    EXPECT_EQ(find<QLineEdit>("feedbackTitle")->text(), english("feedback.recognition_problem_title"));
    EXPECT_FALSE(find<QCheckBox>("includeRecognitionDiagnostics")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("includeTranscript")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("includeAppLog")->isVisibleTo(&form));
    EXPECT_FALSE(find<QWidget>("feedbackPreview")->isVisibleTo(&form)) << "nothing attached, no preview";
    EXPECT_FALSE(find<QLabel>("notConfiguredNotice")->isVisibleTo(&form));
}

TEST_F(FeedbackFormTest, AGeneralReportOffersTheLogOnlyAsAProblemReport)
{
    FeedbackForm& form = open(FeedbackInitialContext::general());
    auto* type = find<QComboBox>("feedbackType");
    EXPECT_TRUE(type->isEnabled());
    EXPECT_EQ(form.state().draft().type, FeedbackType::featureRequest);
    EXPECT_TRUE(find<QLineEdit>("feedbackTitle")->text().isEmpty());
    EXPECT_FALSE(find<QCheckBox>("includeAppLog")->isVisibleTo(&form));
    type->setCurrentIndex(0);
    EXPECT_EQ(form.state().draft().type, FeedbackType::bugReport);
    EXPECT_TRUE(find<QCheckBox>("includeAppLog")->isVisibleTo(&form));
    EXPECT_FALSE(find<QCheckBox>("includeTranscript")->isVisibleTo(&form));
    find<QCheckBox>("includeAppLog")->click();
    ASSERT_TRUE(waitForAttachment());
    EXPECT_TRUE(find<QWidget>("feedbackPreview")->isVisibleTo(&form)) << "the log (or its absence) is previewed";
    type->setCurrentIndex(1);
    EXPECT_FALSE(find<QWidget>("feedbackPreview")->isVisibleTo(&form)) << "a feature request carries nothing";
}

TEST_F(FeedbackFormTest, InvalidInputIsOutlinedForThreeSecondsAfterTheLastRefusedSend)
{
    FeedbackForm& form = open(FeedbackInitialContext::general());
    EXPECT_FALSE(form.state().showsMessageError()) << "nothing is red before the user did anything";
    messageEdit()->setPlainText(QStringLiteral("too short"));
    EXPECT_TRUE(form.state().showsMessageError()) << "an edited invalid message is outlined";
    messageEdit()->clear();
    QTest::keyClicks(emailEdit(), QStringLiteral("ann@localhost"));
    EXPECT_TRUE(form.state().showsEmailError());

    auto* fresh = &open(FeedbackInitialContext::general());
    sendButton()->click();
    sendButton()->click();
    EXPECT_TRUE(fresh->state().showsMessageError());
    ASSERT_EQ(later.jobs.size(), 2u);
    EXPECT_EQ(later.jobs.front().delay, FeedbackFormState::kValidationPulse);
    auto first = std::move(later.jobs.front());
    first.work();
    EXPECT_TRUE(fresh->state().showsMessageError()) << "the first pulse's end does not clear the second";
    later.runAll();
    EXPECT_FALSE(fresh->state().showsMessageError());
    EXPECT_EQ(received(), 0u);
}

TEST_F(FeedbackFormTest, TheEmailIsKeptOnOneLineAsItIsTyped)
{
    FeedbackForm& form = open(FeedbackInitialContext::general());
    QTest::keyClicks(emailEdit(), QStringLiteral("ann@mail.example "));
    EXPECT_EQ(emailEdit()->text(), QStringLiteral("ann@mail.example")) << "a trailing blank goes at once";
    // A pasted address of two lines.
    emailEdit()->setText(QStringLiteral("ann@\nmail.example"));
    emit emailEdit()->textEdited(emailEdit()->text());
    EXPECT_EQ(emailEdit()->text(), QStringLiteral("ann@ mail.example"));
    EXPECT_FALSE(form.state().draft().isEmailValid());
}

TEST_F(FeedbackFormTest, TheTranscriptIsAttachedOnlyAfterAYes)
{
    FeedbackForm& form = open(FeedbackInitialContext::recognition(item));
    auto* transcript = find<QCheckBox>("includeTranscript");
    transcript->click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, english("feedback.include_transcript_confirm_title"));
    EXPECT_FALSE(transcript->isChecked()) << "off until answered";
    questions[0].onCancel();
    EXPECT_FALSE(form.state().draft().attachments.includeTranscript);

    transcript->click();
    ASSERT_EQ(questions.size(), 2u);
    questions[1].onConfirm();
    EXPECT_TRUE(transcript->isChecked());
    EXPECT_EQ(form.state().attachedLogs(), QStringLiteral("--- Recognized text ---\n") + item.text);

    transcript->click();
    EXPECT_EQ(questions.size(), 2u) << "turning it off asks nothing";
    EXPECT_FALSE(form.state().draft().attachments.includeTranscript);
}

TEST_F(FeedbackFormTest, ADictationWithoutTextCannotAttachIt)
{
    item.text = QStringLiteral("  ");
    item.rawText = QString();
    open(FeedbackInitialContext::recognition(item));
    EXPECT_FALSE(find<QCheckBox>("includeTranscript")->isEnabled());
}

TEST_F(FeedbackFormTest, ThePreviewShowsTheRedactedTextThatIsSent)
{
    apiKey = QStringLiteral("sk-proj-PlantedKey0123456789abcdef");
    item.text = QStringLiteral("key %1, mail boss@corp.example, file %2/secret.txt").arg(apiKey, QDir::homePath());
    FeedbackForm& form = open(FeedbackInitialContext::recognition(item));
    find<QCheckBox>("includeTranscript")->click();
    questions.at(0).onConfirm();
    const QString preview = find<QPlainTextEdit>("feedbackPreview")->toPlainText();
    EXPECT_EQ(preview, QStringLiteral("--- Recognized text ---\nkey <redacted>, mail <redacted>, file ~/secret.txt"));

    messageEdit()->setPlainText(kFormMessage);
    sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return form.state().result().has_value(); }));
    std::lock_guard lock(mutex);
    const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString(bodies.at(0))).object();
    EXPECT_EQ(sent.value(QStringLiteral("logs")).toString(), preview);
    EXPECT_EQ(sent.value(QStringLiteral("message")).toString(), kFormMessage);
    EXPECT_EQ(sent.value(QStringLiteral("severity")).toString(), QStringLiteral("medium"));
    EXPECT_EQ(sent.value(QStringLiteral("locale")).toString(), QStringLiteral("ru_RU"));
}

namespace {

// Every byte of `text` percent-encoded, as some tools write a file URL.
QString percentEncodedWhole(const QString& text)
{
    QString encoded;
    for (const char byte : text.toUtf8())
        encoded += QStringLiteral("%%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0')).toUpper();
    return encoded;
}

} // namespace

TEST_F(FeedbackFormTest, SecretsPlantedInAnyFormReachNeitherThePreviewNorTheServer)
{
    apiKey = QStringLiteral("sk-proj-PlantedKey0123456789abcdef");
    const QString home = QDir::homePath();
    const QString homeFolderName = QFileInfo(QFileInfo(home).absolutePath()).fileName(); // unique to this test
    struct Planted {
        const char* name;
        QString text;
        QStringList secrets; // none of these may leave the machine
    };
    const QList<Planted> rows{
        {"a key split across two lines",
         QStringLiteral("key sk-proj-PlantedKey01234\n56789abcdef"),
         {QStringLiteral("PlantedKey"), QStringLiteral("56789abcdef")}},
        {"a key split by punctuation",
         QStringLiteral("sk-proj-Planted.Key0123-4567,89abcdef"),
         {QStringLiteral("Planted"), QStringLiteral("Key0123"), QStringLiteral("89abcdef")}},
        {"an address in Cyrillic letters",
         QStringLiteral("пишите иван.петров@почта.рф"),
         {QStringLiteral("иван.петров"), QStringLiteral("почта.рф")}},
        {"the home folder as a file URL",
         QUrl::fromLocalFile(home + QStringLiteral("/notes/plan.txt")).toString(),
         {homeFolderName}},
        {"the home folder percent-encoded whole",
         QStringLiteral("file://") + percentEncodedWhole(home + QStringLiteral("/x")),
         {percentEncodedWhole(homeFolderName)}},
        {"the home folder as a query value",
         QStringLiteral("?path=") + QString::fromLatin1(QUrl::toPercentEncoding(home)),
         {homeFolderName}},
        {"the home folder with doubled and trailing slashes",
         QString(home).replace(QStringLiteral("/home"), QStringLiteral("//home")) + QStringLiteral("/"),
         {homeFolderName}},
        {"a JSON password", QStringLiteral("{\"password\": \"hunter2 with spaces\"}"), {QStringLiteral("hunter2")}},
        {"a JSON secret with escaped quotes",
         QStringLiteral("{\\\"client_secret\\\":\\\"cs-9f8e7d\\\"}"),
         {QStringLiteral("cs-9f8e7d")}},
        {"an INI token", QStringLiteral("token = t0k3n-value"), {QStringLiteral("t0k3n")}},
    };
    auto expectClean = [](const QString& text, const Planted& row, const char* where) {
        for (const QString& secret : row.secrets)
            EXPECT_FALSE(text.contains(secret)) << where << " shows " << secret.toStdString();
    };
    auto sendAndRead = [this](FeedbackForm& form) {
        messageEdit()->setPlainText(kFormMessage);
        sendButton()->click();
        EXPECT_TRUE(waitUntil([&] { return form.state().result().has_value(); }));
        std::lock_guard lock(mutex);
        return QJsonDocument::fromJson(QByteArray::fromStdString(bodies.back()))
            .object()
            .value(QStringLiteral("logs"))
            .toString();
    };

    // Each form in the recognised text of a dictation report.
    for (const Planted& row : rows) {
        SCOPED_TRACE(row.name);
        item.text = QStringLiteral("before ") + row.text + QStringLiteral(" after");
        FeedbackForm& form = open(FeedbackInitialContext::recognition(item));
        find<QCheckBox>("includeTranscript")->click();
        ASSERT_FALSE(questions.empty());
        questions.back().onConfirm();
        const QString preview = find<QPlainTextEdit>("feedbackPreview")->toPlainText();
        ASSERT_TRUE(preview.contains(QStringLiteral("before ")) && preview.contains(QStringLiteral(" after")));
        expectClean(preview, row, "the preview");
        const QString sent = sendAndRead(form);
        EXPECT_EQ(sent, preview) << "what is sent is what was previewed";
        expectClean(sent, row, "the report");
    }

    // All of them in the diagnostics log attached to a general report.
    QStringList lines;
    for (const Planted& row : rows)
        lines << QStringLiteral("2026-03-14T09:26:53Z [qrv.test] ") + row.text;
    {
        QFile log(*DiagnosticLog::logFileURL());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        log.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    FeedbackForm& form = open(FeedbackInitialContext::general());
    find<QComboBox>("feedbackType")->setCurrentIndex(0);
    find<QCheckBox>("includeAppLog")->click();
    ASSERT_TRUE(waitForAttachment());
    const QString preview = find<QPlainTextEdit>("feedbackPreview")->toPlainText();
    ASSERT_TRUE(preview.contains(QStringLiteral("[qrv.test]")));
    const QString sent = sendAndRead(form);
    EXPECT_EQ(sent, preview);
    for (const Planted& row : rows) {
        SCOPED_TRACE(row.name);
        expectClean(preview, row, "the log preview");
        expectClean(sent, row, "the log in the report");
    }
}

TEST_F(FeedbackFormTest, SendingShowsTheSpinnerThenTheResult)
{
    holdAnswers = true;
    FeedbackForm& form = open(FeedbackInitialContext::general());
    messageEdit()->setPlainText(kFormMessage);
    sendButton()->click();
    EXPECT_TRUE(form.state().isSubmitting());
    EXPECT_FALSE(sendButton()->isEnabled());
    EXPECT_TRUE(find<QWidget>("feedbackSpinner")->isVisibleTo(&form));
    EXPECT_TRUE(form.state().hasUnsentInput());
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return form.state().result().has_value(); }));
    EXPECT_TRUE(form.state().result()->isSuccess);
    EXPECT_EQ(form.state().result()->title, english("feedback.sent"));
    EXPECT_TRUE(find<QWidget>("feedbackResult")->isVisibleTo(&form));
    EXPECT_FALSE(form.state().hasUnsentInput());
}

TEST_F(FeedbackFormTest, AnAnswerThatTricklesForeverEndsAtTheDeadlineAndTheFormComesBackWithTheMessage)
{
    trickle = true;
    FeedbackForm& form = open(FeedbackInitialContext::general());
    messageEdit()->setPlainText(kFormMessage);
    sendButton()->click();
    // The answer has begun and keeps coming, so no transfer timeout passes.
    ASSERT_TRUE(waitUntil([&] { return trickledBytes.load() >= 3; }));
    EXPECT_TRUE(form.state().isSubmitting());

    rig->clock.advance(FeedbackServiceParts{}.requestDeadline);
    ASSERT_TRUE(waitUntil([&] { return form.state().result().has_value(); }));
    EXPECT_FALSE(form.state().isSubmitting());
    EXPECT_EQ(form.state().result()->title, english("feedback.queued"));
    EXPECT_EQ(form.state().result()->message, english("feedback.queued_message"));
    EXPECT_TRUE(find<QWidget>("feedbackResult")->isVisibleTo(&form));
    EXPECT_EQ(rig->storedQueue().size(), 1) << "the report waits in the queue for another try";
}

TEST_F(FeedbackFormTest, ClosingTheFormWhileSendingStillDeliversTheReport)
{
    holdAnswers = true;
    open(FeedbackInitialContext::general());
    messageEdit()->setPlainText(kFormMessage);
    sendButton()->click();
    form.reset();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return received() == 1u; }));
}

TEST_F(FeedbackFormTest, TallContentScrollsInsideAWindowOfAtMost720)
{
    QFont large = QApplication::font();
    const QFont original = large;
    large.setPointSizeF(original.pointSizeF() * 2.2);
    QApplication::setFont(large);
    FeedbackForm& form = open(FeedbackInitialContext::recognition(item));
    find<QCheckBox>("includeRecognitionDiagnostics")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.width(), FeedbackForm::kWidth);
    EXPECT_EQ(form.height(), FeedbackForm::kMaxHeight);
    auto* scroll = find<QScrollArea>("feedbackScroll");
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the rest is reached by scrolling, not cut off";
    QApplication::setFont(original);
}

TEST_F(UnconfiguredFeedbackFormTest, SaysBeforeAnyInputThatReportsCannotBeSentAndQueuesNothing)
{
    FeedbackForm& form = open(FeedbackInitialContext::general());
    EXPECT_TRUE(find<QLabel>("notConfiguredNotice")->isVisibleTo(&form));
    EXPECT_EQ(find<QLabel>("notConfiguredNotice")->text(), english("feedback.not_configured_notice"));
    EXPECT_FALSE(sendButton()->isEnabled());
    EXPECT_TRUE(messageEdit()->isReadOnly());
    // Nothing typed here could be sent: every field is greyed out, the empty
    // counter is not an error, and Close is offered.
    for (const char* name : {"feedbackEmail", "feedbackTitle", "feedbackMessage", "feedbackType"})
        EXPECT_FALSE(find<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(find<QCheckBox>("includeAppLog")->isEnabled());
    EXPECT_EQ(counterColour(), Palette::secondary(&form));
    auto* close = find<QPushButton>("feedbackFormClose");
    ASSERT_TRUE(close->isVisibleTo(&form));
    EXPECT_TRUE(close->isEnabled());
    EXPECT_EQ(close->text(), english("close"));
    form.state().submit();
    EXPECT_FALSE(form.state().isSubmitting());
    EXPECT_TRUE(rig->storedQueue().isEmpty());
    QSignalSpy closing(&form, &FeedbackForm::closeRequested);
    close->click();
    EXPECT_EQ(closing.count(), 1);
}

TEST_F(FeedbackFormTest, TheCounterTurnsRedOnlyOnceTheMessageIsTypedOrASendIsRefused)
{
    FeedbackForm& form = open(FeedbackInitialContext::general());
    EXPECT_EQ(counterColour(), Palette::secondary(&form)) << "an empty new form is not wrong yet";
    EXPECT_FALSE(find<QPushButton>("feedbackFormClose")->isVisibleTo(&form));
    messageEdit()->setPlainText(QStringLiteral("too short"));
    EXPECT_EQ(counterColour(), Palette::red());
    messageEdit()->setPlainText(QStringLiteral("After a pause the last word of the sentence goes missing."));
    EXPECT_EQ(counterColour(), Palette::secondary(&form));

    open(FeedbackInitialContext::general());
    sendButton()->click();
    EXPECT_EQ(counterColour(), Palette::red()) << "a refused send shows what is wrong";
}

TEST_F(FeedbackFormTest, OpeningAgainBringsAFormWithInputForward)
{
    FeedbackWindows windows(parts());
    windows.show(FeedbackInitialContext::recognition(item));
    QPointer<FeedbackForm> first = windows.openForm();
    ASSERT_TRUE(first);
    windows.show(FeedbackInitialContext::recognition(item));
    EXPECT_EQ(windows.openForm(), first) << "the same report comes forward";

    TranscriptionHistoryItem other = item;
    other.id = QUuid::createUuid();
    first->findChild<QPlainTextEdit*>(QStringLiteral("feedbackMessage"))->setPlainText(kFormMessage);
    windows.show(FeedbackInitialContext::recognition(other));
    EXPECT_EQ(windows.openForm(), first) << "typed input is not thrown away";
    EXPECT_EQ(first->state().draft().message, kFormMessage);

    windows.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    windows.show(FeedbackInitialContext::recognition(item));
    QPointer<FeedbackForm> untouched = windows.openForm();
    windows.show(FeedbackInitialContext::recognition(other));
    EXPECT_NE(windows.openForm(), untouched.data()) << "an untouched form gives way to the new report";
    EXPECT_EQ(windows.openForm()->state().context(), FeedbackInitialContext::recognition(other));
}
