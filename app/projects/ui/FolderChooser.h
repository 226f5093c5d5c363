// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace qrv {

// Asks the user for one folder. The app's chooser is the desktop's folder
// dialog (SystemFolderChooser); tests hand in a scripted one.
//
// Main thread only. The call is modal: it returns once the user has chosen
// or cancelled.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;

    // The chosen folder's absolute path; nothing when the user cancelled.
    // `parent` is the window the dialog belongs to, `title` its title.
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& title) = 0;

protected:
    FolderChooser() = default;
    FolderChooser(const FolderChooser&) = default;
    FolderChooser& operator=(const FolderChooser&) = default;
};

} // namespace qrv
