// SPDX-License-Identifier: MIT
#include "history/ui/TranscriptionTextView.h"

#include "core/GraphemeText.h"
#include "processing/MarkdownClipboardWriter.h"
#include "widgets/Motion.h"
#include "widgets/Palette.h"
#include "widgets/ScaleFadeEffect.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qrv {

TranscriptionTextView::TranscriptionTextView(QString text, QString copiedText, QString clickToCopyText,
                                             MarkdownFormattingMode markdownMode, Clipboard& clipboard,
                                             RunAfter runAfter, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_copiedText(std::move(copiedText)),
      m_clickToCopyText(std::move(clickToCopyText)), m_mode(markdownMode), m_clipboard(clipboard),
      m_runAfter(std::move(runAfter)), m_label(new QLabel(this)), m_hint(new QLabel(this)),
      m_hoverFade(new AnimatedFlag(this, kHoverFadeMilliseconds, QEasingCurve::InOutQuad)),
      m_hintFade(new AnimatedFlag(this, kHoverFadeMilliseconds, QEasingCurve::InOutQuad))
{
    setObjectName(QStringLiteral("transcriptionTextView"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_clickToCopyText);
    auto* layout = new QVBoxLayout(this);
    // The hint sits in the bottom-trailing corner; the bottom inset leaves it
    // room below the last line, so it never covers the text.
    QFont hintMetricsFont = font();
    hintMetricsFont.setPixelSize(10);
    const int hintHeight = QFontMetrics(hintMetricsFont).height() + 6;
    layout->setContentsMargins(12, 12, 12, std::max(12, hintHeight + 6));
    m_label->setText(preview(m_text));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = m_label->font();
    font.setPixelSize(14);
    m_label->setFont(font);
    layout->addWidget(m_label);
    QFont hintFont = m_hint->font();
    hintFont.setPixelSize(10);
    m_hint->setFont(hintFont);
    m_hint->setObjectName(QStringLiteral("copyHint"));
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->setContentsMargins(6, 3, 6, 3);
    m_hint->hide();
    // The hint grows from 96 % of its size about its centre as it fades in,
    // and shrinks back as it fades out.
    auto* hintLook = new ScaleFadeEffect(0.96, m_hint);
    m_hint->setGraphicsEffect(hintLook);
    connect(m_hintFade, &AnimatedFlag::valueChanged, this, [this, hintLook](qreal value) {
        hintLook->setProgress(value);
        // The hint leaves the screen only once it has faded out.
        if (value <= 0.0 && !m_hintFade->isOn())
            m_hint->hide();
    });
}

TranscriptionTextView::~TranscriptionTextView()
{
    // The fades go first: hiding a shown window during QWidget's destructor
    // would otherwise end a fade into handlers of this already-destroyed part.
    delete m_hintFade;
    delete m_hoverFade;
}

QString TranscriptionTextView::preview(const QString& text)
{
    if (text.size() <= kPreviewCharacters)
        return text;
    return leftWholeCodePoints(text, kPreviewCharacters) + QChar(0x2026);
}

QString TranscriptionTextView::shownText() const
{
    return m_label->text();
}

QString TranscriptionTextView::hintText() const
{
    return m_hintFade->isOn() ? m_hint->text() : QString();
}

void TranscriptionTextView::copyToClipboard()
{
    MarkdownClipboardWriter::write(m_text, m_mode, m_clipboard);
    m_showCopiedHint = true;
    updateHint(HintChange::CopiedHint);
    emit copied();
    // Every click schedules its own reset; an earlier one is not cancelled,
    // so the confirmation ends 2 s after the first of quick clicks.
    m_runAfter(kCopiedHintDuration, this, [this] {
        m_showCopiedHint = false;
        updateHint(HintChange::CopiedHint);
    });
}

void TranscriptionTextView::updateHint(HintChange cause)
{
    const bool visible = m_hovered || m_showCopiedHint;
    m_hintFade->setDuration(cause == HintChange::CopiedHint ? kCopiedHintFadeMilliseconds : kHoverFadeMilliseconds);
    if (!visible) {
        // Keeps the last text and colours while it fades out.
        m_hintFade->setOn(false);
        return;
    }
    m_hint->setText(m_showCopiedHint ? m_copiedText : m_clickToCopyText);
    const QColor fill = m_showCopiedHint ? Palette::accent(this)
                                         : Palette::withAlpha(Palette::controlBackground(this), 0.9);
    const QColor ink = m_showCopiedHint ? Palette::inkOnColor() : Palette::secondary(this);
    m_hint->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; }")
                              .arg(Palette::css(fill), Palette::css(ink)));
    m_hint->adjustSize();
    placeHint();
    m_hint->show();
    m_hint->raise();
    m_hintFade->setOn(true);
}

void TranscriptionTextView::placeHint()
{
    m_hint->move(width() - m_hint->width() - 6, height() - m_hint->height() - 6);
}

void TranscriptionTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QColor accent = Palette::accent(this);
    const qreal t = m_hoverFade->value();
    painter.fillPath(path, Palette::mix(Palette::controlBackground(this), Palette::withAlpha(accent, 0.12), t));
    painter.setPen(QPen(Palette::mix(Palette::separator(this), Palette::withAlpha(accent, 0.4), t), 1));
    painter.drawPath(path);
}

void TranscriptionTextView::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    m_hoverFade->setOn(true);
    updateHint(HintChange::Hover);
}

void TranscriptionTextView::leaveEvent(QEvent*)
{
    m_hovered = false;
    m_hoverFade->setOn(false);
    updateHint(HintChange::Hover);
}

void TranscriptionTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        copyToClipboard();
}

void TranscriptionTextView::resizeEvent(QResizeEvent*)
{
    if (m_hint->isVisibleTo(this))
        placeHint();
}

} // namespace qrv

#include "moc_TranscriptionTextView.cpp"
