// SPDX-License-Identifier: MIT
#pragma once

#include <QEasingCurve>
#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;

namespace qrv {

class AnimatedFlag;

// The quick-insert panel's search field: a button drawn as a text field,
// with the magnifier, the typed text (or the placeholder, dimmer) and, while
// the search shows, the "esc" hint; its fill and border grow stronger while
// the search shows. A click asks for the search to open (clicked); the field
// never takes the keyboard focus, typed keys reach the search elsewhere.
//
// A change that comes with new text eases over 0.14 s (ease-in-out): the
// fill, the border, the hint and the colour of the text. A change of the
// search's visibility alone (a click on the field, Escape on an empty search)
// shows at once. Main thread only.
class QuickInsertSearchField final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickInsertSearchField)
public:
    static constexpr int kEaseMilliseconds = 140;
    static constexpr QEasingCurve::Type kEasing = QEasingCurve::InOutQuad;
    static constexpr qreal kClosedFillOpacity = 0.62;
    static constexpr qreal kOpenFillOpacity = 0.88;
    static constexpr qreal kClosedBorderOpacity = 0.14;
    static constexpr qreal kOpenBorderOpacity = 0.35;

    explicit QuickInsertSearchField(const QString& placeholder, QWidget* parent = nullptr);

    // The search's state: whether it shows, and its text.
    void showSearch(bool open, const QString& text);

    // As drawn now.
    qreal fillOpacity() const;
    qreal borderOpacity() const;
    qreal escHintOpacity() const;
    QLabel* textLabel() const { return m_text; }
    QLabel* escHint() const { return m_escHint; }
    // The look of an open search (fill, border, hint) and of typed text
    // (its colour), each 0 to 1; for tests, to check and drive.
    AnimatedFlag& openLook() { return *m_openLook; }
    AnimatedFlag& typedLook() { return *m_typedLook; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showTextColour();
    void showEscHint();

    QString m_placeholder;
    QString m_shownText;
    QLabel* m_text = nullptr;
    QLabel* m_escHint = nullptr;
    QGraphicsOpacityEffect* m_escHintLook = nullptr;
    AnimatedFlag* m_openLook = nullptr;
    AnimatedFlag* m_typedLook = nullptr;
};

} // namespace qrv
