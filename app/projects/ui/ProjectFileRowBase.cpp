// SPDX-License-Identifier: MIT
#include "projects/ui/ProjectFileRowBase.h"

#include "widgets/Motion.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>

namespace qrv {

namespace {
constexpr qreal kFileRowSelectedOpacity = 0.18;
constexpr qreal kFileRowHoveredOpacity = 0.10;
constexpr qreal kCornerRadius = 6;
} // namespace

ProjectFileRowBase::ProjectFileRowBase(QString relativePath, Exclusion exclusion, Changes changes, QWidget* parent)
    : QWidget(parent), m_relativePath(std::move(relativePath)), m_exclusion(exclusion), m_changes(changes),
      m_highlight(new RowHighlight(this, changes, kEaseMilliseconds, kEasing))
{
    setFocusPolicy(Qt::NoFocus);
    setToolTip(m_relativePath);
    connect(m_highlight, &RowHighlight::changed, this, [this] { emphasisChanged(); });
    if (isDimmed())
        showDimming(1.0);
}

ProjectFileRowBase::~ProjectFileRowBase()
{
    m_highlight->release();
}

AnimatedFlag& ProjectFileRowBase::dimLook()
{
    if (!m_dim) {
        m_dim = new AnimatedFlag(this, kEaseMilliseconds, kEasing);
        m_dim->setOnImmediately(isDimmed());
        connect(m_dim, &AnimatedFlag::valueChanged, this, &ProjectFileRowBase::showDimming);
    }
    return *m_dim;
}

qreal ProjectFileRowBase::dimValue() const
{
    return m_dim ? m_dim->value() : (isDimmed() ? 1.0 : 0.0);
}

bool ProjectFileRowBase::isSelected() const
{
    return m_highlight->isSelected();
}

void ProjectFileRowBase::setSelected(bool selected)
{
    m_highlight->setSelected(selected);
}

bool ProjectFileRowBase::isHovered() const
{
    return m_highlight->isHovered();
}

void ProjectFileRowBase::easeExclusionFrom(Exclusion before)
{
    if (m_changes == Changes::Eased && before != m_exclusion)
        m_easeFrom = before;
}

void ProjectFileRowBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_easeFrom)
        return;
    const Exclusion before = *m_easeFrom;
    m_easeFrom.reset();
    AnimatedFlag& dim = dimLook();
    dim.setOnImmediately(before == Exclusion::Excluded);
    dim.setOn(isDimmed());
}

qreal ProjectFileRowBase::drawnOpacity() const
{
    return 1.0 - (1.0 - kExcludedOpacity) * dimValue();
}

void ProjectFileRowBase::showDimming(qreal dimmed)
{
    if (dimmed <= 0.0) {
        // An undimmed row is drawn directly, with no copy in between.
        if (m_dimming)
            m_dimming->setEnabled(false);
        return;
    }
    if (!m_dimming) {
        m_dimming = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_dimming);
    }
    m_dimming->setEnabled(true);
    m_dimming->setOpacity(1.0 - (1.0 - kExcludedOpacity) * dimmed);
}

void ProjectFileRowBase::paintEvent(QPaintEvent*)
{
    m_highlight->paintFill(kFileRowSelectedOpacity, kFileRowHoveredOpacity, kCornerRadius);
}

void ProjectFileRowBase::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit selectRequested();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace qrv

#include "moc_ProjectFileRowBase.cpp"
