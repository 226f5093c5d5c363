// SPDX-License-Identifier: MIT
#pragma once

#include "support/TestUtil.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

namespace qrv::test {

// A certificate and its key (an EC key, quick to make) written by the openssl
// command into `folder` as "cert.pem" and "key.pem", for the names
// `subjectAltName` gives as openssl writes them (e.g. "IP:127.0.0.1").
// False when they could not be made.
inline bool makeCertificate(const QString& folder, const QString& subjectAltName)
{
    return runProgram(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), folder + QStringLiteral("/key.pem"),
                       QStringLiteral("-out"), folder + QStringLiteral("/cert.pem"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=test server"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + subjectAltName})
           == 0;
}

// Trusts a certificate for the rest of a test, as a user's system that names
// it as its bundle of authorities would: CURL_CA_BUNDLE and SSL_CERT_FILE,
// which the app's HTTP layer reads as the curl command does (the first one
// set wins, so both are set).
class TrustedCertificate {
public:
    explicit TrustedCertificate(const QString& path) : m_before(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration trusting = m_before;
        trusting.addCaCertificates(QSslCertificate::fromPath(path));
        QSslConfiguration::setDefaultConfiguration(trusting);
        for (Saved& saved : m_saved) {
            saved.was = qEnvironmentVariableIsSet(saved.name);
            saved.value = qgetenv(saved.name);
            qputenv(saved.name, path.toLocal8Bit());
        }
    }
    ~TrustedCertificate()
    {
        QSslConfiguration::setDefaultConfiguration(m_before);
        for (const Saved& saved : m_saved) {
            if (saved.was)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }
    TrustedCertificate(const TrustedCertificate&) = delete;
    TrustedCertificate& operator=(const TrustedCertificate&) = delete;

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool was = false;
    };
    QSslConfiguration m_before;
    Saved m_saved[2] = {{"CURL_CA_BUNDLE", {}, false}, {"SSL_CERT_FILE", {}, false}};
};

} // namespace qrv::test
