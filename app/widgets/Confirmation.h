// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace qrv {

// A question with a cancel and a destructive answer. Exactly one of the two
// callbacks runs, also when the question is dismissed (then onCancel).
struct Confirmation {
    QString title;
    QString message;
    QString cancelTitle;
    QString destructiveTitle;
    std::function<void()> onConfirm;
    std::function<void()> onCancel;
};

// Shows a confirmation; the app uses a window-modal message box, tests answer
// it themselves.
using PresentConfirmation = std::function<void(QWidget* parent, Confirmation confirmation)>;

PresentConfirmation messageBoxConfirmation();

} // namespace qrv
