// SPDX-License-Identifier: MIT
#include "settings/ui/SettingsSection.h"

#include "core/AppSettings.h"

#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TypeScale.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qrv {

namespace {

// The rounded card behind a section's rows.
class SectionCard final : public QWidget {
public:
    explicit SectionCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, Palette::controlBackground(this));
        painter.setPen(QPen(Palette::separator(this), 1));
        painter.drawPath(shape);
    }
};

} // namespace

SettingsSection::SettingsSection(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("qrv-section-title"));
    applyTextStyle(m_title, TypeScale::callout.semibold());
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, Palette::secondary(this));
    m_title->setPalette(titlePalette);
    m_title->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(m_title);
    m_card = new SectionCard(this);
    m_body = new QVBoxLayout(m_card);
    m_body->setContentsMargins(14, 12, 14, 12);
    m_body->setSpacing(10);
    layout->addWidget(m_card);
}

QString SettingsSection::title() const
{
    return m_title->text();
}

void SettingsSection::addRow(QWidget* row)
{
    m_body->addWidget(row);
}

void SettingsSection::addLayout(QLayout* layout)
{
    m_body->addLayout(layout);
}

namespace SettingsLabels {

QLabel* caption(const QString& text, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(label, TypeScale::caption);
    setTextColor(label, color);
    return label;
}

QWidget* symbolCaption(const QString& symbol, const QString& text, const QColor& color, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(symbolPixmap(symbol, color, 12, row->devicePixelRatioF()));
    icon->setFixedSize(12, 12);
    layout->addWidget(icon, 0, Qt::AlignTop | Qt::AlignLeft);
    QLabel* label = caption(text, color, row);
    label->setObjectName(QStringLiteral("qrv-caption-text"));
    layout->addWidget(label, 1);
    return row;
}

QLabel* headline(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(label, TypeScale::headline);
    return label;
}

} // namespace SettingsLabels

void followSetting(QCheckBox* box, AppSettings& settings, void (AppSettings::*changed)(bool))
{
    QObject::connect(&settings, changed, box, [box](bool on) {
        if (box->isChecked() != on)
            box->setChecked(on);
    });
}

} // namespace qrv

#include "moc_SettingsSection.cpp"
