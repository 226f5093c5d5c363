// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QFontMetrics;
class QLabel;

namespace qrv {

// Names the app did not write (a device's description, an application's
// name, a file's, a model's) are shown as they are, never read as markup,
// and a long one gives way in its middle, so both its ends stay readable and
// it never widens the window it is shown in. Every label that shows such a
// name goes through these.

// `name` shortened in its middle to at most `width` pixels of `metrics`' font.
QString elidedName(const QString& name, const QFontMetrics& metrics, int width);

// A tooltip that shows `text` literally, whatever tags it holds (a plain
// tooltip with "<b>" in it would be drawn as markup).
QString plainToolTip(const QString& text);

// `text` for a label that wraps at `width` pixels: each run of it with no
// place to break a line (a name, an identifier, a path) that is wider than
// the line is shortened in its middle, so the text wraps inside the width.
QString withLongRunsElided(const QString& text, const QFontMetrics& metrics, int width);

// Shows `name` alone in `label`: plain text, shortened in its middle to
// `width` pixels of the label's font, the whole name in its tooltip.
void showName(QLabel* label, const QString& name, int width);

} // namespace qrv
