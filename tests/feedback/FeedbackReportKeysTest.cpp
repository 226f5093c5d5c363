// SPDX-License-Identifier: MIT
// A key that a log or a terminal broke over lines, sent with a problem
// report: what reaches the feedback server (a local one) holds no piece of
// it, wherever the report's cut of the log falls, and the ordinary lines
// around it arrive as they were.
#include "FeedbackFormFixture.h"
#include "core/DiagnosticLog.h"
#include "feedback/FeedbackAttachments.h"
#include "support/SplitKeyRows.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::test;

namespace {

// The stored key is another one, so only the key's shape can find the
// key in the log.
const QString kAnotherStoredKey = QStringLiteral("sk-proj-StoredKeyIsNotInTheLog0000");

class SplitKeyInTheLog : public ::testing::TestWithParam<SplitKeyRow>, public FeedbackFormFixture {
protected:
    // Sends a general report with the log attached through the form; gives
    // what the server got as "logs", and what the form previewed.
    void send(QString& sent, QString& preview)
    {
        {
            std::lock_guard lock(mutex);
            bodies.clear();
        }
        FeedbackForm& form = open(FeedbackInitialContext::general());
        find<QComboBox>("feedbackType")->setCurrentIndex(0);
        find<QCheckBox>("includeAppLog")->click();
        ASSERT_TRUE(waitForAttachment());
        preview = find<QPlainTextEdit>("feedbackPreview")->toPlainText();
        messageEdit()->setPlainText(QStringLiteral("The key check fails after every restart."));
        sendButton()->click();
        ASSERT_TRUE(waitUntil([&] { return form.state().result().has_value(); }));
        std::lock_guard lock(mutex);
        ASSERT_EQ(bodies.size(), 1u);
        sent = QJsonDocument::fromJson(QByteArray::fromStdString(bodies.front()))
                   .object()
                   .value(QStringLiteral("logs"))
                   .toString();
    }
};

} // namespace

// The report's log is its last 50 lines: the whole row, and the row with the
// line that starts the key just above them (a log grows a line at a time, so
// each broken key is there at some moment).
TEST_P(SplitKeyInTheLog, LeavesNoPieceOfTheKeyAndKeepsTheOrdinaryLines)
{
    const SplitKeyRow& row = GetParam();
    apiKey = kAnotherStoredKey;
    const QStringList lines = logLinesOf(row.text);
    const QStringList redacted = logLinesOf(row.redacted);
    ASSERT_EQ(lines.size(), redacted.size()) << "the table's redaction keeps the lines";
    for (const qsizetype top : {qsizetype(0), qsizetype(1)}) {
        if (top >= lines.size())
            break;
        QStringList after;
        for (qsizetype i = lines.size() - top; i < FeedbackAttachments::kLogTailLines; ++i)
            after << QStringLiteral("{\"timestamp\":\"2026-03-14T09:27:%1Z\",\"level\":\"error\"}")
                         .arg(i % 60, 2, 10, QChar(u'0'));
        {
            QFile log(*DiagnosticLog::logFileURL());
            ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
            log.write((lines + after).join(QLatin1Char('\n')).toUtf8() + '\n');
        }
        QString sent;
        QString preview;
        ASSERT_NO_FATAL_FAILURE(send(sent, preview));
        const QString expected = (QStringLiteral("--- App diagnostic log, last 50 lines ---\n")
                                  + (redacted.mid(top) + after).join(QLatin1Char('\n')))
                                     .trimmed();
        EXPECT_EQ(sent, expected) << "the log's top at line " << top;
        // The preview shows the text without its carriage returns.
        EXPECT_EQ(QString(sent).remove(QLatin1Char('\r')), preview) << "what is sent is what was previewed";
        for (qsizetype i = 0; i + 4 <= row.secret.size(); ++i)
            EXPECT_FALSE(sent.contains(row.secret.mid(i, 4)))
                << "the log's top at line " << top << ": sent " << row.secret.mid(i, 4).toStdString() << " in\n"
                << sent.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(FeedbackReport, SplitKeyInTheLog, ::testing::ValuesIn(splitKeyRows()),
                         [](const auto& info) { return std::string(info.param.name); });
