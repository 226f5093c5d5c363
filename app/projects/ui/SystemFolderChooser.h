// SPDX-License-Identifier: MIT
#pragma once

#include "projects/ui/FolderChooser.h"

namespace qrv {

class AppSettings;

// The app's folder dialog: folders only, one at a time, in the interface
// language.
class SystemFolderChooser final : public FolderChooser {
public:
    explicit SystemFolderChooser(const AppSettings& settings) : m_settings(settings) {}
    std::optional<QString> chooseFolder(QWidget* parent, const QString& title) override;

private:
    const AppSettings& m_settings;
};

} // namespace qrv
