// SPDX-License-Identifier: MIT
#include "projects/ui/SystemFolderChooser.h"

#include <QFileDialog>

namespace qrv {

std::optional<QString> SystemFolderChooser::chooseFolder(QWidget* parent, const QString& title)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

} // namespace qrv
