// SPDX-License-Identifier: MIT
// The clamped label shows at most its number of lines, the last one cut with
// an ellipsis only when text is left over, and is as tall as the lines shown.
#include "widgets/ClampedTextLabel.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

const QString kEllipsis = QStringLiteral("…");
const QString kLong = QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
                                     "fifteen sixteen seventeen eighteen nineteen twenty");

struct Case {
    const char* name;
    QString text;
    int maximumLines;
    qsizetype expectedLines; // at a width of 120 pixels
    bool elided;
};

class ClampedLines : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(ClampedLines, AtMostTheMaximumWithAnEllipsisOnlyWhenTextIsLeftOver)
{
    const Case& c = GetParam();
    ClampedTextLabel label(c.text, c.maximumLines);
    const QStringList lines = label.visibleLines(120);
    ASSERT_EQ(lines.size(), c.expectedLines) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.last().endsWith(kEllipsis), c.elided) << lines.last().toStdString();
    const QFontMetrics metrics(label.font());
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 120) << line.toStdString();
    EXPECT_EQ(label.heightForWidth(120), lines.size() * metrics.lineSpacing());
}

INSTANTIATE_TEST_SUITE_P(Cases, ClampedLines,
                         ::testing::Values(Case{"AShortTextIsOneWholeLine", QStringLiteral("Short"), 3, 1, false},
                                           Case{"ALongTextStopsAtTheMaximumAndEndsInAnEllipsis", kLong, 2, 2, true},
                                           Case{"ALineBreakStartsANewLine", QStringLiteral("first\nsecond"), 3, 2,
                                                false},
                                           Case{"ALineBreakPastTheLastLineIsJoinedAndCut",
                                                QStringLiteral("first\nsecond\nthird ") + kLong, 2, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClampedTextLabel, AnEmptyTextStillTakesOneLineOfHeight)
{
    ClampedTextLabel label(QString(), 2);
    EXPECT_EQ(label.heightForWidth(120), QFontMetrics(label.font()).lineSpacing());
}
