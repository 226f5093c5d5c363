// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace qrv {

class AppSettings;

// One group of the settings form: a title above a rounded card that holds
// the group's rows, one under the other.
class SettingsSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsSection)

public:
    explicit SettingsSection(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    // Appends a row to the card.
    void addRow(QWidget* row);
    void addLayout(QLayout* layout);
    QVBoxLayout* body() const { return m_body; }

private:
    QLabel* m_title;
    QWidget* m_card;
    QVBoxLayout* m_body;
};

// The small labels of the settings window, in steps of the type scale.
namespace SettingsLabels {
// A wrapped line in the caption style and the given colour.
QLabel* caption(const QString& text, const QColor& color, QWidget* parent = nullptr);
// A caption with a symbol before it (warnings, the stored-key mark, notes).
QWidget* symbolCaption(const QString& symbol, const QString& text, const QColor& color, QWidget* parent = nullptr);
// A line in the headline style.
QLabel* headline(const QString& text, QWidget* parent = nullptr);
} // namespace SettingsLabels

// Keeps a check box on a stored flag when the flag changes elsewhere (another
// window, a reset): `changed` is the flag's change signal.
void followSetting(QCheckBox* box, AppSettings& settings, void (AppSettings::*changed)(bool));

} // namespace qrv
