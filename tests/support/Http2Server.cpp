// SPDX-License-Identifier: MIT
#include "support/Http2Server.h"

#include "support/TestCertificates.h"
#include "support/TestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

namespace qrv::test {

namespace {

QString statsPath(const QTemporaryDir& dir)
{
    return dir.filePath(QStringLiteral("stats.json"));
}

} // namespace

Http2Server::Http2Server()
{
    if (!m_dir.isValid() || !makeCertificate(m_dir.path(), QStringLiteral("IP:127.0.0.1")))
        return;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The system's interpreter: the HTTP/2 library is installed for it as a
    // system package, not for an interpreter earlier on PATH.
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {sourceDir() + QStringLiteral("/tests/support/h2_server.py"), certificatePath(),
                     m_dir.filePath(QStringLiteral("key.pem")), statsPath(m_dir)});
    if (!m_process.waitForReadyRead(30000))
        return;
    m_port = m_process.readLine().trimmed().toInt();
}

Http2Server::~Http2Server()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QString Http2Server::certificatePath() const
{
    return m_dir.filePath(QStringLiteral("cert.pem"));
}

QString Http2Server::baseUrl(const QString& prefix) const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port) + prefix;
}

QJsonObject Http2Server::stats() const
{
    QFile file(statsPath(m_dir));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

int Http2Server::connections() const
{
    return stats().value(QLatin1String("connections")).toInt();
}

QStringList Http2Server::protocols() const
{
    return stats().value(QLatin1String("protocols")).toVariant().toStringList();
}

int Http2Server::refusedConnections() const
{
    return stats().value(QLatin1String("refusedConnections")).toInt();
}

} // namespace qrv::test
