// SPDX-License-Identifier: MIT
#include "processing/IcuRegex.h"

#include <gtest/gtest.h>

namespace qrv {
namespace {

using Case = IcuRegex::Case;

std::vector<std::pair<qsizetype, qsizetype>> spans(const IcuRegex& regex, const QString& text)
{
    std::vector<std::pair<qsizetype, qsizetype>> result;
    const auto matches = regex.findAll(text);
    if (!matches)
        return result;
    for (const IcuRegex::Match& m : *matches)
        result.emplace_back(m.whole.start, m.whole.end);
    return result;
}

TEST(IcuRegex, foldsCyrillicCaseAndCountsInUtf16Units)
{
    const auto regex = IcuRegex::compile(QStringLiteral(R"((?<![\p{L}\p{N}_])спасибо(?![\p{L}\p{N}_]))"),
                                         Case::Insensitive);
    ASSERT_TRUE(regex);
    // "😀" is two UTF-16 units, so the match starts at 3.
    const QString text = QString::fromUtf8("😀 СПАСИБО, спасибоо");
    EXPECT_EQ(spans(*regex, text), (std::vector<std::pair<qsizetype, qsizetype>>{{3, 10}}));
}

TEST(IcuRegex, theUkrainianApostropheIsAWordCharacter)
{
    const auto regex = IcuRegex::compile(QStringLiteral(R"(\bп\b)"), Case::Sensitive);
    ASSERT_TRUE(regex);
    EXPECT_TRUE(spans(*regex, QString::fromUtf8("п\u02BCять")).empty());
    EXPECT_EQ(spans(*regex, QString::fromUtf8("п, ять")).size(), 1u);
}

TEST(IcuRegex, aPatternThatDoesNotCompileGivesNothing)
{
    EXPECT_EQ(IcuRegex::compile(QStringLiteral("(unclosed"), Case::Sensitive), nullptr);
    EXPECT_EQ(IcuRegex::cached(QStringLiteral("[z-a]"), Case::Sensitive), nullptr);
}

TEST(IcuRegex, theCacheHandsOutOneCompiledPattern)
{
    const auto first = IcuRegex::cached(QStringLiteral("a+b"), Case::Insensitive);
    EXPECT_EQ(first, IcuRegex::cached(QStringLiteral("a+b"), Case::Insensitive));
    EXPECT_NE(first, IcuRegex::cached(QStringLiteral("a+b"), Case::Sensitive));
}

TEST(IcuRegex, aRunawaySearchGivesUpInsteadOfHanging)
{
    // The nested form of the camel-case pattern: exponential on a run of
    // capitals that ends in a Cyrillic letter.
    const auto regex = IcuRegex::compile(QStringLiteral(R"((?<![\w`])[a-z]+(?:[A-Z][A-Za-z0-9]*)+(?![\w`]))"),
                                         Case::Sensitive);
    ASSERT_TRUE(regex);
    const QString hazard = QStringLiteral("x") + QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ").repeated(2)
                           + QString::fromUtf8("ы");
    EXPECT_FALSE(regex->findAll(hazard).has_value());
    EXPECT_FALSE(regex->contains(hazard));
}

TEST(IcuRegex, aScannerSearchesPartsButSeesAroundThem)
{
    const auto regex = IcuRegex::compile(QStringLiteral(R"((?<![\w`])[a-z]+(?![\w`]))"), Case::Sensitive);
    ASSERT_TRUE(regex);
    const QString text = QString::fromUtf8("яabc def");
    const auto scanner = regex->scanner(text);
    ASSERT_TRUE(scanner);
    // "abc" touches "я" before it, which the look-behind sees.
    EXPECT_TRUE(scanner->findAll(1, 4)->empty());
    const auto found = scanner->findAll(4, 8);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().whole.start, 5);
    EXPECT_FALSE(scanner->matchAt(1).has_value());
    ASSERT_TRUE(scanner->matchAt(5).has_value());
    EXPECT_EQ(scanner->matchAt(5)->whole.end, 8);
    EXPECT_FALSE(scanner->matchAt(6).has_value());
}

} // namespace
} // namespace qrv
