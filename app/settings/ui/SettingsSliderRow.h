// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace qrv {

// One slider line of the settings form: its title, a continuous slider over
// [minimum, maximum] at least 160 px wide, and the current value as a short
// caption in a fixed, right-aligned frame. The slider moves in 1000 steps,
// fine enough to read as continuous.
//
// `edited` fires for every value the user moves to (the caller stores each);
// `released` once when a drag ends, and after each change made without a
// drag (a key press, a click on the track), since that change ends there.
// setValue() moves the slider without firing either.
class SettingsSliderRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsSliderRow)

public:
    static constexpr int kSteps = 1000;
    static constexpr int kMinimumSliderWidth = 160;

    SettingsSliderRow(const QString& title, double minimum, double maximum, std::function<QString(double)> format,
                      int valueWidth, QWidget* parent = nullptr);

    double value() const;
    void setValue(double value);
    // Rows of one section share a title column, so their sliders line up.
    static void alignTitles(const QList<SettingsSliderRow*>& rows);
    QSlider* slider() const { return m_slider; }
    QLabel* valueLabel() const { return m_valueLabel; }
    QLabel* titleLabel() const { return m_title; }

signals:
    void edited(double value);
    void released(double value);

private:
    int stepFor(double value) const;
    void showValue(double value);

    double m_minimum;
    double m_maximum;
    std::function<QString(double)> m_format;
    QLabel* m_title;
    QSlider* m_slider;
    QLabel* m_valueLabel;
    bool m_settingValue = false;
};

} // namespace qrv
