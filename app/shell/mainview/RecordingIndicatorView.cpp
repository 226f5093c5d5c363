// SPDX-License-Identifier: MIT
#include "shell/mainview/RecordingIndicatorView.h"

#include "capture/AudioRecorder.h"
#include "core/Localizer.h"
#include "widgets/Motion.h"
#include "widgets/Palette.h"
#include "widgets/ScaleFadeEffect.h"
#include "widgets/SymbolIcon.h"

#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace qrv {

namespace {

constexpr double kDotRadius = 5.5;
constexpr double kDotLargestScale = 1.5;
// The dot is drawn in quarter-pixel steps of its radius: antialiased, finer
// steps do not show, and the pulse then repaints about 16 times a second
// rather than at every animation frame.
constexpr double kRadiusStep = 0.25;

double drawnRadius(double scale)
{
    return std::round(kDotRadius * scale / kRadiusStep) * kRadiusStep;
}

// Bars are drawn in half-pixel steps of their height: antialiased, finer
// steps do not show, and an ease step that moves no bar by that much
// repaints nothing.
constexpr double kBarStep = 0.5;
// The ease's steps come at the screen's rate; bars this small move smoothly
// at about 30 pictures a second, so steps closer than this to the last
// picture are not drawn (the last step of an ease always is).
constexpr qint64 kBarFrameMilliseconds = 33;

} // namespace

WaveformView::WaveformView(QWidget* parent)
    : QWidget(parent), m_ease(new AnimatedFlag(this, kEaseMilliseconds, QEasingCurve::OutQuad))
{
    setObjectName(QStringLiteral("waveformView"));
    setFixedHeight(42);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_ease->setRepaintsWidget(false);
    connect(m_ease, &AnimatedFlag::valueChanged, this, &WaveformView::easeStepped);
}

WaveformView::~WaveformView()
{
    // The ease goes first: hiding during QWidget's destructor would otherwise
    // end it into this already-destroyed part.
    delete m_ease;
}

void WaveformView::setLevels(QList<double> levels)
{
    if (levels == m_levels)
        return; // silence sends the same levels again; nothing to repaint
    // Each bar starts from what it shows now; a new bar starts at its level.
    QList<double> from;
    from.reserve(levels.size());
    for (qsizetype i = 0; i < levels.size(); ++i)
        from.append(i < m_levels.size() ? shownLevel(static_cast<int>(i)) : levels.at(i));
    const bool countChanged = levels.size() != m_levels.size();
    m_from = std::move(from);
    m_levels = std::move(levels);
    if (countChanged)
        update(); // the bars are laid out anew
    m_ease->setOnImmediately(false);
    m_ease->setOn(true);
}

double WaveformView::shownLevel(int index) const
{
    const double to = m_levels.at(index);
    if (index >= m_from.size())
        return to;
    const double from = m_from.at(index);
    return from + (to - from) * m_ease->value();
}

QList<double> WaveformView::drawnHeights() const
{
    QList<double> heights;
    heights.reserve(m_levels.size());
    for (int i = 0; i < m_levels.size(); ++i)
        heights.append(std::round(barHeight(shownLevel(i)) / kBarStep) * kBarStep);
    return heights;
}

void WaveformView::easeStepped()
{
    if (drawnHeights() == m_paintedHeights)
        return;
    if (m_ease->value() < 1.0 && m_sincePaint.isValid() && m_sincePaint.elapsed() < kBarFrameMilliseconds)
        return;
    update();
}

double WaveformView::barHeight(double level)
{
    return std::max(40.0 * level, 5.0);
}

double WaveformView::barOpacity(int index, int count)
{
    const int d = count >= 3 ? count - 1 : 1;
    return 0.35 + 0.65 * index / d;
}

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    m_sincePaint.start();
    m_paintedHeights = drawnHeights();
    const int n = static_cast<int>(m_paintedHeights.size());
    const double total = n * 4.0 + std::max(0, n - 1) * 3.0;
    double x = (width() - total) / 2.0;
    const QColor accent = Palette::accent(this);
    for (int i = 0; i < n; ++i) {
        const double h = m_paintedHeights.at(i);
        painter.setBrush(Palette::withAlpha(accent, barOpacity(i, n)));
        painter.drawRoundedRect(QRectF(x, (height() - h) / 2.0, 4, h), 2, 2);
        x += 7;
    }
}

InsertionWaveformFeedbackView::InsertionWaveformFeedbackView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("insertionFeedbackView"));
    setAttribute(Qt::WA_Hover);
    hide();
}

void InsertionWaveformFeedbackView::setText(const QString& text)
{
    m_text = text;
    update();
}

void InsertionWaveformFeedbackView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double cx = width() / 2.0;
    // Badge: a green circle with a white check.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::shadow());
    painter.drawEllipse(QPointF(cx, 19 + 3), 19, 19);
    painter.setBrush(Palette::green());
    painter.drawEllipse(QPointF(cx, 19), 19, 19);
    painter.drawPixmap(QPointF(cx - 9.5, 9.5), symbolPixmap(QStringLiteral("checkmark"), Palette::inkOnColor(), 19,
                                                            devicePixelRatioF()));
    // Label: one line on a capsule, truncated at the end.
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    painter.setFont(f);
    const QFontMetrics metrics(f);
    const int maxText = std::min(360, width()) - 20;
    const QString shown = metrics.elidedText(m_text, Qt::ElideRight, maxText);
    const double labelWidth = metrics.horizontalAdvance(shown) + 20;
    const QRectF capsule(cx - labelWidth / 2.0, 38 + 6, labelWidth, metrics.height() + 8);
    painter.setBrush(Palette::withAlpha(Palette::windowBackground(this), 0.92));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setPen(Palette::primary(this));
    painter.drawText(capsule, Qt::AlignCenter, shown);
}

void InsertionWaveformFeedbackView::enterEvent(QEnterEvent*)
{
    m_hovered = true;
}

void InsertionWaveformFeedbackView::leaveEvent(QEvent*)
{
    m_hovered = false;
}

void InsertionWaveformFeedbackView::hideEvent(QHideEvent*)
{
    m_hovered = false;
}

RecordingIndicatorView::RecordingIndicatorView(AudioRecorder* recorder, InterfaceLanguage language, RunAfter runAfter,
                                               QWidget* parent)
    : QWidget(parent), m_recorder(recorder), m_language(language), m_runAfter(std::move(runAfter)),
      m_waveform(new WaveformView(this)), m_feedback(new InsertionWaveformFeedbackView(this)),
      m_feedbackLook(new ScaleFadeEffect(kBubbleStartScale, m_feedback)),
      m_feedbackFade(new AnimatedFlag(m_feedback, motion::kSpringMilliseconds, QEasingCurve::InOutQuad)),
      m_pulse(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("recordingIndicator"));
    setMinimumHeight(11 + 14 + 42 + 8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The dot pulses between 1.0 and 1.5, 0.7 s each way, while shown.
    m_pulse->setStartValue(1.0);
    m_pulse->setKeyValueAt(0.5, 1.5);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(1400);
    m_pulse->setEasingCurve(QEasingCurve::InOutSine);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, &RecordingIndicatorView::pulseChanged);
    m_feedback->setGraphicsEffect(m_feedbackLook);
    connect(m_feedbackFade, &AnimatedFlag::valueChanged, this, [this](qreal value) {
        m_feedbackLook->setProgress(value);
        // The bubble leaves the screen only once it has faded out.
        if (value <= 0.0 && !m_feedbackFade->isOn())
            m_feedback->hide();
    });
    if (m_recorder) {
        m_waveform->setLevels(m_recorder->waveformLevels());
        connect(m_recorder, &AudioRecorder::waveformLevelsChanged, this,
                [this] { m_waveform->setLevels(m_recorder->waveformLevels()); });
    }
}

RecordingIndicatorView::~RecordingIndicatorView()
{
    ++m_dismissGeneration; // the pending dismissal finds nothing to do
    // The fade goes first: hiding during QWidget's destructor would otherwise
    // end it into handlers of this already-destroyed part.
    delete m_feedbackFade;
}

double RecordingIndicatorView::dotScale() const
{
    return m_pulse->currentValue().toDouble();
}

bool RecordingIndicatorView::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

QPointF RecordingIndicatorView::dotCentre() const
{
    return { width() / 2.0, m_waveform->y() - 14 - kDotRadius };
}

QRect RecordingIndicatorView::dotArea() const
{
    const double reach = kDotRadius * kDotLargestScale + 1; // a pixel more for the antialiased edge
    return QRectF(dotCentre() - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)).toAlignedRect();
}

void RecordingIndicatorView::pulseChanged()
{
    if (drawnRadius(dotScale()) != m_paintedRadius)
        update(dotArea());
}

void RecordingIndicatorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_pulse->state() != QAbstractAnimation::Running)
        m_pulse->start();
}

void RecordingIndicatorView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_pulse->stop();
}

void RecordingIndicatorView::insertionFeedbackEventChanged(const std::optional<InsertionFeedbackEvent>& event)
{
    if (event)
        presentInsertionFeedback(*event);
}

void RecordingIndicatorView::presentInsertionFeedback(const InsertionFeedbackEvent& event)
{
    const quint64 generation = ++m_dismissGeneration;
    m_feedbackText = localizedString(QStringLiteral("insertion_feedback_inserted"), m_language).arg(event.preview);
    m_feedback->setText(m_feedbackText);
    m_showingFeedback = true;
    m_feedback->show();
    m_feedback->raise();
    m_feedbackFade->setDuration(motion::kSpringMilliseconds);
    m_feedbackFade->setEasingCurve(motion::spring());
    m_feedbackFade->setOn(true);
    m_runAfter(kBubbleDuration, this, [this, generation] { hideWhenNotHovered(generation); });
}

void RecordingIndicatorView::hideWhenNotHovered(quint64 generation)
{
    if (generation != m_dismissGeneration)
        return;
    if (m_feedback->isHovered()) {
        m_runAfter(kHoverPoll, this, [this, generation] { hideWhenNotHovered(generation); });
        return;
    }
    m_showingFeedback = false;
    m_feedback->setHovered(false);
    m_feedbackFade->setDuration(kBubbleHideMilliseconds);
    m_feedbackFade->setEasingCurve(QEasingCurve::InOutQuad);
    m_feedbackFade->setOn(false);
}

void RecordingIndicatorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::red());
    m_paintedRadius = drawnRadius(dotScale());
    painter.drawEllipse(dotCentre(), m_paintedRadius, m_paintedRadius);
}

void RecordingIndicatorView::resizeEvent(QResizeEvent*)
{
    layoutChildren();
}

void RecordingIndicatorView::layoutChildren()
{
    const int contentHeight = 11 + 14 + 42;
    const int top = std::max(0, (height() - contentHeight) / 2);
    m_waveform->setGeometry(0, top + 25, width(), 42);
    // The bubble is centred over the waveform; it may reach beyond it.
    const int bubbleHeight = 38 + 6 + fontMetrics().height() + 10;
    m_feedback->setGeometry(0, top + 25 + 21 - bubbleHeight / 2, width(), bubbleHeight);
}

} // namespace qrv
