// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QLabel;

namespace qrv {

// The toast's window: a borderless, rounded, translucent black panel with
// one line of white text (cut with an ellipsis), above other windows on
// every desktop, shown without taking the focus and kept out of the
// window manager's focus cycle.
class ToastPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToastPanel)
public:
    ToastPanel(const QString& message, QSize size);

    QString message() const { return m_message; }
    // The text as drawn (elided to the label's width).
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_message;
    QLabel* m_label = nullptr;
};

} // namespace qrv
