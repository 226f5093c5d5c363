// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QLabel;

namespace qrv {

// The toast's window: a borderless, rounded, translucent black panel of the
// given width with its whole text in white, on as many lines as it needs
// (at least `minimumHeight` tall), above other windows on every desktop,
// shown without taking the focus and kept out of the window manager's
// focus cycle.
class ToastPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToastPanel)
public:
    ToastPanel(const QString& message, int width, int minimumHeight);

    QString message() const { return m_message; }
    // The text as drawn.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_message;
    QLabel* m_label = nullptr;
};

} // namespace qrv
