// SPDX-License-Identifier: MIT
// Pictures of the feedback form, written under the build tree
// (artifacts/feedback/) for people to look at, in the three interface
// languages: a dictation report with its attachments, a general report,
// invalid input, a report that was not sent, one saved after a failure that
// lasts, one being sent, and a build without a service address. Each also checks that no text is cut off.
#include "FeedbackFormFixture.h"
#include "support/RawAnswerServer.h"
#include "support/ScreenshotChecks.h"
#include "widgets/TextFieldChrome.h"

#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::test;

namespace {

void expectFormFits(QWidget* root, const std::string& where)
{
    // The content fits the window's width: nothing runs off its right edge.
    auto* column = root->findChild<QWidget*>(QStringLiteral("feedbackColumn"));
    EXPECT_LE(column->minimumSizeHint().width(), FeedbackForm::kWidth) << where;
    qrv::test::expectNothingClipped(root, where);
}

const QString kMessages[] = {
    QStringLiteral("После паузы в середине фразы последнее слово пропадает из текста."),
    QStringLiteral("After a pause in the middle of a sentence the last word goes missing."),
    QStringLiteral("Після паузи посеред фрази останнє слово зникає з тексту."),
};

class FeedbackScreenshots : public ::testing::TestWithParam<InterfaceLanguage>, public FeedbackFormFixture {
protected:
    explicit FeedbackScreenshots(Service kind = Service::answering) : FeedbackFormFixture(kind)
    {
        QCursor::setPos(0, 0);
        settings->setInterfaceLanguage(GetParam());
        rig->language = GetParam();
    }

    QString message() const { return kMessages[std::size_t(GetParam())]; }

    void shoot(const QString& state)
    {
        // The field outlines fade to their colours first.
        for (TextFieldChrome* chrome : form->findChildren<TextFieldChrome*>())
            EXPECT_TRUE(waitUntil([chrome] { return chrome->animation().state() == QAbstractAnimation::Stopped; }));
        QCoreApplication::processEvents();
        const std::string where = (state + QLatin1Char('-') + rawValue(GetParam())).toStdString();
        expectFormFits(form.get(), where);
        EXPECT_LE(form->height(), FeedbackForm::kMaxHeight) << where;
        const QString path = artifactsDir(QStringLiteral("feedback"))
                             + QStringLiteral("/%1-%2.png").arg(state, rawValue(GetParam()));
        ASSERT_TRUE(form->grab().save(path)) << path.toStdString();
    }
};

class UnconfiguredScreenshots : public FeedbackScreenshots {
protected:
    UnconfiguredScreenshots() : FeedbackScreenshots(Service::unconfigured) {}
};

} // namespace

TEST_P(FeedbackScreenshots, ADictationReportWithItsAttachments)
{
    open(FeedbackInitialContext::recognition(item));
    QTest::keyClicks(emailEdit(), QStringLiteral("ann@mail.example"));
    messageEdit()->setPlainText(message());
    find<QCheckBox>("includeRecognitionDiagnostics")->click();
    find<QCheckBox>("includeTranscript")->click();
    questions.at(0).onConfirm();
    shoot(QStringLiteral("dictation"));
}

TEST_P(FeedbackScreenshots, AGeneralReport)
{
    open(FeedbackInitialContext::general());
    messageEdit()->setPlainText(message());
    shoot(QStringLiteral("general"));
}

TEST_P(FeedbackScreenshots, InvalidInputAfterSend)
{
    open(FeedbackInitialContext::general());
    find<QComboBox>("feedbackType")->setCurrentIndex(0);
    QTest::keyClicks(emailEdit(), QStringLiteral("ann@localhost"));
    messageEdit()->setPlainText(QStringLiteral("Не работает"));
    sendButton()->click();
    shoot(QStringLiteral("invalid"));
}

TEST_P(FeedbackScreenshots, AReportThatWasNotSent)
{
    status = 404;
    body = R"({"message":"Feedback for this version is closed."})";
    FeedbackForm& form = open(FeedbackInitialContext::general());
    messageEdit()->setPlainText(message());
    sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return form.state().result().has_value(); }));
    shoot(QStringLiteral("not-sent"));
}

// Kept after an answer that is not HTTP: a failure that lasts until
// someone acts, told with what to do, under the mark of a report not sent.
TEST_P(FeedbackScreenshots, AReportSavedAfterALastingFailure)
{
    RawAnswerServer notHttp("SSH-2.0-OpenSSH_9.2\r\n");
    rig = std::make_unique<FeedbackServiceRig>(notHttp.address());
    rig->language = GetParam();
    FeedbackForm& form = open(FeedbackInitialContext::general());
    messageEdit()->setPlainText(message());
    sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return form.state().result().has_value(); }));
    ASSERT_EQ(rig->storedQueue().size(), 1);
    shoot(QStringLiteral("saved-after-lasting-failure"));
}

TEST_P(FeedbackScreenshots, AReportBeingSent)
{
    holdAnswers = true;
    open(FeedbackInitialContext::recognition(item));
    messageEdit()->setPlainText(message());
    sendButton()->click();
    shoot(QStringLiteral("sending"));
}

TEST_P(UnconfiguredScreenshots, ABuildWithoutAServiceAddress)
{
    open(FeedbackInitialContext::general());
    shoot(QStringLiteral("not-configured"));
}

INSTANTIATE_TEST_SUITE_P(Languages, FeedbackScreenshots,
                         ::testing::Values(InterfaceLanguage::russian, InterfaceLanguage::english,
                                           InterfaceLanguage::ukrainian),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });
INSTANTIATE_TEST_SUITE_P(Languages, UnconfiguredScreenshots,
                         ::testing::Values(InterfaceLanguage::russian, InterfaceLanguage::english,
                                           InterfaceLanguage::ukrainian),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });
