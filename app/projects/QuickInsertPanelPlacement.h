// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace qrv {

// Where the quick-insert panel sits and how it lists files, kept in the
// app's settings file across showings and launches: the frame under
// "projectQuickInsertPanelFrame" (as "{{x, y}, {w, h}}") and the display
// mode under "projectQuickInsertDisplayMode" ("tree" or "favorites").
//
// Main thread only.
class QuickInsertPanelPlacement final {
public:
    static constexpr QSize kDefaultSize{640, 460};
    static constexpr QSize kMinimumSize{320, 180};
    static constexpr QSize kMaximumSize{900, 760};

    enum class DisplayMode { Tree, Favorites };

    // The stored frame; nothing when absent, unreadable or without area.
    static std::optional<QRect> loadFrame();
    static void saveFrame(const QRect& frame);

    // The stored mode: exactly "favorites" is the favourites, anything else
    // the tree.
    static DisplayMode loadDisplayMode();
    static void saveDisplayMode(DisplayMode mode);

    // The frame moved and cut into `visible`: its size kept between the
    // minimum and maximum and at most the visible size, its origin moved so
    // that it lies wholly inside.
    static QRect clampedFrame(const QRect& frame, const QRect& visible);

    // Where a panel with no stored frame opens when another window of the
    // app (the main window) is on screen: the centred frame when it is
    // clear of `other`, else whichever of the frame centred, beside `other`
    // on its left or right, or under or over it, moved into `visible`,
    // covers the least of `other` (the first of them on a tie).
    static QRect clearOf(const QRect& centred, const QRect& other, const QRect& visible);

    static QString frameText(const QRect& frame);
    static std::optional<QRect> frameFromText(const QString& text);
};

} // namespace qrv
