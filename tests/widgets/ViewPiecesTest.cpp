// SPDX-License-Identifier: MIT
#include "widgets/TextFieldChrome.h"
#include "widgets/TinyLoadingSpinner.h"

#include "support/TestUtil.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::test::waitUntil;

TEST(TinyLoadingSpinner, OccupiesItsSquareAndTurnsOnceEveryThreeQuartersOfASecondFromZeroOnEachShow)
{
    QWidget host;
    TinyLoadingSpinner spinner(Qt::blue, 12, 2, &host);
    EXPECT_EQ(spinner.size(), QSize(12, 12));
    EXPECT_EQ(spinner.animation().duration(), 750);
    EXPECT_EQ(spinner.animation().loopCount(), -1); // forever
    EXPECT_EQ(spinner.animation().easingCurve().type(), QEasingCurve::Linear);
    EXPECT_DOUBLE_EQ(spinner.animation().endValue().toDouble(), 360.0);

    host.show();
    EXPECT_EQ(spinner.animation().state(), QAbstractAnimation::Running);
    ASSERT_TRUE(waitUntil([&] { return spinner.rotation() > 0; }));

    spinner.hide();
    EXPECT_EQ(spinner.animation().state(), QAbstractAnimation::Stopped);
    spinner.show();
    EXPECT_DOUBLE_EQ(spinner.rotation(), 0.0); // starts again from 0 degrees
    EXPECT_EQ(spinner.animation().state(), QAbstractAnimation::Running);

    // The arc leaves a visible gap: the circle's rightmost point stays clear.
    spinner.hide();
    QImage image(12, 12, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    spinner.render(&image, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(image.pixel(10, 6)), 0);  // rightmost point: the gap
    EXPECT_GT(qAlpha(image.pixel(1, 6)), 100); // leftmost point: the arc
}

TEST(TinyLoadingSpinner, SpinnersShownTogetherTurnIndependently)
{
    QWidget host;
    TinyLoadingSpinner a(Qt::red, 12, 2, &host);
    TinyLoadingSpinner b(Qt::red, 12, 2, &host);
    TinyLoadingSpinner c(Qt::red, 12, 2, &host);
    host.show();
    c.hide();
    EXPECT_EQ(a.animation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(b.animation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(c.animation().state(), QAbstractAnimation::Stopped);
}

namespace {
struct BorderRow {
    const char* name;
    bool isError;
    bool isFocused;
    QPalette::ColorRole role; // NoRole: red
    double alpha;
    double width;
};
class ChromeBorder : public ::testing::TestWithParam<BorderRow> {};
} // namespace

TEST_P(ChromeBorder, FollowsErrorThenFocus)
{
    const BorderRow row = GetParam();
    QPalette palette;
    const auto border = TextFieldChrome::borderFor(row.isError, row.isFocused, palette);
    QColor expected = row.role == QPalette::NoRole ? QColor(Qt::red) : palette.color(row.role);
    expected.setAlphaF(row.alpha);
    EXPECT_EQ(border.color, expected);
    EXPECT_DOUBLE_EQ(border.width, row.width);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChromeBorder,
    ::testing::Values(BorderRow{"error wins over focus", true, true, QPalette::NoRole, 1.0, 1.4},
                      BorderRow{"error without focus", true, false, QPalette::NoRole, 1.0, 1.4},
                      BorderRow{"focus shows the accent", false, true, QPalette::Highlight, 0.75, 1.4},
                      BorderRow{"rest shows the separator", false, false, QPalette::Mid, 0.75, 1.0}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

TEST(TextFieldChrome, PadsTheFieldAndCrossFadesItsBorderWhenFocusChanges)
{
    auto* field = new QLineEdit;
    TextFieldChrome chrome(field);
    EXPECT_FALSE(field->hasFrame()); // the plain style, without the toolkit's own frame
    EXPECT_EQ(chrome.sizeHint(), field->sizeHint() + QSize(18, 14));
    field->setText(QStringLiteral("kept"));

    chrome.show();
    chrome.setFocused(true);
    EXPECT_EQ(chrome.animation().duration(), 180);
    EXPECT_EQ(chrome.animation().state(), QAbstractAnimation::Running);
    ASSERT_TRUE(waitUntil([&] { return chrome.animation().state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(chrome.currentBorder().color, chrome.targetBorder().color);
    EXPECT_DOUBLE_EQ(chrome.currentBorder().width, 1.4);

    chrome.setFocused(false);
    ASSERT_TRUE(waitUntil([&] { return chrome.animation().state() == QAbstractAnimation::Stopped; }));
    EXPECT_DOUBLE_EQ(chrome.currentBorder().width, 1.0);
    EXPECT_EQ(field->text(), QStringLiteral("kept")); // the frame leaves the text alone
}

namespace {
// How far apart two colours are, summed over the channels (0...765).
int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The strongest contrast of any pixel of the field's text area with its
// background.
int textContrast(const QImage& image, const QRect& area, QRgb background)
{
    int strongest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, distance(image.pixel(x, y), background));
    return strongest;
}
} // namespace

TEST(TextFieldChrome, ADisabledFieldIsDrawnGreyedOutAndEnabledAgainAsBefore)
{
    QWidget host;
    auto* field = new QLineEdit;
    field->setText(QStringLiteral("name@example.com"));
    auto* chrome = new TextFieldChrome(field, &host);
    chrome->resize(260, chrome->sizeHint().height());
    host.resize(chrome->size());
    host.show();
    const auto grab = [&] { return chrome->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // Inside the border, in the padding: the frame's own background.
    const QPoint inside(TextFieldChrome::kHorizontalPadding / 2 + 1, chrome->height() / 2);
    const QPoint border(chrome->width() / 2, 0);
    const QRect textArea = field->geometry();

    const QImage enabled = grab();
    field->setEnabled(false);
    const QImage disabled = grab();

    EXPECT_GT(distance(enabled.pixel(inside), disabled.pixel(inside)), 12) << "the background is greyed";
    EXPECT_GT(distance(enabled.pixel(border), disabled.pixel(border)), 12) << "the border is fainter";
    const int enabledText = textContrast(enabled, textArea, enabled.pixel(inside));
    const int disabledText = textContrast(disabled, textArea, disabled.pixel(inside));
    EXPECT_GT(enabledText, 300) << "the enabled text stands out";
    EXPECT_LT(disabledText * 2, enabledText) << "the disabled text is muted";

    // A form that disables a whole group of fields gets the same look.
    field->setEnabled(true);
    EXPECT_EQ(grab(), enabled);
    host.setEnabled(false);
    EXPECT_EQ(grab(), disabled);
    host.setEnabled(true);
    EXPECT_EQ(grab(), enabled);
}
