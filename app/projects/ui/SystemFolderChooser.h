// SPDX-License-Identifier: MIT
#pragma once

#include "projects/ui/FolderChooser.h"

namespace qrv {

// The desktop's folder dialog: folders only, one at a time.
class SystemFolderChooser final : public FolderChooser {
public:
    SystemFolderChooser() = default;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& title) override;
};

} // namespace qrv
