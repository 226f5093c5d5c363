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

    // Where the panel goes when another window of the app (the main window)
    // is on screen: `frame`, moved into `visible`, when that is clear of
    // `other`; else the frame moved into the free strip of `visible` to the
    // left or right of `other`, or under or over it, narrowed or lowered to
    // the strip when it has to be (never below the minimum size): the one
    // that keeps the most of the frame's size, then the one that moves it
    // least. Where no strip has room for the panel it keeps its place, and
    // the caller puts it over the other window.
    static QRect clearOf(const QRect& frame, const QRect& other, const QRect& visible);

    static QString frameText(const QRect& frame);
    static std::optional<QRect> frameFromText(const QString& text);
};

} // namespace qrv
