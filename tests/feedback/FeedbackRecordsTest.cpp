// SPDX-License-Identifier: MIT
// The feedback records and their three JSON forms: the request body, the
// stored queue and the service's error body with its retry values.
#include "feedback/FeedbackInitialContext.h"
#include "feedback/FeedbackRequestPayload.h"
#include "feedback/FeedbackServerAnswer.h"
#include "feedback/FeedbackType.h"
#include "feedback/QueuedFeedback.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

using namespace qrv;

namespace {

FeedbackRequestPayload requiredOnly()
{
    FeedbackRequestPayload payload;
    payload.type = QStringLiteral("feature_request");
    payload.message = QStringLiteral("Please add a dark tray icon.");
    payload.appVersion = QStringLiteral("0.1.0");
    payload.platform = QStringLiteral("Linux");
    payload.device = QStringLiteral("x86-64-v3");
    payload.locale = QStringLiteral("uk_UA");
    return payload;
}

QJsonObject parse(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(FeedbackPayload, WithoutOptionalValuesTheBodyHasExactlyTheSixRequiredMembers)
{
    const QJsonObject body = parse(requiredOnly().toRequestBody());
    QStringList keys = body.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"appVersion", "device", "locale", "message", "platform", "type"}));
    for (const QString& key : keys)
        EXPECT_TRUE(body.value(key).isString()) << key.toStdString();
}

TEST(FeedbackPayload, AFullPayloadReadsBackUnchanged)
{
    FeedbackRequestPayload payload = requiredOnly();
    payload.title = QStringLiteral("Dark icon");
    payload.email = QStringLiteral("me@example.org");
    payload.severity = QStringLiteral("medium");
    payload.pageUrl = QStringLiteral("https://example.org/a/b");
    payload.userId = QStringLiteral("u-1");
    payload.logs = QStringLiteral("--- App diagnostic log, last 50 lines ---\n{\"a\":\"/\"}");
    EXPECT_EQ(parse(payload.toRequestBody()).size(), 12);
    EXPECT_EQ(FeedbackRequestPayload::fromJson(parse(payload.toRequestBody())), payload);
}

namespace {

struct PayloadReadCase {
    const char* name;
    const char* json;
    bool reads;
};

void PrintTo(const PayloadReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class PayloadRead : public ::testing::TestWithParam<PayloadReadCase> {};

} // namespace

TEST_P(PayloadRead, ReadsOnlyTheStoredShape)
{
    const PayloadReadCase& c = GetParam();
    EXPECT_EQ(FeedbackRequestPayload::fromJson(parse(c.json)).has_value(), c.reads);
}

INSTANTIATE_TEST_SUITE_P(
    FeedbackPayload, PayloadRead,
    ::testing::Values(
        PayloadReadCase{
            "the_six_required_members_read",
            R"({"type":"bug_report","message":"m","appVersion":"1","platform":"p","device":"d","locale":"l"})", true},
        PayloadReadCase{
            "null_optional_members_read_as_no_value",
            R"({"type":"bug_report","message":"m","appVersion":"1","platform":"p","device":"d","locale":"l","severity":null,"logs":null})",
            true},
        PayloadReadCase{
            "unknown_members_are_ignored",
            R"({"type":"bug_report","message":"m","appVersion":"1","platform":"p","device":"d","locale":"l","extra":5})",
            true},
        PayloadReadCase{"a_missing_required_member_fails",
                        R"({"type":"bug_report","appVersion":"1","platform":"p","device":"d","locale":"l"})", false},
        PayloadReadCase{
            "a_null_required_member_fails",
            R"({"type":"bug_report","message":null,"appVersion":"1","platform":"p","device":"d","locale":"l"})", false},
        PayloadReadCase{
            "an_optional_member_of_another_type_fails",
            R"({"type":"bug_report","message":"m","appVersion":"1","platform":"p","device":"d","locale":"l","title":7})",
            false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FeedbackPayload, AStoredNullSeverityReadsAsNoSeverity)
{
    const auto payload = FeedbackRequestPayload::fromJson(parse(
        R"({"type":"bug_report","message":"m","appVersion":"1","platform":"p","device":"d","locale":"l","severity":null})"));
    ASSERT_TRUE(payload);
    EXPECT_FALSE(payload->severity.has_value());
    EXPECT_FALSE(parse(payload->toRequestBody()).contains(QStringLiteral("severity")));
}

TEST(FeedbackTypeRecord, OnlyTheExactRawValuesMakeAType)
{
    EXPECT_EQ(feedbackTypeFromRawValue(u"bug_report"), FeedbackType::bugReport);
    EXPECT_EQ(feedbackTypeFromRawValue(u"feature_request"), FeedbackType::featureRequest);
    EXPECT_FALSE(feedbackTypeFromRawValue(u"BUG_REPORT"));
    EXPECT_FALSE(feedbackTypeFromRawValue(u"bug report"));
    EXPECT_FALSE(feedbackTypeFromRawValue(u""));
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        for (FeedbackType type : kAllFeedbackTypes) {
            EXPECT_FALSE(feedbackTypeTitle(type, language).startsWith(QStringLiteral("feedback.")))
                << "every language has a title for " << feedbackTypeRawValue(type).toStdString();
        }
    }
}

namespace {

struct TranscriptCase {
    const char* name;
    QString text;
    QString rawText;
    std::optional<QString> transcript;
};

void PrintTo(const TranscriptCase& c, std::ostream* os)
{
    *os << c.name;
}

class Transcript : public ::testing::TestWithParam<TranscriptCase> {};

} // namespace

TEST_P(Transcript, IsTheFinalTextElseTheRawTextTrimmed)
{
    const TranscriptCase& c = GetParam();
    TranscriptionHistoryItem item;
    item.text = c.text;
    item.rawText = c.rawText;
    EXPECT_EQ(RecognitionFeedbackContext{item}.transcript(), c.transcript);
}

INSTANTIATE_TEST_SUITE_P(FeedbackContext, Transcript,
                         ::testing::Values(TranscriptCase{"the_final_text_wins", " final \n", "raw",
                                                          QStringLiteral("final")},
                                           TranscriptCase{"a_blank_final_text_gives_the_raw_text", "   ", "raw words  ",
                                                          QStringLiteral("raw words")},
                                           TranscriptCase{"two_blank_texts_give_none", " ", "\n\t", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FeedbackContext, TheIdNamesTheDictationInUpperCaseOrSaysGeneral)
{
    TranscriptionHistoryItem item;
    item.id = QUuid(QStringLiteral("{0f8e7a6b-5c4d-4e3f-a2b1-c0d9e8f7a6b5}"));
    const FeedbackInitialContext recognition = FeedbackInitialContext::recognition(item);
    EXPECT_EQ(recognition.id(), QStringLiteral("recognition-0F8E7A6B-5C4D-4E3F-A2B1-C0D9E8F7A6B5"));
    EXPECT_EQ(recognition.id().size(), 48);
    EXPECT_EQ(FeedbackInitialContext::general().id(), QStringLiteral("general"));
    EXPECT_NE(recognition, FeedbackInitialContext::general());
    EXPECT_EQ(recognition, FeedbackInitialContext::recognition(item));
}

TEST(FeedbackQueueRecord, CreatedAtIsStoredAsSecondsSince2001)
{
    QueuedFeedback record{QUuid::createUuid(), QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), QTimeZone::utc()),
                          requiredOnly()};
    const QJsonObject json = record.toJson();
    EXPECT_DOUBLE_EQ(json.value(QStringLiteral("createdAt")).toDouble(), 86400.5);
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(), record.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(QueuedFeedback::fromJson(json), record);
}

TEST(FeedbackQueueRecord, OneUnreadableRecordIsSetAsideAndTheOthersAreKept)
{
    // The stored form lets one bad element spoil the whole array; here it
    // costs only itself.
    QueuedFeedback first{QUuid::createUuid(), QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()),
                         requiredOnly()};
    QueuedFeedback last = first;
    last.id = QUuid::createUuid();
    QJsonObject broken = first.toJson();
    broken.remove(QStringLiteral("createdAt"));
    const QJsonArray array{first.toJson(), broken, last.toJson()};
    const QueuedFeedbackList list = QueuedFeedbackList::fromData(QJsonDocument(array).toJson());
    EXPECT_FALSE(list.arrayUnreadable);
    EXPECT_EQ(list.records, (QList<QueuedFeedback>{first, last}));
    ASSERT_EQ(list.unreadable.size(), 1);
    EXPECT_EQ(list.unreadable.at(0).toObject(), broken);
}

TEST(FeedbackQueueRecord, DataThatIsNoArrayIsUnreadableAndAnEmptyArrayIsAnEmptyQueue)
{
    EXPECT_TRUE(QueuedFeedbackList::fromData("{\"a\":1}").arrayUnreadable);
    EXPECT_TRUE(QueuedFeedbackList::fromData("[{").arrayUnreadable);
    const QueuedFeedbackList empty = QueuedFeedbackList::fromData(QueuedFeedbackList::toData({}));
    EXPECT_FALSE(empty.arrayUnreadable);
    EXPECT_TRUE(empty.records.isEmpty());
    EXPECT_EQ(QueuedFeedbackList::toData({}), QByteArray("[]"));
}

namespace {

struct ErrorBodyCase {
    const char* name;
    const char* body;
    std::optional<QString> message;
    std::optional<double> retry;
};

void PrintTo(const ErrorBodyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ErrorBody : public ::testing::TestWithParam<ErrorBodyCase> {};

} // namespace

TEST_P(ErrorBody, ReadsOnlyTheServicesShape)
{
    const ErrorBodyCase& c = GetParam();
    const auto body = FeedbackServerAnswer::readErrorBody(c.body);
    EXPECT_EQ(body.has_value(), c.message.has_value());
    if (body && c.message) {
        EXPECT_EQ(body->message, *c.message);
    }
    EXPECT_EQ(FeedbackServerAnswer::retryAfterFromBody(c.body), c.retry);
}

INSTANTIATE_TEST_SUITE_P(
    FeedbackServerAnswer, ErrorBody,
    ::testing::Values(
        ErrorBodyCase{"message_and_retry", R"({"message":"slow down","data":{"retryAfterSeconds":30}})",
                      QStringLiteral("slow down"), 30.0},
        ErrorBodyCase{"a_retry_without_a_message_is_no_error_body", R"({"data":{"retryAfterSeconds":30}})",
                      std::nullopt, std::nullopt},
        ErrorBodyCase{"a_null_data_gives_the_message_and_no_retry", R"({"message":"m","data":null})",
                      QStringLiteral("m"), std::nullopt},
        ErrorBodyCase{"data_that_is_not_an_object_spoils_the_body", R"({"message":"m","data":[1]})", std::nullopt,
                      std::nullopt},
        ErrorBodyCase{"a_retry_that_is_not_a_number_spoils_the_body",
                      R"({"message":"m","data":{"retryAfterSeconds":"30"}})", std::nullopt, std::nullopt},
        ErrorBodyCase{"a_message_that_is_not_a_string_spoils_the_body", R"({"message":5})", std::nullopt, std::nullopt},
        ErrorBodyCase{"text_that_is_not_json", "<html>Bad gateway</html>", std::nullopt, std::nullopt},
        ErrorBodyCase{"a_negative_retry_is_raised_to_zero", R"({"message":"m","data":{"retryAfterSeconds":-5}})",
                      QStringLiteral("m"), 0.0},
        ErrorBodyCase{"a_huge_retry_is_cut_to_a_day", R"({"message":"m","data":{"retryAfterSeconds":1e300}})",
                      QStringLiteral("m"), 86400.0}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct RetryCase {
    const char* name;
    const char* body;
    QByteArray header; // null: no header
    std::optional<double> seconds;
    QByteArray dateHeader = {}; // the answer's Date
};

void PrintTo(const RetryCase& c, std::ostream* os)
{
    *os << c.name;
}

class RetryAfter : public ::testing::TestWithParam<RetryCase> {};

// The moment the answers below are read at.
const QDateTime kNow(QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc());

} // namespace

TEST_P(RetryAfter, ComesFromTheBodyElseTheHeader)
{
    const RetryCase& c = GetParam();
    EXPECT_EQ(FeedbackServerAnswer::retryAfterSeconds(c.body, c.header, c.dateHeader, kNow), c.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    FeedbackServerAnswer, RetryAfter,
    ::testing::Values(
        RetryCase{"header_seconds", "", "120", 120.0},
        RetryCase{"header_seconds_with_blanks_around_them", "", "  120 ", 120.0},
        RetryCase{"header_fraction", "", "1.5", 1.5}, RetryCase{"a_negative_header_is_raised_to_zero", "", "-3", 0.0},
        RetryCase{"header_http_date_two_minutes_ahead", "", "Thu, 01 Jan 2026 12:02:00 GMT", 120.0},
        RetryCase{"header_http_date_in_the_past_is_zero", "", "Wed, 31 Dec 2025 12:00:00 GMT", 0.0},
        RetryCase{"header_http_date_years_ahead_is_cut_to_a_day", "", "Fri, 01 Jan 2100 00:00:00 GMT", 86400.0},
        RetryCase{"a_header_that_overflows_is_cut_to_a_day", "", "1e400", 86400.0},
        RetryCase{"a_header_that_is_not_a_number_is_ignored", "", "nan", std::nullopt},
        RetryCase{"a_header_that_is_neither_gives_nothing", "", "soon", std::nullopt},
        RetryCase{"no_header_gives_nothing", "", QByteArray(), std::nullopt},
        RetryCase{"the_body_wins_over_the_header", R"({"message":"m","data":{"retryAfterSeconds":7}})", "120", 7.0},
        RetryCase{"a_body_without_a_message_leaves_the_header", R"({"data":{"retryAfterSeconds":7}})", "120", 120.0},
        RetryCase{"a_date_counts_from_the_answers_own_date_not_the_local_clock", "", "Thu, 01 Jan 2026 09:02:00 GMT",
                  120.0, "Thu, 01 Jan 2026 09:00:00 GMT"},
        RetryCase{"a_date_counts_from_the_local_clock_past_a_date_header_that_is_no_date", "",
                  "Thu, 01 Jan 2026 12:02:00 GMT", 120.0, "soon"}),
    [](const auto& info) { return std::string(info.param.name); });
