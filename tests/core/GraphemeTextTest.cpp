// SPDX-License-Identifier: MIT
// Cutting a text to a length without splitting a character: by code units
// (the label caps and the shown details) and by what a reader counts as one
// character.
#include "core/GraphemeText.h"

#include <gtest/gtest.h>

using namespace qrv;

namespace {

struct CutRow {
    const char* name;
    QString text;
    qsizetype units;
    QString expected;
};

} // namespace

TEST(GraphemeText, ACutByCodeUnitsNeverLeavesHalfASurrogatePair)
{
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two code units
    const CutRow rows[] = {
        {"a text no longer than the cut is whole", QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {"a plain cut", QStringLiteral("abcdef"), 4, QStringLiteral("abcd")},
        {"a cut between the halves drops the first half", QStringLiteral("ab") + face + QStringLiteral("c"), 3,
         QStringLiteral("ab")},
        {"a cut after the pair keeps it", QStringLiteral("ab") + face + QStringLiteral("c"), 4,
         QStringLiteral("ab") + face},
        {"a cut before the pair", QStringLiteral("ab") + face, 2, QStringLiteral("ab")},
        {"a cut inside the only character leaves nothing", face, 1, QString()},
        {"a cut to nothing", QStringLiteral("abc"), 0, QString()},
    };
    for (const CutRow& row : rows) {
        EXPECT_EQ(leftWholeCodePoints(row.text, row.units), row.expected) << row.name;
    }
}

TEST(GraphemeText, ACutByCharactersKeepsALetterWithItsMark)
{
    // "é" as "e" and a combining acute accent: one character of two units.
    const QString text = QStringLiteral("e\u0301te");
    EXPECT_EQ(leftGraphemes(text, 1), QStringLiteral("e\u0301"));
    EXPECT_EQ(leftGraphemes(text, 5), text);
}
