// SPDX-License-Identifier: MIT
// The strict reader of stored JSON records: what each typed read accepts and
// what fails the record, and the text forms of UUIDs and dates.
#include "core/JsonReading.h"
#include "core/JsonWriting.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

QJsonObject objectOf(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

struct ReadCase {
    const char* name;
    const char* json; // the object; the key read is always "k"
    const char* read; // which reader
    bool accepted;
    DecodingError::Kind failure = DecodingError::Kind::dataCorrupted; // when refused
};

class StrictRead : public ::testing::TestWithParam<ReadCase> {};

bool readWith(const char* reader, const QJsonObject& object, DecodingError* error)
{
    const QString key = QStringLiteral("k");
    const std::string r = reader;
    if (r == "string")
        return json::readString(object, key, error).has_value();
    if (r == "bool")
        return json::readBool(object, key, error).has_value();
    if (r == "int64")
        return json::readInt64(object, key, error).has_value();
    if (r == "uint64")
        return json::readUInt64(object, key, error).has_value();
    if (r == "number")
        return json::readNumber(object, key, error).has_value();
    if (r == "uuid")
        return json::readUuid(object, key, error).has_value();
    if (r == "date")
        return json::readIsoDate(object, key, error).has_value();
    ADD_FAILURE() << "no reader " << r;
    return false;
}

} // namespace

TEST_P(StrictRead, AcceptsTheRightTypeAndNamesTheFault)
{
    const ReadCase& c = GetParam();
    DecodingError error{DecodingError::Kind::dataCorrupted, QStringLiteral("untouched")};
    const bool read = readWith(c.read, objectOf(c.json), &error);
    EXPECT_EQ(read, c.accepted);
    if (!c.accepted) {
        EXPECT_EQ(error.kind, c.failure) << error.description.toStdString();
        EXPECT_TRUE(error.description.contains(QStringLiteral("\"k\""))) << error.description.toStdString();
    }
    // The readers work the same without an error to fill.
    EXPECT_EQ(readWith(c.read, objectOf(c.json), nullptr), c.accepted);
}

using Kind = DecodingError::Kind;

INSTANTIATE_TEST_SUITE_P(
    JsonReading, StrictRead,
    ::testing::Values(
        ReadCase{"a_string_is_a_string", R"({"k":"a"})", "string", true},
        ReadCase{"a_missing_key_is_not_found", R"({"j":"a"})", "string", false, Kind::keyNotFound},
        ReadCase{"null_is_no_value", R"({"k":null})", "string", false, Kind::valueNotFound},
        ReadCase{"a_number_is_not_a_string", R"({"k":1})", "string", false, Kind::typeMismatch},
        ReadCase{"a_boolean_is_a_boolean", R"({"k":false})", "bool", true},
        ReadCase{"zero_is_not_a_boolean", R"({"k":0})", "bool", false, Kind::typeMismatch},
        ReadCase{"a_whole_number_is_an_integer", R"({"k":-42})", "int64", true},
        ReadCase{"a_fraction_is_not_an_integer", R"({"k":1.5})", "int64", false, Kind::typeMismatch},
        ReadCase{"two_to_the_64_is_out_of_range", R"({"k":18446744073709551616})", "int64", false, Kind::typeMismatch},
        ReadCase{"a_negative_number_is_not_unsigned", R"({"k":-1})", "uint64", false, Kind::typeMismatch},
        ReadCase{"a_fraction_is_a_number", R"({"k":1.5})", "number", true},
        ReadCase{"a_numeric_string_is_not_a_number", R"({"k":"1.5"})", "number", false, Kind::typeMismatch},
        ReadCase{"an_upper_case_uuid", R"({"k":"0F8FAD5B-D9CB-469F-A165-70867728950E"})", "uuid", true},
        ReadCase{"a_lower_case_uuid", R"({"k":"0f8fad5b-d9cb-469f-a165-70867728950e"})", "uuid", true},
        ReadCase{"a_uuid_in_braces_is_refused", R"({"k":"{0f8fad5b-d9cb-469f-a165-70867728950e}"})", "uuid", false,
                 Kind::dataCorrupted},
        ReadCase{"a_uuid_without_hyphens_is_refused", R"({"k":"0f8fad5bd9cb469fa16570867728950e"})", "uuid", false,
                 Kind::dataCorrupted},
        ReadCase{"a_missing_uuid_is_not_found", R"({})", "uuid", false, Kind::keyNotFound},
        ReadCase{"a_utc_date", R"({"k":"2025-03-14T09:26:53Z"})", "date", true},
        ReadCase{"a_date_with_an_offset_and_a_fraction", R"({"k":"2025-03-14T11:26:53.250+02:00"})", "date", true},
        ReadCase{"a_date_without_a_zone_is_refused", R"({"k":"2025-03-14T09:26:53"})", "date", false,
                 Kind::dataCorrupted},
        ReadCase{"a_date_only_is_refused", R"({"k":"2025-03-14"})", "date", false, Kind::dataCorrupted},
        ReadCase{"an_impossible_date_is_refused", R"({"k":"2025-02-30T09:26:53Z"})", "date", false,
                 Kind::dataCorrupted},
        ReadCase{"a_number_is_not_a_date", R"({"k":1741944413})", "date", false, Kind::typeMismatch}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonReading, AbsentMeansMissingOrNull)
{
    EXPECT_TRUE(json::isAbsent(objectOf(R"({})"), QStringLiteral("k")));
    EXPECT_TRUE(json::isAbsent(objectOf(R"({"k":null})"), QStringLiteral("k")));
    EXPECT_FALSE(json::isAbsent(objectOf(R"({"k":false})"), QStringLiteral("k")));
    EXPECT_FALSE(json::isAbsent(objectOf(R"({"k":""})"), QStringLiteral("k")));
}

TEST(JsonReading, DatesAndUuidsReadBackAsTheyAreWritten)
{
    const QDateTime date(QDate(2025, 3, 14), QTime(11, 26, 53, 750), QTimeZone(2 * 3600));
    const QString text = json::isoDateText(date);
    EXPECT_EQ(text, QStringLiteral("2025-03-14T09:26:53Z")) << "UTC, whole seconds";
    EXPECT_EQ(json::isoDateFromText(text), QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC));

    const QUuid id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_EQ(json::uuidText(id), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(json::uuidFromText(json::uuidText(id)), id);
}
