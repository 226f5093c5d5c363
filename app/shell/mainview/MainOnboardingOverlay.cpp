// SPDX-License-Identifier: MIT
#include "shell/mainview/MainOnboardingOverlay.h"

#include "core/Localizer.h"
#include "widgets/Motion.h"
#include "widgets/Palette.h"
#include "widgets/PillButton.h"
#include "widgets/ScaleFadeEffect.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qrv {
namespace {

QPushButton* linkButton(const QString& title, const QString& tip, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(12);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 4px; }"
                                         "QPushButton:hover { background: %2; border-radius: 4px; }")
                              .arg(Palette::css(Palette::accent(parent)),
                                   Palette::css(Palette::withAlpha(Palette::accent(parent), 0.1))));
    return button;
}

} // namespace

MainOnboardingCallout::MainOnboardingCallout(const MainOnboardingStep& step, int currentIndex, int totalCount,
                                             InterfaceLanguage language, bool canGoBack, double arrowOffset,
                                             const MainOnboardingBubbleGeometry& geometry, QWidget* parent)
    : QWidget(parent), m_step(step), m_arrowOffset(arrowOffset), m_geometry(geometry)
{
    setObjectName(QStringLiteral("mainOnboardingCallout"));
    auto text = [language](const char* key) { return localizedString(QString::fromLatin1(key), language); };
    const int arrow = qRound(geometry.arrowSize.height());
    const int top = kMargin + 10 + (step.placement == MainOnboardingPlacement::below ? arrow : 0);
    const int bottom = 10 + (step.placement == MainOnboardingPlacement::above ? arrow : 0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, top, 14 + kMargin, bottom);
    column->setSpacing(6);

    auto* message = new QWidget(this);
    auto* lines = new QVBoxLayout(message);
    lines->setContentsMargins(0, 0, 24, 0);
    lines->setSpacing(3);
    for (const QString& line : step.message.split(QLatin1Char('\n'))) {
        auto* label = new QLabel(line, message);
        label->setObjectName(QStringLiteral("mainOnboardingLine"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        QFont font = label->font();
        const bool hotkey = isMainOnboardingHotkeyLine(line);
        font.setPixelSize(hotkey ? 12 : 13);
        label->setFont(font);
        label->setStyleSheet(
            QStringLiteral("color: %1;").arg(Palette::css(hotkey ? Palette::secondary(this) : Palette::primary(this))));
        lines->addWidget(label);
    }
    if (mainOnboardingMessageNeedsScrolling(step.message)) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("mainOnboardingScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setMaximumHeight(82);
        scroll->setWidget(message);
        scroll->viewport()->setAutoFillBackground(false);
        message->setAutoFillBackground(false);
        column->addWidget(scroll);
    } else {
        column->addWidget(message);
    }

    auto* controls = new QHBoxLayout();
    if (canGoBack) {
        auto* back = linkButton(QStringLiteral("‹ ") + text("setup.back"), text("setup.back"), this);
        back->setObjectName(QStringLiteral("mainOnboardingBack"));
        connect(back, &QPushButton::clicked, this, &MainOnboardingCallout::backClicked);
        controls->addWidget(back);
    }
    controls->addStretch(1);
    auto* counter = new QLabel(QStringLiteral("%1/%2").arg(currentIndex).arg(totalCount), this);
    counter->setObjectName(QStringLiteral("mainOnboardingCounter"));
    QFont counterFont = counter->font();
    counterFont.setPixelSize(10);
    counterFont.setStyleHint(QFont::Monospace);
    counter->setFont(counterFont);
    counter->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(Palette::secondary(this))));
    controls->addWidget(counter);
    controls->addStretch(1);
    const bool last = currentIndex == totalCount;
    auto* next = linkButton(last ? text("done") : text("setup.next") + QStringLiteral(" ›"),
                            last ? text("done") : text("setup.next"), this);
    next->setObjectName(QStringLiteral("mainOnboardingNext"));
    connect(next, &QPushButton::clicked, this, &MainOnboardingCallout::nextClicked);
    controls->addWidget(next);
    column->addLayout(controls);

    auto* close = new PillButton(this);
    close->setObjectName(QStringLiteral("mainOnboardingClose"));
    {
        PillButton::Look look;
        look.symbol = QStringLiteral("xmark");
        look.symbolSize = 9;
        look.fill = [](const QWidget* w) { return Palette::control(w); };
        look.ink = [](const QWidget* w) { return Palette::secondary(w); };
        look.horizontalPadding = 0;
        look.fixedSize = QSize(18, 18);
        look.radius = 9;
        close->setLook(look);
    }
    close->setToolTip(text("close"));
    close->setAccessibleName(text("close"));
    connect(close, &QAbstractButton::clicked, this, &MainOnboardingCallout::closeClicked);

    const int width = qRound(geometry.bubbleWidth) + kMargin;
    setFixedWidth(width);
    setFixedHeight(column->hasHeightForWidth() ? column->totalHeightForWidth(width) : column->totalSizeHint().height());
    close->move(width - 18, 0);
    close->raise();
}

QRectF MainOnboardingCallout::bubbleRect() const
{
    return QRectF(0, kMargin, width() - kMargin, height() - kMargin);
}

void MainOnboardingCallout::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = mainOnboardingBubblePath(bubbleRect().adjusted(0.5, 0.5, -0.5, -0.5), m_step.placement,
                                                       m_arrowOffset, m_geometry.arrowSize, m_geometry.cornerRadius);
    painter.fillPath(path.translated(0, 3), Palette::shadow());
    painter.fillPath(path, Palette::windowBackground(this));
    painter.setPen(QPen(Palette::separator(this), 1));
    painter.drawPath(path);
}

MainOnboardingOverlay::MainOnboardingOverlay(QWidget* parent)
    : QWidget(parent), m_presence(new AnimatedFlag(this, kAppearMilliseconds, QEasingCurve::OutCubic))
{
    setObjectName(QStringLiteral("mainOnboardingOverlay"));
    hide();
    connect(m_presence, &AnimatedFlag::valueChanged, this, [this](qreal value) {
        applyCalloutLook();
        if (value <= 0.0 && !m_presence->isOn()) {
            removeCallout();
            m_highlight.reset();
            hide();
        }
    });
}

MainOnboardingOverlay::~MainOnboardingOverlay()
{
    // The bubble and the fades go first: hiding during QWidget's destructor
    // would otherwise end a fade into handlers of this already-destroyed part.
    delete m_callout;
    delete m_presence;
}

void MainOnboardingOverlay::removeCallout()
{
    // Deleted later: this runs from the callout's own button handlers.
    if (m_callout) {
        m_callout->hide();
        m_callout->deleteLater();
    }
    m_callout = nullptr;
    m_calloutFade = nullptr;
}

void MainOnboardingOverlay::applyCalloutLook()
{
    if (!m_callout)
        return;
    const qreal callout = m_calloutFade ? m_calloutFade->value() : 1.0;
    static_cast<ScaleFadeEffect*>(m_callout->graphicsEffect())->setProgress(m_presence->value() * callout);
}

void MainOnboardingOverlay::showStep(const MainOnboardingStep& step, int index, int count,
                                     std::optional<QRectF> targetRect, InterfaceLanguage language)
{
    removeCallout();
    const bool appearing = !isVisible() || !m_presence->isOn();
    const MainOnboardingBubbleGeometry geometry;
    m_highlight = targetRect;
    const QSizeF container = size();
    const QPointF centre = mainOnboardingBubbleCenter(targetRect, container, step.placement, geometry);
    const double arrowOffset = mainOnboardingArrowOffset(targetRect, centre, geometry);
    m_callout = new MainOnboardingCallout(step, index + 1, count, language, index > 0, arrowOffset, geometry, this);
    connect(m_callout, &MainOnboardingCallout::backClicked, this, &MainOnboardingOverlay::backRequested);
    connect(m_callout, &MainOnboardingCallout::nextClicked, this, &MainOnboardingOverlay::nextRequested);
    connect(m_callout, &MainOnboardingCallout::closeClicked, this, &MainOnboardingOverlay::closeRequested);
    const QRectF bubble = m_callout->bubbleRect();
    m_callout->move(qRound(centre.x() - bubble.width() / 2.0 - bubble.left()),
                    qRound(centre.y() - bubble.height() / 2.0 - bubble.top()));
    // The bubble grows from 96 % of its size about its centre as it fades in,
    // and shrinks back as the tour fades out.
    m_callout->setGraphicsEffect(new ScaleFadeEffect(kCalloutStartScale, m_callout));
    m_callout->show();
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    show();
    raise();
    if (appearing) {
        // The whole tour fades in; the bubble with it.
        m_presence->setDuration(kAppearMilliseconds);
        m_presence->setOn(true);
    } else {
        // A new step: only the new bubble fades in.
        m_calloutFade = new AnimatedFlag(m_callout, kStepMilliseconds, QEasingCurve::OutCubic);
        connect(m_calloutFade, &AnimatedFlag::valueChanged, this, [this] { applyCalloutLook(); });
        m_calloutFade->setOn(true);
    }
    applyCalloutLook();
    update();
}

void MainOnboardingOverlay::clear()
{
    if (!isVisible()) {
        removeCallout();
        m_highlight.reset();
        m_presence->setOnImmediately(false);
        hide();
        return;
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_presence->setDuration(kDisappearMilliseconds);
    m_presence->setOn(false);
}

void MainOnboardingOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    std::optional<QRectF> hole;
    if (m_highlight)
        hole = m_highlight->adjusted(-6, -6, 6, 6);
    painter.setOpacity(m_presence->value());
    painter.fillPath(mainOnboardingScrimPath(hole, 10, size()), QColor(0, 0, 0, qRound(0.46 * 255)));
}

void MainOnboardingOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // the window's own controls cannot be used during the tour
}

void MainOnboardingOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace qrv

#include "moc_MainOnboardingOverlay.cpp"
