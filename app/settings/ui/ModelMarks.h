// SPDX-License-Identifier: MIT
#pragma once

#include "capture/ModelCompatibility.h"

#include <QWidget>

namespace qrv {

// How well a Whisper model suits this machine, as one painted dot, the same
// mark the setup shows: green for recommended, yellow for workable, red for
// not recommended. Its tooltip says it in words.
class FitnessBadge final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FitnessBadge)

public:
    explicit FitnessBadge(ModelCompatibility compatibility, QWidget* parent = nullptr);
    ModelCompatibility compatibility() const { return m_compatibility; }
    QColor dotColor() const;
    QSize sizeHint() const override { return {28, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ModelCompatibility m_compatibility;
};

// A painted state circle: the radio mark of a Whisper row (filled ring in
// the accent colour when chosen) or the state mark of a translation row.
class StateMark final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StateMark)

public:
    enum class Shape { radioOff, radioOn, downloading, installed, notDownloaded };
    explicit StateMark(Shape shape, QWidget* parent = nullptr);
    Shape shape() const { return m_shape; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape m_shape;
};

// The steps of a model's progress bar: fine enough that the first kilobytes
// of a large file already move it.
inline constexpr int kProgressSteps = 100000;

} // namespace qrv
