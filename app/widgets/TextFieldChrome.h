// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

class QLineEdit;

namespace qrv {

// The app's own frame around a plain text field: 9 px of inset left and
// right, 7 px top and bottom, a translucent rounded background, and a border
// that shows focus (accent colour) and errors (red, which wins over focus).
// A change of either flag cross-fades the border over 0.18 s. The caller
// passes its own focus and validation state; the frame changes neither the
// field's text nor its focus. While the field is disabled the frame looks
// it: a faint border over a greyed background, and muted text, whatever
// the flags say.
class TextFieldChrome final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextFieldChrome)
public:
    static constexpr int kHorizontalPadding = 9;
    static constexpr int kVerticalPadding = 7;
    static constexpr qreal kCornerRadius = 7;
    static constexpr int kAnimationMilliseconds = 180;

    struct Border {
        QColor color;
        qreal width = 1.0;
    };

    // Takes the field as its child; the field loses its own frame.
    explicit TextFieldChrome(QLineEdit* field, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    bool isFocused() const { return m_isFocused; }
    bool isError() const { return m_isError; }
    void setFocused(bool focused);
    void setError(bool error);

    // The border the flags ask for (what the animation moves towards); a
    // disabled field's border is faint whatever the flags.
    static Border borderFor(bool isError, bool isFocused, const QPalette& palette, bool isEnabled = true);
    Border targetBorder() const;
    // The fill behind the field: the field's own background, or a grey of
    // the window's colour while it is disabled.
    static QColor backgroundFor(bool isEnabled, const QPalette& palette);
    // The border as drawn now.
    Border currentBorder() const { return m_current; }
    const QVariantAnimation& animation() const { return m_animation; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void animateBorder();

    QLineEdit* m_field;
    bool m_isFocused = false;
    bool m_isError = false;
    Border m_from;
    Border m_current;
    QVariantAnimation m_animation;
};

} // namespace qrv
