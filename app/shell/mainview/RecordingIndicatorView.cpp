// SPDX-License-Identifier: MIT
#include "shell/mainview/RecordingIndicatorView.h"

#include "capture/AudioRecorder.h"
#include "core/Localizer.h"
#include "widgets/Motion.h"
#include "widgets/Palette.h"
#include "widgets/ScaleFadeEffect.h"
#include "widgets/SymbolIcon.h"

#include <QEasingCurve>
#include <QHideEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace qrv {

namespace {

constexpr double kDotRadius = 5.5;
constexpr double kDotLargestScale = 1.5;
// The dot is drawn in quarter-pixel steps of its radius: antialiased, finer
// steps do not show, and the pulse then repaints about 16 times a second
// rather than at every frame.
constexpr double kRadiusStep = 0.25;

double drawnRadius(double scale)
{
    return std::round(kDotRadius * scale / kRadiusStep) * kRadiusStep;
}

// Bars are drawn in half-pixel steps of their height: antialiased, finer
// steps do not show, and a frame that moves no bar by that much repaints
// nothing.
constexpr double kBarStep = 0.5;
// A bar's picture is made for its place within a device pixel in steps of
// this fraction of a pixel; finer differences do not show.
constexpr int kBarOffsetSteps = 16;
// More pictures than any waveform needs (a few offsets times the heights);
// past this the cache starts anew.
constexpr qsizetype kMaxBarImages = 1024;

} // namespace

WaveformView::WaveformView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("waveformView"));
    setFixedHeight(42);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Paints its own background, so a new picture of the bars does not
    // repaint the widgets behind them too.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WaveformView::setLevels(QList<double> levels, std::chrono::milliseconds now)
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
    m_easeStart = now;
    if (countChanged)
        update(); // the bars are laid out anew
    if (motion::isReduced() || !isVisible()) {
        // At once: drawn at the next frame, or when shown.
        m_easing = false;
        m_progress = 1.0;
        return;
    }
    m_easing = true;
    m_progress = 0.0;
}

void WaveformView::showFrame(std::chrono::milliseconds now)
{
    if (m_easing) {
        const double t = std::chrono::duration<double>(now - m_easeStart) / kEaseDuration;
        m_progress = t >= 1.0 ? 1.0 : QEasingCurve(QEasingCurve::OutQuad).valueForProgress(std::max(t, 0.0));
        m_easing = t < 1.0;
    }
    if (drawnHeights() != m_paintedHeights)
        update(barsArea());
}

void WaveformView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // No frames come while hidden: the bars stand at their levels.
    m_easing = false;
    m_progress = 1.0;
}

double WaveformView::shownLevel(int index) const
{
    const double to = m_levels.at(index);
    if (index >= m_from.size())
        return to;
    const double from = m_from.at(index);
    return from + (to - from) * m_progress;
}

QList<double> WaveformView::drawnHeights() const
{
    QList<double> heights;
    heights.reserve(m_levels.size());
    for (int i = 0; i < m_levels.size(); ++i)
        heights.append(std::round(barHeight(shownLevel(i)) / kBarStep) * kBarStep);
    return heights;
}

QRect WaveformView::barsArea() const
{
    const auto n = static_cast<double>(m_levels.size());
    const double total = n * 4.0 + std::max(0.0, n - 1) * 3.0;
    const double left = (width() - total) / 2.0;
    return QRectF(left - 1, 0, total + 2, height()).toAlignedRect() & rect();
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

const QImage& WaveformView::barImage(double height, QPointF devicePosition, double ratio, const QColor& color)
{
    if (color != m_barColor || ratio != m_barRatio || m_barImages.size() > kMaxBarImages) {
        m_barImages.clear();
        m_barColor = color;
        m_barRatio = ratio;
    }
    const QPoint offset(qRound((devicePosition.x() - std::floor(devicePosition.x())) * kBarOffsetSteps),
                        qRound((devicePosition.y() - std::floor(devicePosition.y())) * kBarOffsetSteps));
    const quint64 key = (static_cast<quint64>(std::lround(height / kBarStep)) << 32)
                        | (static_cast<quint64>(offset.x()) << 16) | static_cast<quint64>(offset.y());
    auto found = m_barImages.find(key);
    if (found != m_barImages.end())
        return *found;
    // The bar at its place within whole device pixels, so the picture is
    // copied onto the window pixel for pixel.
    const QPointF inside = QPointF(offset) / kBarOffsetSteps;
    const QSizeF size(4 * ratio, height * ratio);
    QImage image(static_cast<int>(std::ceil(inside.x() + size.width())),
                 static_cast<int>(std::ceil(inside.y() + size.height())), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(inside, size), 2 * ratio, 2 * ratio);
    }
    image.setDevicePixelRatio(ratio);
    return *m_barImages.insert(key, std::move(image));
}

void WaveformView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Palette::windowBackground(this));
    m_paintedHeights = drawnHeights();
    const int n = static_cast<int>(m_paintedHeights.size());
    const double total = n * 4.0 + std::max(0, n - 1) * 3.0;
    double x = (width() - total) / 2.0;
    const QColor accent = Palette::accent(this);
    const double ratio = devicePixelRatioF();
    // Each bar is copied from its picture at full accent, at the bar's
    // opacity: filling the rounded bars here instead would hand each one's
    // many antialiased spans to the raster engine's worker threads, which
    // costs far more than the bar.
    for (int i = 0; i < n; ++i) {
        const double h = m_paintedHeights.at(i);
        const QPointF device(x * ratio, (height() - h) / 2.0 * ratio);
        const QImage& bar = barImage(h, device, ratio, accent);
        painter.setOpacity(barOpacity(i, n));
        painter.drawImage(QPointF(std::floor(device.x()) / ratio, std::floor(device.y()) / ratio), bar);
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
    painter.drawPixmap(QPointF(cx - 9.5, 9.5),
                       symbolPixmap(QStringLiteral("checkmark"), Palette::inkOnColor(), 19, devicePixelRatioF()));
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
      m_frames(new QTimer(this))
{
    setObjectName(QStringLiteral("recordingIndicator"));
    setMinimumHeight(11 + 14 + 42 + 8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Paints its own background, so the dot's pulse does not repaint the
    // widgets behind the indicator too.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_frames->setInterval(kFrameInterval);
    connect(m_frames, &QTimer::timeout, this, [this] { showFrame(clockNow()); });
    m_feedback->setGraphicsEffect(m_feedbackLook);
    connect(m_feedbackFade, &AnimatedFlag::valueChanged, this, [this](qreal value) {
        m_feedbackLook->setProgress(value);
        // The bubble leaves the screen only once it has faded out.
        if (value <= 0.0 && !m_feedbackFade->isOn())
            m_feedback->hide();
    });
    if (m_recorder) {
        m_waveform->setLevels(m_recorder->waveformLevels(), clockNow());
        connect(m_recorder, &AudioRecorder::waveformLevelsChanged, this,
                [this] { m_waveform->setLevels(m_recorder->waveformLevels(), clockNow()); });
    }
}

RecordingIndicatorView::~RecordingIndicatorView()
{
    ++m_dismissGeneration; // the pending dismissal finds nothing to do
    // The fade goes first: hiding during QWidget's destructor would otherwise
    // end it into handlers of this already-destroyed part.
    delete m_feedbackFade;
}

std::chrono::milliseconds RecordingIndicatorView::clockNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

double RecordingIndicatorView::pulseScale(std::chrono::milliseconds sincePulseStart)
{
    const auto period = kPulsePeriod.count();
    const auto at = ((sincePulseStart.count() % period) + period) % period;
    // One ease over the whole period, up to 1.5 at its middle and back.
    const double eased =
        QEasingCurve(QEasingCurve::InOutSine).valueForProgress(static_cast<double>(at) / static_cast<double>(period));
    return eased < 0.5 ? 1.0 + eased : 2.0 - eased;
}

bool RecordingIndicatorView::isPulsing() const
{
    return m_frames->isActive();
}

void RecordingIndicatorView::showFrame(std::chrono::milliseconds now)
{
    m_dotScale = pulseScale(now - m_pulseStart);
    if (drawnRadius(m_dotScale) != m_paintedRadius)
        update(dotArea());
    m_waveform->showFrame(now);
}

QPointF RecordingIndicatorView::dotCentre() const
{
    return {width() / 2.0, m_waveform->y() - 14 - kDotRadius};
}

QRect RecordingIndicatorView::dotArea() const
{
    const double reach = kDotRadius * kDotLargestScale + 1; // a pixel more for the antialiased edge
    return QRectF(dotCentre() - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)).toAlignedRect();
}

void RecordingIndicatorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_frames->isActive()) {
        // The pulse starts anew from its smallest size.
        m_pulseStart = clockNow();
        m_dotScale = 1.0;
        m_frames->start();
    }
}

void RecordingIndicatorView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_frames->stop();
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

void RecordingIndicatorView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Palette::windowBackground(this));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::red());
    m_paintedRadius = drawnRadius(m_dotScale);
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

#include "moc_RecordingIndicatorView.cpp"
