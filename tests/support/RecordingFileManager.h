// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

namespace qrv::test {

// A desktop file-manager service of our own on the test's private session
// bus: it records every call it gets as "<method> <uri>" and shows nothing.
class RecordingFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Registers on a connection of its own; false when the name is taken.
    bool registerOnBus()
    {
        m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("recording-file-manager"));
        return m_bus.isConnected()
               && m_bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                       QDBusConnection::ExportAllSlots)
               && m_bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    ~RecordingFileManager() override
    {
        if (m_bus.isConnected()) {
            m_bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
            QDBusConnection::disconnectFromBus(QStringLiteral("recording-file-manager"));
        }
    }
    QStringList calls;

public slots:
    void ShowItems(const QStringList& uris, const QString&) { record(QStringLiteral("ShowItems"), uris); }
    void ShowFolders(const QStringList& uris, const QString&) { record(QStringLiteral("ShowFolders"), uris); }
    void ShowItemProperties(const QStringList& uris, const QString&)
    {
        record(QStringLiteral("ShowItemProperties"), uris);
    }

private:
    void record(const QString& method, const QStringList& uris)
    {
        for (const QString& uri : uris)
            calls << method + QLatin1Char(' ') + uri;
    }
    QDBusConnection m_bus{QString()};
};

// An `xdg-open` first on PATH that appends its arguments, one call per
// line, to a file, and opens nothing.
class RecordingXdgOpen final {
public:
    RecordingXdgOpen()
    {
        m_log = m_dir.filePath(QStringLiteral("calls.txt"));
        const QString script = m_dir.filePath(QStringLiteral("xdg-open"));
        QFile file(script);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\n").arg(m_log).toUtf8());
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_oldPath);
    }
    ~RecordingXdgOpen() { qputenv("PATH", m_oldPath); }
    RecordingXdgOpen(const RecordingXdgOpen&) = delete;
    RecordingXdgOpen& operator=(const RecordingXdgOpen&) = delete;

    QStringList calls() const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QString m_log;
    QByteArray m_oldPath;
};

} // namespace qrv::test
