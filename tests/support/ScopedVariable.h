// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace qrv::test {

// Sets (or, for nullptr, unsets) an environment variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value)
        : m_name(name), m_before(qgetenv(name)), m_was(qEnvironmentVariableIsSet(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_was)
            qputenv(m_name, m_before);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    QByteArray m_before;
    bool m_was;
};

// Names `address` as the only proxy, for plain http, for one scope: the
// variables that would name another one, or send a host past it, are unset.
class HttpProxyOnly {
public:
    explicit HttpProxyOnly(const char* address) : m_http("http_proxy", address) {}

private:
    ScopedVariable m_http;
    ScopedVariable m_httpUpper{"HTTP_PROXY", nullptr};
    ScopedVariable m_all{"all_proxy", nullptr};
    ScopedVariable m_allUpper{"ALL_PROXY", nullptr};
    ScopedVariable m_noProxy{"no_proxy", nullptr};
    ScopedVariable m_noProxyUpper{"NO_PROXY", nullptr};
};

} // namespace qrv::test
