// SPDX-License-Identifier: MIT
#include "dictation/InsertionText.h"
#include "dictation/VoiceInputSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qrv;

struct WrapRow {
    const char* name;
    const char* text;
    MarkdownFormattingMode mode;
    const char* expected;
};

class ClipboardWrapping : public ::testing::TestWithParam<WrapRow> {};

TEST_P(ClipboardWrapping, SetsTheTextOffAndShapesItForTheMode)
{
    EXPECT_EQ(InsertionText::clipboardInsertionText(QString::fromUtf8(GetParam().text), GetParam().mode),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClipboardWrapping,
    ::testing::Values(
        WrapRow{"plain_word_with_blanks", "  word  ", MarkdownFormattingMode::plain, "\n\nword\n\n"},
        WrapRow{"plain_mode_never_quotes", "two\nlines", MarkdownFormattingMode::plain, "\n\ntwo\nlines\n\n"},
        WrapRow{"a_list_stays_as_it_is", "- a\n- b", MarkdownFormattingMode::markdown, "\n\n- a\n- b\n\n"},
        WrapRow{"a_numbered_list_stays", "1) first\n2) second", MarkdownFormattingMode::markdownRich,
                "\n\n1) first\n2) second\n\n"},
        WrapRow{"code_gets_a_fence", "let x = 1", MarkdownFormattingMode::markdown, "\n\n```text\nlet x = 1\n```\n\n"},
        WrapRow{"code_with_a_fence_inside_gets_a_longer_one", "a == b ``` c", MarkdownFormattingMode::markdown,
                "\n\n````text\na == b ``` c\n````\n\n"},
        WrapRow{"prose_becomes_a_quotation", "first line\n\nsecond line", MarkdownFormattingMode::markdown,
                "\n\n> first line\n> \n> second line\n\n"},
        WrapRow{"fenced_text_is_kept", "```\ncode\n```", MarkdownFormattingMode::markdown, "\n\n```\ncode\n```\n\n"},
        WrapRow{"empty_stays_empty", "   ", MarkdownFormattingMode::markdown, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InsertionText, PreviewIsOneLineCutAt180Characters)
{
    EXPECT_EQ(InsertionText::insertionPreview(QStringLiteral(" a\n\tb  c ")), QStringLiteral("a b c"));
    const QString longText(300, QLatin1Char('x'));
    EXPECT_EQ(InsertionText::insertionPreview(longText).size(), 180);
    EXPECT_EQ(InsertionText::insertionPreview(QStringLiteral(" \n ")), QString());
}

TEST(InsertionText, MarkerOnlyTextFollowsTimeOrderAndFallsBackToThePath)
{
    ProjectFileMarker clipboard{QUuid::createUuid(),
                                DictationInsertionMarkerKind::ClipboardText,
                                QString(),
                                QStringLiteral("Clipboard"),
                                QStringLiteral("  a  "),
                                1.0};
    ProjectFileMarker project{QUuid::createUuid(),
                              DictationInsertionMarkerKind::ProjectFile,
                              QStringLiteral("src/x.cpp"),
                              QStringLiteral("x.cpp"),
                              std::nullopt,
                              2.0};
    ProjectFileMarker empty{QUuid::createUuid(), DictationInsertionMarkerKind::ClipboardText,
                            QString(),           QStringLiteral("Clipboard"),
                            QStringLiteral(" "), 0.5};
    EXPECT_EQ(InsertionText::markerOnlyText({project, empty, clipboard}), QStringLiteral("a\nsrc/x.cpp"));

    ProjectFileMarkers sameTime{project, clipboard};
    sameTime[1].timeOffset = 2.0;
    InsertionText::sortMarkersByTime(sameTime);
    EXPECT_EQ(sameTime[0].id, project.id); // stable for equal offsets
}

struct SoundRow {
    const char* name;
    double multiplier;
    int copies; // 0: nothing plays
    float volume;
};

class SoundCopies : public ::testing::TestWithParam<SoundRow> {};

TEST_P(SoundCopies, LoudnessAboveOneCopyIsReachedWithSeveralCopies)
{
    const auto copies = VoiceInputSound::copiesFor(GetParam().multiplier);
    if (GetParam().copies == 0) {
        EXPECT_FALSE(copies.has_value());
        return;
    }
    ASSERT_TRUE(copies.has_value());
    EXPECT_EQ(copies->count, GetParam().copies);
    EXPECT_NEAR(copies->volume, GetParam().volume, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SoundCopies,
    ::testing::Values(SoundRow{"one", 1.0, 1, 0.28f}, SoundRow{"five", 5.0, 2, 0.7f},
                      SoundRow{"ten_or_more", 25.0, 3, 0.9333f}, SoundRow{"zero_is_silent", 0.0, 0, 0.0f},
                      SoundRow{"negative_is_silent", -1.0, 0, 0.0f},
                      SoundRow{"not_a_number_uses_the_default", std::numeric_limits<double>::quiet_NaN(), 1, 0.28f},
                      SoundRow{"infinity_uses_the_default", std::numeric_limits<double>::infinity(), 1, 0.28f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InsertionText, ListAndCodeTests)
{
    EXPECT_TRUE(InsertionText::looksLikeList(QStringLiteral("intro\n\u2022 item")));
    EXPECT_TRUE(InsertionText::looksLikeList(QStringLiteral("12. twelve")));
    EXPECT_FALSE(InsertionText::looksLikeList(QStringLiteral("-no space")));
    EXPECT_FALSE(InsertionText::looksLikeList(QStringLiteral("v1.2 release")));
    EXPECT_TRUE(InsertionText::looksLikeCode(QStringLiteral("see https://example.org")));
    EXPECT_TRUE(InsertionText::looksLikeCode(QStringLiteral("IMPORT os")));
    EXPECT_FALSE(InsertionText::looksLikeCode(QStringLiteral("a plain sentence")));
}
