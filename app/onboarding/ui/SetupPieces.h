// SPDX-License-Identifier: MIT
#pragma once

#include "onboarding/SetupStep.h"
#include "widgets/TypeScale.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qrv {

// The pieces every page of the setup window is made of. Texts are looked up
// by the caller (the pages know the language); these only lay them out.
namespace SetupPieces {

// A label in a step of the setup's type scale (TypeScale::Stepped) that
// wraps onto as many lines as it needs.
QLabel* wrappingLabel(const QString& text, const TextStyle& style, QWidget* parent = nullptr);
// A symbol of the app's own set, tinted.
QLabel* symbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent = nullptr);
// A filled circle: the compatibility marks of the model list.
QLabel* dotLabel(const QColor& color, int size, QWidget* parent = nullptr);
// The title of a page over its explanation in the secondary colour.
QWidget* pageHeader(const QString& title, const QString& body);
// A symbol in the accent colour beside a wrapping text.
QWidget* featureItem(const QString& text, const QString& symbol);
// A row: symbol and text in one colour (the permission and status labels).
QWidget* statusLabel(const QString& text, const QString& symbol, const QColor& color, const TextStyle& style);

// A page: a column without margins, `spacing` between its items.
QWidget* pageColumn(int spacing, QVBoxLayout** layout);
// A small button in the caption size with its title as tooltip, prominent
// (the accent colour) or not, running `action` when clicked.
QPushButton* smallButton(const QString& title, bool prominent, std::function<void()> action);
// A download's progress 0..1 as the thousandths a bar shows: clamped, and 0
// for a value that is not a number.
int progressPermille(double progress);

// The footer's primary button: white on the accent colour, dimmed (but still
// pressable) while the step's requirement is unmet.
void stylePrimaryButton(QPushButton* button, bool looksEnabled);

} // namespace SetupPieces

// A region of a page that satisfies a requirement: outlined in orange while
// that requirement is the one highlighted. Its border is always there (clear
// when off), so switching the mark moves nothing.
class RequirementFrame final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequirementFrame)
public:
    RequirementFrame(bool highlighted, int inset, QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return m_layout; }

private:
    QVBoxLayout* m_layout;
};

// A card or row that stands for one option of a choice (a mode, a model):
// the whole area takes the click (and Space), reported by `clicked`.
// Assistive tools read it as a radio button named by its accessible name
// (the caller sets the visible title, and the text beside it as the
// description), checked while it is the chosen option, with a press action
// that acts as the click.
class ClickableCard final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClickableCard)
public:
    explicit ClickableCard(QWidget* parent = nullptr);

    // Whether this is the chosen option; the caller draws it, assistive
    // tools are told of a change.
    void setChosen(bool chosen);
    bool isChosen() const { return m_chosen; }

public slots:
    // What a click does, when the card is enabled: the press action of the
    // accessibility interface and Space come here.
    void activate();

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_chosen = false;
};

} // namespace qrv
