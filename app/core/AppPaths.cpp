// SPDX-License-Identifier: MIT
#include "core/AppPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace qrv::AppPaths {

namespace {
const QString kFolderName = QStringLiteral("Quorvellantis");
}

QString dataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return privateFolder(base + QLatin1Char('/') + kFolderName);
}

QString privateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return {};
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) == 0 && (st.st_mode & 0777) != 0700)
        ::chmod(name.constData(), 0700);
    return path;
}

QString logsFolder()
{
    const QString data = dataFolder();
    if (data.isEmpty())
        return {};
    return privateFolder(data + QStringLiteral("/Logs"));
}

QString settingsFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QLatin1Char('/') + kFolderName + QLatin1Char('/') + kFolderName + QStringLiteral(".conf");
}

namespace {
void narrow(const QByteArray& path, mode_t wanted)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return;
    if ((S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) && (st.st_mode & 07777) != wanted)
        ::chmod(path.constData(), wanted);
}
} // namespace

void makeStoredFilesPrivate()
{
    const QString data = dataFolder();
    if (!data.isEmpty()) {
        QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info = it.nextFileInfo();
            if (info.isSymLink())
                continue;
            narrow(QFile::encodeName(info.filePath()), info.isDir() ? 0700 : 0600);
        }
    }
    const QFileInfo settings(settingsFilePath());
    narrow(QFile::encodeName(settings.absolutePath()), 0700);
    narrow(QFile::encodeName(settings.absoluteFilePath()), 0600);
}

std::unique_ptr<SettingsFile> openSettings()
{
    return std::make_unique<SettingsFile>(settingsFilePath());
}

} // namespace qrv::AppPaths
