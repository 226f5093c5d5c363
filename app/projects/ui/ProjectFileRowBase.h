// SPDX-License-Identifier: MIT
#pragma once

#include "widgets/RowHighlight.h"

#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;

namespace qrv {

class AnimatedFlag;

// What the projects window's file rows share: the rounded fill (the accent
// colour at 18 % while selected, 10 % while hovered), the dimming of an
// excluded row to 42 %, a click that asks for the row to be selected
// (selectRequested) and the row's path as tooltip.
//
// A row built with eased changes (the tree's) eases each change of hover,
// selection and exclusion over 0.14 s (ease-in-out); the others (the
// favourites) change at once. The list is built anew when a path is
// excluded or included again, so a new row can be told how its path was
// shown before (easeExclusionFrom) and eases from there once it is on screen.
class ProjectFileRowBase : public QWidget {
    Q_OBJECT
public:
    static constexpr double kExcludedOpacity = 0.42;
    static constexpr int kEaseMilliseconds = 140;
    static constexpr QEasingCurve::Type kEasing = QEasingCurve::InOutQuad;

    enum class Exclusion { Included, Excluded };
    using Changes = RowHighlight::Changes;

    ProjectFileRowBase(QString relativePath, Exclusion exclusion, Changes changes, QWidget* parent = nullptr);
    ~ProjectFileRowBase() override;

    const QString& relativePath() const { return m_relativePath; }
    bool isSelected() const;
    void setSelected(bool selected);
    bool isHovered() const;
    bool isDimmed() const { return m_exclusion == Exclusion::Excluded; }
    // The path was shown `before` in the list this row replaces: a row with
    // eased changes goes from that look to its own when it is first shown.
    void easeExclusionFrom(Exclusion before);
    // The row's opacity as drawn now: 1, down to 0.42 when dimmed.
    qreal drawnOpacity() const;

    const RowHighlight& highlight() const { return *m_highlight; }
    // For tests: the animations, to check and to drive with setCurrentTime
    // (the dimming's is made now if it was not yet).
    RowHighlight& highlight() { return *m_highlight; }
    AnimatedFlag& dimLook();

signals:
    void selectRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The look of the row's own controls follows hover and selection.
    virtual void emphasisChanged() {}

private:
    void showDimming(qreal dimmed);
    qreal dimValue() const;

    QString m_relativePath;
    Exclusion m_exclusion;
    Changes m_changes;
    RowHighlight* m_highlight;
    AnimatedFlag* m_dim = nullptr;               // made when the dimming first eases
    QGraphicsOpacityEffect* m_dimming = nullptr; // made when first dimmed
    std::optional<Exclusion> m_easeFrom;
};

} // namespace qrv
