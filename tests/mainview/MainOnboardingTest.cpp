// SPDX-License-Identifier: MIT
// The tour's step list and the geometry of its bubble and dimming layer.
#include "shell/mainview/MainOnboarding.h"

#include <gtest/gtest.h>

using namespace qrv;

namespace {

QList<MainOnboardingTarget> ids(const QList<MainOnboardingStep>& steps)
{
    QList<MainOnboardingTarget> result;
    for (const auto& step : steps)
        result.append(step.id);
    return result;
}

} // namespace

TEST(MainOnboardingSteps, TenStepsWhereLocalModelsRunNineElsewhereWithoutTheEngineStep)
{
    using T = MainOnboardingTarget;
    const auto withEngine = mainOnboardingSteps(InterfaceLanguage::english, true, QStringLiteral("Right Alt"),
                                                QStringLiteral("Right Alt+Super"), QStringLiteral("Ctrl+V"));
    EXPECT_EQ(ids(withEngine), (QList<T>{T::record, T::projectDictation, T::projects, T::history, T::engine, T::format,
                                         T::language, T::translation, T::settings, T::clipboardInsertion}));
    const auto without = mainOnboardingSteps(InterfaceLanguage::english, false, QString(), QString(), QString());
    EXPECT_EQ(without.size(), 9);
    EXPECT_FALSE(ids(without).contains(T::engine));
    // The last step points at nothing and stands in the middle.
    EXPECT_FALSE(withEngine.last().target.has_value());
    EXPECT_EQ(withEngine.last().placement, MainOnboardingPlacement::center);
    EXPECT_EQ(withEngine.at(2).placement, MainOnboardingPlacement::below);
    EXPECT_EQ(withEngine.at(8).placement, MainOnboardingPlacement::below);
}

TEST(MainOnboardingSteps, TheThreeHotkeyMessagesQuoteTheHotkeyNamesInEveryLanguage)
{
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        const auto steps = mainOnboardingSteps(language, true, QStringLiteral("Toggle-Key"),
                                               QStringLiteral("Project-Key"), QStringLiteral("Clip-Key"));
        EXPECT_TRUE(steps.at(0).message.contains(QStringLiteral("Toggle-Key"))) << rawValue(language).toStdString();
        EXPECT_TRUE(steps.at(1).message.contains(QStringLiteral("Project-Key")));
        EXPECT_TRUE(steps.last().message.contains(QStringLiteral("Clip-Key")));
        for (const auto& step : steps)
            EXPECT_FALSE(step.message.startsWith(QStringLiteral("onboarding.main."))) << step.message.toStdString();
    }
}

struct CenterRow {
    const char* name;
    std::optional<QRectF> target;
    QSizeF container;
    MainOnboardingPlacement placement;
    QPointF centre;
    double arrowOffset;
};

class BubbleCenter : public ::testing::TestWithParam<CenterRow> {};

TEST_P(BubbleCenter, FollowsTheControlWithinTheMargins)
{
    const CenterRow& row = GetParam();
    const MainOnboardingBubbleGeometry geometry;
    const QPointF centre = mainOnboardingBubbleCenter(row.target, row.container, row.placement, geometry);
    EXPECT_DOUBLE_EQ(centre.x(), row.centre.x());
    EXPECT_DOUBLE_EQ(centre.y(), row.centre.y());
    EXPECT_DOUBLE_EQ(mainOnboardingArrowOffset(row.target, centre, geometry), row.arrowOffset);
}

INSTANTIATE_TEST_SUITE_P(Rows, BubbleCenter,
                         ::testing::Values(
                             // A control at the left edge of a 420 wide window: x = 10 + 165; the
                             // arrow is clamped to 165 - 24 from the middle.
                             CenterRow{"control near the left edge", QRectF(0, 250, 20, 30), QSizeF(420, 300),
                                       MainOnboardingPlacement::above, QPointF(175, 250 - 66 - 8), -141},
                             CenterRow{"control near the right edge", QRectF(400, 250, 20, 30), QSizeF(420, 300),
                                       MainOnboardingPlacement::above, QPointF(245, 176), 141},
                             CenterRow{"below step near the bottom is held 8 from the edge", QRectF(200, 270, 20, 20),
                                       QSizeF(420, 300), MainOnboardingPlacement::below, QPointF(210, 300 - 66 - 8), 0},
                             CenterRow{"below step under a header button", QRectF(12, 8, 26, 24), QSizeF(494, 300),
                                       MainOnboardingPlacement::below, QPointF(175, 32 + 66 + 8), -141},
                             CenterRow{"above step high up is held 8 from the top", QRectF(200, 20, 20, 20),
                                       QSizeF(420, 300), MainOnboardingPlacement::above, QPointF(210, 74), 0},
                             CenterRow{"no target stands in the middle", std::nullopt, QSizeF(494, 300),
                                       MainOnboardingPlacement::center, QPointF(247, 150), 0},
                             CenterRow{"narrow window: the right bound wins", QRectF(10, 100, 10, 10), QSizeF(300, 300),
                                       MainOnboardingPlacement::center, QPointF(125, 150), -110}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(MainOnboardingShapes, TheScrimHasAHoleOnlyWhereTheControlIs)
{
    const QPainterPath scrim = mainOnboardingScrimPath(QRectF(100, 100, 40, 30), 10, QSizeF(400, 300));
    EXPECT_TRUE(scrim.contains(QPointF(20, 20)));
    EXPECT_FALSE(scrim.contains(QPointF(120, 115)));
    const QPainterPath full = mainOnboardingScrimPath(std::nullopt, 10, QSizeF(400, 300));
    EXPECT_TRUE(full.contains(QPointF(120, 115)));
}

TEST(MainOnboardingShapes, TheArrowPointsAtTheControlAndKeepsClearOfTheCorners)
{
    const QRectF r(0, 0, 330, 120);
    const QSizeF arrow(24, 12);
    const QPainterPath above = mainOnboardingBubblePath(r, MainOnboardingPlacement::above, 0, arrow, 18);
    EXPECT_TRUE(above.contains(QPointF(165, 116))); // arrow tip region at the bottom
    EXPECT_FALSE(above.contains(QPointF(40, 116))); // body stops 12 above the bottom
    const QPainterPath below = mainOnboardingBubblePath(r, MainOnboardingPlacement::below, 500, arrow, 18);
    // Offset far to the right: the arrow stays 18 + 12 from the right end.
    EXPECT_TRUE(below.contains(QPointF(330 - 30, 4)));
    EXPECT_FALSE(below.contains(QPointF(330 - 10, 4)));
    const QPainterPath centre = mainOnboardingBubblePath(r, MainOnboardingPlacement::center, 0, arrow, 18);
    EXPECT_TRUE(centre.contains(QPointF(165, 116)));
}

TEST(MainOnboardingMessages, LongOrManyLinedMessagesScrollAndHotkeyLinesAreSmall)
{
    EXPECT_FALSE(mainOnboardingMessageNeedsScrolling(QString(180, QLatin1Char('a'))));
    EXPECT_TRUE(mainOnboardingMessageNeedsScrolling(QString(181, QLatin1Char('a'))));
    EXPECT_FALSE(mainOnboardingMessageNeedsScrolling(QStringLiteral("1\n2\n3\n4")));
    EXPECT_TRUE(mainOnboardingMessageNeedsScrolling(QStringLiteral("1\n2\n3\n4\n5")));
    EXPECT_TRUE(isMainOnboardingHotkeyLine(QStringLiteral("Hotkey: Right Alt")));
    EXPECT_FALSE(isMainOnboardingHotkeyLine(QStringLiteral("hotkey: Right Alt")));
}
