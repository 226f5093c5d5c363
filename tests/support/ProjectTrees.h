// SPDX-License-Identifier: MIT
#pragma once

#include "support/TestUtil.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrv::test {

// Writes a file below `root`, making its folders.
inline bool writeTreeFile(const QString& root, const QString& relativePath, const QByteArray& data = "x")
{
    const QString path = root + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Makes a file (or, with `folder`, a folder) below `root` whose last name is
// the raw bytes `name`, valid UTF-8 or not, through the POSIX calls (Qt's
// file names are text and cannot spell such a name).
inline bool makeRawNamedEntry(const QString& root, const QByteArray& name, bool folder = false)
{
    const QByteArray path = QFile::encodeName(root) + '/' + name;
    if (folder)
        return ::mkdir(path.constData(), 0755) == 0;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "x", 1) == 1;
    return ::close(fd) == 0 && written;
}

// A temporary folder that goes with everything below it, names that are
// not UTF-8 too: Qt's own removal cannot spell them and leaves them, and
// their folders, behind.
class RawTemporaryDir final : public QTemporaryDir {
public:
    RawTemporaryDir() = default;
    ~RawTemporaryDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path()).toStdString()), ignored);
    }
    RawTemporaryDir(const RawTemporaryDir&) = delete;
    RawTemporaryDir& operator=(const RawTemporaryDir&) = delete;
};

// Runs the following code as an unprivileged user when the tests run as
// root, whose reads no folder mode can stop; does nothing for other users.
// The folders the code reads must be open to others (mode 0755).
class UnprivilegedScope final {
public:
    // The user (and group) the code runs as: nobody.
    static constexpr uid_t kUser = 65534;

    UnprivilegedScope()
    {
        if (::geteuid() == 0)
            m_switched = ::setegid(kUser) == 0 && ::seteuid(kUser) == 0;
    }
    ~UnprivilegedScope()
    {
        if (m_switched) {
            [[maybe_unused]] const int u = ::seteuid(0);
            [[maybe_unused]] const int g = ::setegid(0);
        }
    }
    // Whether folder modes now bind the code (false: still root).
    bool bound() const { return ::geteuid() != 0; }
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;

private:
    bool m_switched = false;
};

// A temporary folder in the test's own folder that an unprivileged user can
// reach: the test's folder (private, mode 0700) lets others pass through it
// (mode 0711) without listing it, so the way in is only the path itself.
inline QString sharedTemporaryTemplate()
{
    const QString base = testTempDir();
    ::chmod(QFile::encodeName(base).constData(), 0711);
    return base + QStringLiteral("/shared-XXXXXX");
}

// Gives others read and search rights on `path` (not its parents).
inline void openToOthers(const QString& path)
{
    ::chmod(QFile::encodeName(path).constData(), 0755);
}

} // namespace qrv::test
