// SPDX-License-Identifier: MIT
#include "shell/mainview/MessageBoxDialogs.h"

#include "core/AppSettings.h"
#include "history/ui/RecordingDownload.h"
#include "shell/ToastPresenter.h"

namespace qrv {

QString MessageBoxDialogs::chooseSaveFile(QWidget* parent, const QString& title, const QString& suggestedName)
{
    return dialogSaveFileChooser(parent, m_settings.interfaceLanguage())(title, suggestedName);
}

void MessageBoxDialogs::showFileError(QWidget* parent, const QString& message)
{
    messageBoxFileError(parent)(message);
}

void MessageBoxDialogs::confirm(QWidget* parent, Confirmation confirmation)
{
    messageBoxConfirmation()(parent, std::move(confirmation));
}

void MessageBoxDialogs::showToast(const QString& message)
{
    m_toasts.show(message);
}

} // namespace qrv
