// SPDX-License-Identifier: MIT
#pragma once

#include "shell/mainview/MainViewDialogs.h"

namespace qrv {

class ToastPresenter;

// The main window's dialogs as the app shows them: a file dialog, message
// boxes over the asking window, and toasts from the app's presenter.
class MessageBoxDialogs final : public MainViewDialogs {
public:
    explicit MessageBoxDialogs(ToastPresenter& toasts) : m_toasts(toasts) {}

    QString chooseSaveFile(QWidget* parent, const QString& title, const QString& suggestedName) override;
    void showFileError(QWidget* parent, const QString& message) override;
    void confirm(QWidget* parent, Confirmation confirmation) override;
    void showToast(const QString& message) override;

private:
    ToastPresenter& m_toasts;
};

} // namespace qrv
