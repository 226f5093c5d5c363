// SPDX-License-Identifier: MIT
#include "projects/ProjectFileMarker.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

ProjectFileMarker sampleMarker()
{
    return ProjectFileMarker{QUuid::createUuid(),
                             DictationInsertionMarkerKind::ClipboardText,
                             QString(),
                             QStringLiteral("Clipboard"),
                             QStringLiteral("\n\nhello\n\n"),
                             12.0417};
}

} // namespace

TEST(ProjectFileMarker, RoundTripsThroughJsonWithFractionalOffsetAndUpperCaseId)
{
    const ProjectFileMarker marker = sampleMarker();
    const QJsonObject object = marker.toJson();
    EXPECT_EQ(object.value("id").toString(), marker.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(object.value("relativePath").toString(), QString());
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const auto back = ProjectFileMarker::fromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, marker);
    EXPECT_EQ(back->timeOffset, 12.0417);
}

TEST(ProjectFileMarker, AbsentInsertionTextWritesNoKeyAndStandsForTheRelativePath)
{
    ProjectFileMarker marker{QUuid::createUuid(),
                             DictationInsertionMarkerKind::ProjectFile,
                             QStringLiteral("src/main.cpp"),
                             QStringLiteral("main.cpp"),
                             std::nullopt,
                             1.25};
    const QJsonObject object = marker.toJson();
    EXPECT_FALSE(object.contains("insertionText"));
    EXPECT_EQ(ProjectFileMarker::fromJson(object), marker);
    EXPECT_EQ(marker.assemblyText(), QStringLiteral("src/main.cpp"));
}

TEST(ProjectFileMarker, EqualityTellsIdAndAbsentFromEmptyInsertionTextApart)
{
    ProjectFileMarker a = sampleMarker();
    ProjectFileMarker b = a;
    EXPECT_EQ(a, b);
    b.id = QUuid::createUuid();
    EXPECT_NE(a, b);
    ProjectFileMarker c = a;
    ProjectFileMarker d = a;
    c.insertionText = std::nullopt;
    d.insertionText = QString();
    EXPECT_NE(c, d);
}

struct DecodeRow {
    const char* name;
    const char* json;
    bool decodes;
    DictationInsertionMarkerKind kind;
};

class MarkerDecoding : public ::testing::TestWithParam<DecodeRow> {};

TEST_P(MarkerDecoding, ReadsOrFailsAsTheStoredFormRequires)
{
    const auto marker = ProjectFileMarker::fromJson(parse(GetParam().json));
    ASSERT_EQ(marker.has_value(), GetParam().decodes);
    if (marker) {
        EXPECT_EQ(marker->kind, GetParam().kind);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MarkerDecoding,
    ::testing::Values(
        DecodeRow{
            "a_marker_without_kind_reads_as_a_project_file",
            R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","relativePath":"a","displayName":"a","timeOffset":1})",
            true, DictationInsertionMarkerKind::ProjectFile},
        DecodeRow{
            "a_null_kind_reads_as_a_project_file",
            R"({"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","kind":null,"relativePath":"a","displayName":"a","timeOffset":1})",
            true, DictationInsertionMarkerKind::ProjectFile},
        DecodeRow{
            "a_clipboard_kind_is_read",
            R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"clipboardText","relativePath":"","displayName":"c","timeOffset":0.5})",
            true, DictationInsertionMarkerKind::ClipboardText},
        DecodeRow{
            "a_kind_differing_only_in_letter_case_fails",
            R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"ClipboardText","relativePath":"","displayName":"c","timeOffset":0.5})",
            false,
            {}},
        DecodeRow{
            "an_unknown_kind_fails",
            R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"folder","relativePath":"","displayName":"c","timeOffset":0.5})",
            false,
            {}},
        DecodeRow{"an_id_that_is_not_a_uuid_fails",
                  R"({"id":"not-a-uuid","relativePath":"a","displayName":"a","timeOffset":1})",
                  false,
                  {}},
        DecodeRow{"a_missing_display_name_fails",
                  R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","relativePath":"a","timeOffset":1})",
                  false,
                  {}},
        DecodeRow{
            "a_time_offset_given_as_text_fails",
            R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","relativePath":"a","displayName":"a","timeOffset":"1"})",
            false,
            {}}),
    [](const auto& info) { return std::string(info.param.name); });
