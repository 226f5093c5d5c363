// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QImage>

namespace qrv {

// The tray icon's images, each 18 x 18 (drawn at the given device pixel
// ratio). "Template" images take one neutral colour that follows the
// desktop's text colour, as a monochrome panel icon does.
namespace StatusIcons {

constexpr int kSide = 18;
constexpr int kSpinnerFrames = 12;
constexpr int kPulseFrames = 6;

QColor templateColor();
QColor recordingColor();
QColor aiFixColor();

// The microphone with its waveform: in the template colour, or red while recording.
QImage statusIconImage(bool recording, qreal devicePixelRatio = 1.0);
// The icon in `color`, kept only where the icon is opaque.
QImage tintedImage(const QImage& source, const QColor& color);
// A ring of 12 dots whose brightest dot is `frame` (0...11).
QImage spinnerFrameImage(int frame, qreal devicePixelRatio = 1.0);

// Alpha of dot `dot` in spinner frame `frame`: 1.0 for the current dot, then
// 0.07 less per dot behind it, never below 0.18.
double spinnerDotAlpha(int dot, int frame);
// Centre of dot `dot`, in image coordinates (y down): on a circle of radius
// 6.2 around (9, 9), angles growing counter-clockwise on screen.
QPointF spinnerDotCentre(int dot);
// Alpha of the AI-fix pulse at `frame` (0...5): 0.45 + 0.55 * sin(frame / 6 * pi).
double aiFixPulseAlpha(int frame);

} // namespace StatusIcons
} // namespace qrv
