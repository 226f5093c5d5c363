// SPDX-License-Identifier: MIT
// A key that a log broke over lines, sent with a problem report: what
// reaches the feedback server (a local one) holds no piece of it, and the
// ordinary lines around it arrive as they were.
#include "FeedbackFormFixture.h"
#include "core/DiagnosticLog.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::test;

namespace {

// The secret part of the key in the log. The stored key is another one, so
// only the key's shape can find it.
const QString kLoggedKey = QStringLiteral("Qz7Xw2Lp9Rt4Vb6Nm8Kj3Hg5Fd1Sa0Ye");
const QString kAnotherStoredKey = QStringLiteral("sk-proj-StoredKeyIsNotInTheLog0000");
const QString kLogStamp = QStringLiteral("2026-03-14T09:26:53Z [qrv.openai] ");

QString keyPart(qsizetype from, qsizetype length = -1)
{
    return kLoggedKey.mid(from, length);
}

struct SplitKey {
    const char* name;
    QString log;
    QStringList kept; // lines that arrive unchanged
};

void PrintTo(const SplitKey& row, std::ostream* os)
{
    *os << row.name;
}

class SplitKeyInTheLog : public ::testing::TestWithParam<SplitKey>, public FeedbackFormFixture {};

} // namespace

TEST_P(SplitKeyInTheLog, LeavesNoPieceOfTheKeyAndKeepsTheOrdinaryLines)
{
    const SplitKey& row = GetParam();
    apiKey = kAnotherStoredKey;
    {
        QFile log(*DiagnosticLog::logFileURL());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        log.write(row.log.toUtf8() + '\n');
    }
    FeedbackForm& form = open(FeedbackInitialContext::general());
    find<QComboBox>("feedbackType")->setCurrentIndex(0);
    find<QCheckBox>("includeAppLog")->click();
    const QString preview = find<QPlainTextEdit>("feedbackPreview")->toPlainText();
    messageEdit()->setPlainText(QStringLiteral("The key check fails after every restart."));
    sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return form.state().result().has_value(); }));
    QString sent;
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(bodies.size(), 1u);
        sent = QJsonDocument::fromJson(QByteArray::fromStdString(bodies.front()))
                   .object()
                   .value(QStringLiteral("logs"))
                   .toString();
    }
    ASSERT_TRUE(sent.startsWith(QStringLiteral("--- App diagnostic log, last 50 lines ---\n"))) << sent.toStdString();
    // The preview shows the text without its carriage returns.
    EXPECT_EQ(QString(sent).remove(QLatin1Char('\r')), preview) << "what is sent is what was previewed";
    for (qsizetype i = 0; i + 4 <= kLoggedKey.size(); ++i)
        EXPECT_FALSE(sent.contains(keyPart(i, 4))) << "sent " << keyPart(i, 4).toStdString() << " in\n"
                                                   << sent.toStdString();
    for (const QString& line : row.kept)
        EXPECT_TRUE(sent.contains(line)) << "lost " << line.toStdString() << " in\n" << sent.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    FeedbackReport, SplitKeyInTheLog,
    ::testing::Values(
        SplitKey{"the_rest_after_a_bare_sk_prefix",
                 kLogStamp + QStringLiteral("request with sk-\n") + kLoggedKey + QStringLiteral("\n") + kLogStamp
                     + QStringLiteral("answered 401"),
                 {kLogStamp + QStringLiteral("answered 401")}},
        SplitKey{"the_rest_after_sk_proj",
                 kLogStamp + QStringLiteral("request with sk-proj\n-") + kLoggedKey,
                 {kLogStamp + QStringLiteral("request with ")}},
        SplitKey{"a_json_string_broken_by_a_line_break",
                 QStringLiteral("{\"level\":\"warn\",\"msg\":\"retry with sk-proj-") + keyPart(0, 14)
                     + QStringLiteral("\n") + keyPart(14) + QStringLiteral("\",\"errorCode\":1}\n")
                     + QStringLiteral("{\"level\":\"info\",\"msg\":\"retry done\"}"),
                 {QStringLiteral("\",\"errorCode\":1}"),
                  QStringLiteral("{\"level\":\"info\",\"msg\":\"retry done\"}")}},
        SplitKey{"a_json_string_broken_by_an_escaped_line_break",
                 QStringLiteral("{\"level\":\"warn\",\"msg\":\"retry with sk-proj-") + keyPart(0, 14)
                     + QStringLiteral("\\n") + keyPart(14) + QStringLiteral("\",\"errorCode\":1}"),
                 {QStringLiteral("\",\"errorCode\":1}")}},
        SplitKey{"a_json_record_closed_after_the_first_half",
                 QStringLiteral("{\"msg\":\"key sk-proj-") + keyPart(0, 20) + QStringLiteral("\"}\n") + keyPart(20)
                     + QStringLiteral("\n{\"msg\":\"next\"}"),
                 {QStringLiteral("{\"msg\":\"next\"}")}},
        SplitKey{"a_last_piece_of_five_characters",
                 kLogStamp + QStringLiteral("key sk-proj-") + keyPart(0, 27) + QStringLiteral("\n") + keyPart(27)
                     + QStringLiteral("\nnext line"),
                 {QStringLiteral("\nnext line")}},
        SplitKey{"three_pieces",
                 kLogStamp + QStringLiteral("key sk-proj-") + keyPart(0, 8) + QStringLiteral("\n") + keyPart(8, 12)
                     + QStringLiteral("\n") + keyPart(20) + QStringLiteral("\n") + kLogStamp + QStringLiteral("next"),
                 {kLogStamp + QStringLiteral("next")}},
        SplitKey{"crlf_line_ends",
                 kLogStamp + QStringLiteral("key sk-\r\n") + keyPart(0, 16) + QStringLiteral("\r\n") + keyPart(16)
                     + QStringLiteral("\r\nDone.\r\n") + kLogStamp + QStringLiteral("next\r"),
                 {QStringLiteral("\nDone.\r\n")}},
        SplitKey{"dashes_after_a_key",
                 kLogStamp + QStringLiteral("key sk-proj-") + kLoggedKey + QStringLiteral("\n--------------------"),
                 {QStringLiteral("\n--------------------")}},
        SplitKey{"a_hash_in_hexadecimal_groups_after_a_key",
                 kLogStamp + QStringLiteral("key sk-proj-") + kLoggedKey
                     + QStringLiteral("\n3f2a9c1d 5e6f7a8b 9c0d1e2f"),
                 {QStringLiteral("\n3f2a9c1d 5e6f7a8b 9c0d1e2f")}},
        SplitKey{"a_commit_hash_alone_after_a_key",
                 kLogStamp + QStringLiteral("key sk-proj-") + kLoggedKey
                     + QStringLiteral("\n6fc3c47e2b44dc5b8f9e5d4ed4ea00c50bc993a1"),
                 {QStringLiteral("\n6fc3c47e2b44dc5b8f9e5d4ed4ea00c50bc993a1")}},
        SplitKey{"a_sentence_after_a_key",
                 kLogStamp + QStringLiteral("key sk-proj-") + kLoggedKey
                     + QStringLiteral("\nRecording started after 2 s."),
                 {QStringLiteral("\nRecording started after 2 s.")}}),
    [](const auto& info) { return std::string(info.param.name); });
