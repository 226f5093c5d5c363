// SPDX-License-Identifier: MIT
#include "onboarding/ui/SetupPieces.h"

#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qrv {

namespace SetupPieces {

QLabel* wrappingLabel(const QString& text, const TextStyle& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    applyTextStyle(label, style);
    return label;
}

QLabel* symbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbolPixmap(symbol, color, size, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

QWidget* pageHeader(const QString& title, const QString& body)
{
    auto* header = new QWidget;
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(wrappingLabel(title, TypeScale::Stepped::title3));
    QLabel* bodyLabel = wrappingLabel(body, TypeScale::Stepped::body);
    setTextColor(bodyLabel, Palette::secondary(nullptr));
    layout->addWidget(bodyLabel);
    return header;
}

QWidget* pageColumn(int spacing, QVBoxLayout** layout)
{
    auto* page = new QWidget;
    *layout = new QVBoxLayout(page);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return page;
}

QPushButton* smallButton(const QString& title, bool prominent, std::function<void()> action)
{
    auto* button = new QPushButton(title);
    button->setToolTip(title);
    applyTextStyle(button, TypeScale::Stepped::caption);
    if (prominent)
        stylePrimaryButton(button, true);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

int progressPermille(double progress)
{
    if (!std::isfinite(progress))
        return 0;
    return int(std::lround(std::clamp(progress, 0.0, 1.0) * 1000));
}

QWidget* featureItem(const QString& text, const QString& symbol)
{
    auto* item = new QWidget;
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(symbolLabel(symbol, Palette::accent(nullptr), 18), 0, Qt::AlignTop);
    layout->addWidget(wrappingLabel(text, TypeScale::Stepped::body), 1);
    return item;
}

QLabel* dotLabel(const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const qreal ratio = label->devicePixelRatioF();
    QPixmap pixmap(qRound(size * ratio), qRound(size * ratio));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0.5, 0.5, pixmap.width() - 1.0, pixmap.height() - 1.0));
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    label->setPixmap(pixmap);
    return label;
}

QWidget* statusLabel(const QString& text, const QString& symbol, const QColor& color, const TextStyle& style)
{
    auto* item = new QWidget;
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel* label = wrappingLabel(text, style);
    setTextColor(label, color);
    const int size = label->fontMetrics().height();
    layout->addWidget(symbolLabel(symbol, color, size), 0, Qt::AlignVCenter);
    layout->addWidget(label, 1);
    return item;
}

void stylePrimaryButton(QPushButton* button, bool looksEnabled)
{
    const QColor accent = Palette::accent(button);
    // The dimmed look stays readable: white on a mid grey.
    const QColor grey(0x8e, 0x8e, 0x93);
    const QColor fill = looksEnabled ? accent : grey;
    const QColor pressed = looksEnabled ? Palette::withAlpha(accent, 0.75) : grey.darker(115);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                         " padding: 5px 14px; font-weight: 600; }"
                                         "QPushButton:pressed { background: %2; }"
                                         "QPushButton:disabled { background: %3; color: rgba(255,255,255,0.7); }")
                              .arg(Palette::css(fill), Palette::css(pressed),
                                   Palette::css(Palette::withAlpha(Palette::secondary(button), 0.4))));
}

} // namespace SetupPieces

RequirementFrame::RequirementFrame(bool highlighted, int inset, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("requirement"));
    setProperty("highlighted", highlighted);
    const QColor orange = Palette::orange();
    setStyleSheet(
        highlighted ? QStringLiteral("QFrame#requirement { border: 2px solid %1; border-radius: 6px; background: %2; }")
                          .arg(Palette::css(orange), Palette::css(Palette::withAlpha(orange, 0.08)))
                    : QStringLiteral("QFrame#requirement { border: 2px solid transparent; border-radius: 6px; }"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(inset, inset, inset, inset);
    m_layout->setSpacing(14);
}

namespace {

// The card as assistive tools see it: a radio button, checked while chosen,
// whose press (and toggle) action selects it.
class ClickableCardAccessible final : public QAccessibleWidget {
public:
    explicit ClickableCardAccessible(ClickableCard* card) : QAccessibleWidget(card, QAccessible::RadioButton) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = card()->isChosen();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (card()->isEnabled())
            names << pressAction() << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction() || actionName == toggleAction())
            card()->activate();
        else
            QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString& actionName) const override
    {
        if (actionName == pressAction() || actionName == toggleAction())
            return {QKeySequence(Qt::Key_Space).toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    ClickableCard* card() const { return static_cast<ClickableCard*>(widget()); }
};

QAccessibleInterface* clickableCardAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(ClickableCard::staticMetaObject.className()) && object != nullptr
        && object->isWidgetType())
        return new ClickableCardAccessible(static_cast<ClickableCard*>(object));
    return nullptr;
}

} // namespace

ClickableCard::ClickableCard(QWidget* parent) : QFrame(parent)
{
    // Before the first card can be asked for its interface.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(clickableCardAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ClickableCard::setChosen(bool chosen)
{
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void ClickableCard::activate()
{
    if (isEnabled())
        emit clicked();
}

void ClickableCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint())) {
        emit clicked();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void ClickableCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && isEnabled()) {
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace qrv

#include "moc_SetupPieces.cpp"
