// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace qrv {

// The controls of the main window a tour step can point at. The last case is
// only the identity of the closing step, which points at nothing.
enum class MainOnboardingTarget {
    record,
    projects,
    projectDictation,
    history,
    engine,
    format,
    language,
    translation,
    settings,
    clipboardInsertion,
};

enum class MainOnboardingPlacement { above, below, center };

struct MainOnboardingStep {
    MainOnboardingTarget id;
    std::optional<MainOnboardingTarget> target;
    QString message;
    MainOnboardingPlacement placement;
};

// The tour's steps for the interface language: the hotkey names are quoted
// in three messages; the engine step is there only when local models run on
// this machine.
QList<MainOnboardingStep> mainOnboardingSteps(InterfaceLanguage language, bool supportsLocalModels,
                                              const QString& toggleHotkeyName, const QString& projectFileHotkeyName,
                                              const QString& clipboardHotkeyName);

// Geometry of the speech bubble and the dimming layer, in the overlay's
// coordinates.
struct MainOnboardingBubbleGeometry {
    double bubbleWidth = 330;
    double estimatedBubbleHeight = 132;
    QSizeF arrowSize{24, 12};
    double cornerRadius = 18;
};

QPointF mainOnboardingBubbleCenter(const std::optional<QRectF>& targetRect, const QSizeF& containerSize,
                                   MainOnboardingPlacement placement, const MainOnboardingBubbleGeometry& geometry);
double mainOnboardingArrowOffset(const std::optional<QRectF>& targetRect, const QPointF& bubbleCenter,
                                 const MainOnboardingBubbleGeometry& geometry);
// The bubble's outline in `rect`, with the arrow on the edge that faces the
// control (none for center); corners are quadratic curves.
QPainterPath mainOnboardingBubblePath(const QRectF& rect, MainOnboardingPlacement placement, double arrowOffset,
                                      const QSizeF& arrowSize, double cornerRadius);
// The dimming layer: the whole container with a rounded hole at the
// highlight (filled with the even-odd rule).
QPainterPath mainOnboardingScrimPath(const std::optional<QRectF>& highlightRect, double cornerRadius,
                                     const QSizeF& containerSize);
// Whether a message line gets the small secondary style.
bool isMainOnboardingHotkeyLine(const QString& line);
// Whether a message needs its scroll area (more than 180 characters or 4 lines).
bool mainOnboardingMessageNeedsScrolling(const QString& message);

} // namespace qrv
