// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;

namespace qrv {

// What the projects window's file rows share: the rounded fill (the accent
// colour at 18 % while selected, 10 % while hovered), the dimming of an
// excluded row to 42 %, a click that asks for the row to be selected
// (selectRequested) and the row's path as tooltip.
class ProjectFileRowBase : public QWidget {
    Q_OBJECT
public:
    static constexpr double kExcludedOpacity = 0.42;

    enum class Exclusion { Included, Excluded };

    ProjectFileRowBase(QString relativePath, Exclusion exclusion, QWidget* parent = nullptr);

    const QString& relativePath() const { return m_relativePath; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }
    bool isDimmed() const { return m_exclusion == Exclusion::Excluded; }

signals:
    void selectRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The look of the row's own controls follows hover and selection.
    virtual void emphasisChanged() {}

private:
    QString m_relativePath;
    Exclusion m_exclusion;
    bool m_selected = false;
    bool m_hovered = false;
};

} // namespace qrv
