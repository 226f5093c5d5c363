// SPDX-License-Identifier: MIT
#include "core/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace qrv::AppPaths {

namespace {
const QString kFolderName = QStringLiteral("Quorvellantis");
}

QString dataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    const QString path = base + QLatin1Char('/') + kFolderName;
    if (!QDir().mkpath(path))
        return {};
    return path;
}

QString logsFolder()
{
    const QString data = dataFolder();
    if (data.isEmpty())
        return {};
    const QString path = data + QStringLiteral("/Logs");
    if (!QDir().mkpath(path))
        return {};
    return path;
}

QString settingsFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QLatin1Char('/') + kFolderName + QLatin1Char('/') + kFolderName + QStringLiteral(".conf");
}

std::unique_ptr<QSettings> openSettings()
{
    return std::make_unique<QSettings>(settingsFilePath(), QSettings::IniFormat);
}

} // namespace qrv::AppPaths
