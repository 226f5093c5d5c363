// SPDX-License-Identifier: MIT
// A proxy's address read as libcurl reads it, and libcurl's words about an
// address with its user and password taken out.
#include "net/ProxyAddress.h"

#include <gtest/gtest.h>

using namespace qrv;

// An address libcurl reads is an HTTP proxy or a SOCKS one; one it cannot
// read, or of another scheme (guessed from the host as libcurl guesses it),
// has a problem, which never quotes the address.
TEST(ProxyAddress, IsReadAsLibcurlReadsIt)
{
    struct Row {
        QByteArray address;
        bool usable;
        bool http;
    };
    const Row rows[] = {
        {"http://user:secret@proxy.example:3128", true, true},
        {"https://proxy.example:443", true, true},
        {"user:secret@proxy.example:3128", true, true},
        {"socks5h://user:secret@proxy.example:1080", true, false},
        {"http://user:secret@[::1", false, false},
        {"http://user:secret@proxy.example:65536", false, false},
        {"gopher://user:secret@proxy.example:3128", false, false},
        {"ftp.example.com:3128", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address.constData());
        const ProxyAddress read = readProxyAddress(row.address);
        EXPECT_EQ(read.problem.isEmpty(), row.usable) << read.problem.toStdString();
        EXPECT_EQ(read.http, row.http);
        EXPECT_FALSE(read.problem.contains(QLatin1String("secret")));
    }
}

// libcurl quotes a proxy's address as it was given, however malformed, and
// cuts a long one at its buffer's end: the user and password go, wherever
// the address stands and whatever the password holds.
TEST(ProxyAddress, LibcurlsWordsLoseEveryAddresssUserAndPassword)
{
    struct Row {
        const char* name;
        QString text;
        QByteArray proxy;
        bool cutAtEnd;
        QString expected;
    };
    const Row rows[] = {
        {"a slash in the password", QStringLiteral("Unsupported proxy syntax in 'http://user:pa/ss@host:3128': bad"),
         "http://user:pa/ss@host:3128", false, QStringLiteral("Unsupported proxy syntax in 'http://host:3128': bad")},
        {"an @ in the password", QStringLiteral("Unsupported proxy scheme for 'gopher://user:p@ss@host'"),
         "gopher://user:p@ss@host", false, QStringLiteral("Unsupported proxy scheme for 'gopher://host'")},
        {"a blank in the password", QStringLiteral("Unsupported proxy syntax in 'http://user:two words@host'"),
         "http://user:two words@host", false, QStringLiteral("Unsupported proxy syntax in 'http://host'")},
        {"no scheme", QStringLiteral("Unsupported proxy syntax in 'user:secret@host:99999'"), "user:secret@host:99999",
         false, QStringLiteral("Unsupported proxy syntax in 'host:99999'")},
        {"another address", QStringLiteral("Failed to reach https://bob:hunter2@example.com/x (refused)"), "", false,
         QStringLiteral("Failed to reach https://example.com/x (refused)")},
        {"cut at the buffer's end", QStringLiteral("Unsupported proxy syntax in 'http://user:longpasswordcu"),
         "http://user:longpasswordcutoff@host", true, QStringLiteral("Unsupported proxy syntax in ")},
        {"nothing to take out",
         QStringLiteral("Failed to connect to 127.0.0.1 port 3128 after 0 ms: Couldn't connect to server"),
         "http://user:secret@127.0.0.1:3128", false,
         QStringLiteral("Failed to connect to 127.0.0.1 port 3128 after 0 ms: Couldn't connect to server")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(withoutPasswords(row.text, row.proxy, row.cutAtEnd).toStdString(), row.expected.toStdString());
    }
}
