// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

namespace qrv {

// Shows files and folders in the desktop's file manager, through its
// org.freedesktop.FileManager1 D-Bus service on the session bus; when no such
// service answers, falls back to `xdg-open` on a folder.
//
// Safety: only folders are ever handed to `xdg-open`. Revealing a file opens
// its containing folder, never the file itself, so a stale or planted path
// can never start a program.
//
// Main thread only. Calls return at once; the outcome arrives as
// `finished` (tests and diagnostics listen to it).
class DesktopFileManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopFileManager)
public:
    static constexpr std::chrono::milliseconds kCallTimeout{3000};

    enum class Route { FileManagerService, XdgOpen, Failed };

    explicit DesktopFileManager(QObject* parent = nullptr);

    // Selects the item (file or folder) in a file-manager window of its
    // containing folder.
    void reveal(const QString& absolutePath);
    // Opens the folder itself. A path that is not a folder at this moment
    // (gone, replaced by a file) is revealed instead.
    void openFolder(const QString& absolutePath);

signals:
    void finished(const QString& absolutePath, qrv::DesktopFileManager::Route route);

private:
    void callService(const QString& method, const QString& path, const QString& fallbackFolder);
    void openWithXdgOpen(const QString& folder, const QString& path);
};

} // namespace qrv
