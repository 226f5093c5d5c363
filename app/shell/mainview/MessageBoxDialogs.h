// SPDX-License-Identifier: MIT
#pragma once

#include "shell/mainview/MainViewDialogs.h"

namespace qrv {

class AppSettings;
class ToastPresenter;

// The main window's dialogs as the app shows them: a file dialog in the
// interface language, message boxes over the asking window, and toasts from
// the app's presenter.
class MessageBoxDialogs final : public MainViewDialogs {
public:
    MessageBoxDialogs(ToastPresenter& toasts, const AppSettings& settings) : m_toasts(toasts), m_settings(settings) {}

    QString chooseSaveFile(QWidget* parent, const QString& title, const QString& suggestedName) override;
    void showFileError(QWidget* parent, const QString& message) override;
    void confirm(QWidget* parent, Confirmation confirmation) override;
    void showToast(const QString& message) override;

private:
    ToastPresenter& m_toasts;
    const AppSettings& m_settings;
};

} // namespace qrv
