// SPDX-License-Identifier: MIT
#pragma once

#include "support/TestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace qrv::test {

// What the next process would find on disk. A process keeps the parsed (and
// typed) values of every settings file it opened, even after the QSettings
// objects are gone, so a file "read again" in the same process is not read
// from disk at all. This copies the whole config folder (settings file,
// autostart entry) into a new folder and points XDG_CONFIG_HOME there, so the
// next QSettings parses the text a new process would parse.
inline QString newConfigFolder()
{
    static int generation = 0;
    const QString folder = testTempDir() + QStringLiteral("/config-") + QString::number(++generation);
    QDir().mkpath(folder);
    return folder;
}

inline void restartFromDisk()
{
    const QString from = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString to = newConfigFolder();
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
    qputenv("XDG_CONFIG_HOME", to.toLocal8Bit());
}

// A config folder of its own, empty: a fresh install.
inline void freshConfigFolder()
{
    qputenv("XDG_CONFIG_HOME", newConfigFolder().toLocal8Bit());
}

} // namespace qrv::test
