// SPDX-License-Identifier: MIT
#include "settings/ui/SettingsSliderRow.h"

#include "widgets/Palette.h"
#include "widgets/TypeScale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace qrv {

SettingsSliderRow::SettingsSliderRow(const QString& title, double minimum, double maximum,
                                     std::function<QString(double)> format, int valueWidth, QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum), m_format(std::move(format))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    layout->addWidget(m_title);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, kSteps);
    m_slider->setMinimumWidth(kMinimumSliderWidth);
    m_slider->setToolTip(title);
    m_slider->setAccessibleName(title);
    layout->addWidget(m_slider, 1);
    m_valueLabel = new QLabel(this);
    m_valueLabel->setObjectName(QStringLiteral("qrv-slider-value"));
    m_valueLabel->setFixedWidth(valueWidth);
    m_valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = styledFont(m_valueLabel->font(), TypeScale::caption);
    font.setStyleHint(QFont::Monospace); // digits keep their place as the value moves
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    m_valueLabel->setFont(font);
    QPalette palette = m_valueLabel->palette();
    palette.setColor(QPalette::WindowText, Palette::secondary(this));
    m_valueLabel->setPalette(palette);
    layout->addWidget(m_valueLabel);

    connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
        if (m_settingValue)
            return;
        const double v = m_minimum + (m_maximum - m_minimum) * step / kSteps;
        showValue(v);
        emit edited(v);
        if (!m_slider->isSliderDown())
            emit released(v);
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { emit released(value()); });
}

int SettingsSliderRow::stepFor(double value) const
{
    if (!std::isfinite(value) || m_maximum <= m_minimum)
        return 0;
    const double fraction = std::clamp((value - m_minimum) / (m_maximum - m_minimum), 0.0, 1.0);
    return int(std::lround(fraction * kSteps));
}

void SettingsSliderRow::alignTitles(const QList<SettingsSliderRow*>& rows)
{
    int width = 0;
    for (const SettingsSliderRow* row : rows)
        width = std::max(width, row->m_title->sizeHint().width());
    for (SettingsSliderRow* row : rows)
        row->m_title->setMinimumWidth(width);
}

double SettingsSliderRow::value() const
{
    return m_minimum + (m_maximum - m_minimum) * m_slider->value() / kSteps;
}

void SettingsSliderRow::setValue(double value)
{
    m_settingValue = true;
    m_slider->setValue(stepFor(value));
    m_settingValue = false;
    showValue(value);
}

void SettingsSliderRow::showValue(double value)
{
    m_valueLabel->setText(m_format(value));
}

} // namespace qrv

#include "moc_SettingsSliderRow.cpp"
