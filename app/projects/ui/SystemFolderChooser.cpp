// SPDX-License-Identifier: MIT
#include "projects/ui/SystemFolderChooser.h"

#include "core/AppSettings.h"
#include "widgets/InterfaceFileDialog.h"

namespace qrv {

std::optional<QString> SystemFolderChooser::chooseFolder(QWidget* parent, const QString& title)
{
    InterfaceFileDialog dialog(parent, title, QString(), m_settings.interfaceLanguage());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace qrv
