// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QtGlobal>

#include <optional>

class QColor;
class QWidget;

namespace qrv {

// How large a text is drawn, in one of three units:
//  - pixels: fixed whatever the desktop's point-to-pixel ratio (the
//    settings, the projects window, the main window);
//  - scaled: the desktop's font size times a factor, so the text grows and
//    shrinks with the desktop's font (the help, legal, permission and
//    what's-new windows, the feedback form);
//  - stepped: the desktop's font size plus some points (the setup window).
// The desktop's font size is the application font's point size (10 pt when
// that font is set in pixels); a monospaced style scales the size of the
// desktop's fixed-width font instead.
class TextSize {
public:
    enum class Unit { pixels, scaled, stepped };

    static constexpr TextSize pixels(int pixels) { return {Unit::pixels, qreal(pixels)}; }
    static constexpr TextSize scaled(qreal factor) { return {Unit::scaled, factor}; }
    static constexpr TextSize stepped(qreal points) { return {Unit::stepped, points}; }

    constexpr Unit unit() const { return m_unit; }
    constexpr qreal value() const { return m_value; }

private:
    constexpr TextSize(Unit unit, qreal value) : m_unit(unit), m_value(value) {}

    Unit m_unit;
    qreal m_value;
};

// A step of the type scale: a size, a weight when the style sets one (else
// the text keeps the weight it inherits), and the font family.
struct TextStyle {
    TextSize size;
    std::optional<QFont::Weight> weight{};
    bool monospaced = false; // the desktop's fixed-width font

    static constexpr TextStyle pixels(int pixels) { return {TextSize::pixels(pixels)}; }
    static constexpr TextStyle scaled(qreal factor) { return {TextSize::scaled(factor)}; }
    static constexpr TextStyle stepped(qreal points) { return {TextSize::stepped(points)}; }

    constexpr TextStyle withWeight(QFont::Weight w) const { return {size, w, monospaced}; }
    constexpr TextStyle semibold() const { return withWeight(QFont::DemiBold); }
    constexpr TextStyle bold() const { return withWeight(QFont::Bold); }
    constexpr TextStyle asMonospaced() const { return {size, weight, true}; }
};

// The app's one type scale. Each window draws its text in these steps; a
// size that occurs once is written in place with TextStyle::pixels(),
// scaled() or stepped().
namespace TypeScale {

// Fixed sizes.
inline constexpr TextStyle title = TextStyle::pixels(17).semibold(); // a window's heading
inline constexpr TextStyle headline = TextStyle::pixels(13).semibold();
inline constexpr TextStyle body = TextStyle::pixels(13);
inline constexpr TextStyle callout = TextStyle::pixels(12);
inline constexpr TextStyle caption = TextStyle::pixels(11);
inline constexpr TextStyle footnote = TextStyle::pixels(10);

// Sizes that follow the desktop's font as a multiple of it. Each sets its
// weight, regular included.
namespace Scaled {
inline constexpr TextStyle title2 = TextStyle::scaled(1.5).semibold(); // window headings
inline constexpr TextStyle title3 = TextStyle::scaled(1.3).semibold(); // document titles
inline constexpr TextStyle headline = TextStyle::scaled(1.0).bold();   // section titles
inline constexpr TextStyle body = TextStyle::scaled(1.0).withWeight(QFont::Normal);
inline constexpr TextStyle callout = TextStyle::scaled(0.95).withWeight(QFont::Normal); // help rows
inline constexpr TextStyle subheadline = TextStyle::scaled(0.93).semibold();            // permission titles
inline constexpr TextStyle caption = TextStyle::scaled(0.86).withWeight(QFont::Normal); // descriptions, small buttons
inline constexpr TextStyle caption2 = TextStyle::scaled(0.8).withWeight(QFont::Normal); // the copyright line, links
} // namespace Scaled

// Sizes that follow the desktop's font by points added to it.
namespace Stepped {
inline constexpr TextStyle title2 = TextStyle::stepped(5).semibold();
inline constexpr TextStyle title3 = TextStyle::stepped(3).semibold();
inline constexpr TextStyle headline = TextStyle::stepped(0.5).semibold();
inline constexpr TextStyle body = TextStyle::stepped(0);
inline constexpr TextStyle caption = TextStyle::stepped(-1);
inline constexpr TextStyle caption2 = TextStyle::stepped(-1.5).semibold();
} // namespace Stepped

} // namespace TypeScale

// `base` in the style's size and weight (the fixed-width font instead for a
// monospaced style).
QFont styledFont(const QFont& base, const TextStyle& style);

// Sets the widget's font to the style, starting from the font it has.
void applyTextStyle(QWidget* widget, const TextStyle& style);

// The colour a label, a button or a text field draws its text in.
void setTextColor(QWidget* widget, const QColor& color);
// The same in the secondary text colour of the widget's palette.
void applySecondaryColor(QWidget* widget);

} // namespace qrv
