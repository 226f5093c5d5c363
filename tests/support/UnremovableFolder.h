// SPDX-License-Identifier: MIT
#pragma once

#include "support/TestUtil.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrv::test {

// Fills `path` (made if missing) so that removing it by path fails for every
// user, root included, on any file system: a chain of nested folders in it
// reaches deeper than the longest path the system takes (PATH_MAX), so a
// removal that lists and deletes entries by their paths cannot reach the
// innermost ones, and each folder above stays non-empty. The chain is made
// through folder descriptors, and `rm -rf`, which walks it the same way,
// removes it when the object goes.
class UnremovableFolder final {
public:
    explicit UnremovableFolder(QString path) : m_path(std::move(path))
    {
        if (!QDir().mkpath(m_path))
            return;
        int folder = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY);
        const QByteArray name(200, 'd');
        for (int depth = 0; folder >= 0 && depth <= PATH_MAX / (name.size() + 1); ++depth) {
            const int inner = ::mkdirat(folder, name.constData(), 0755) == 0
                                  ? ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY)
                                  : -1;
            ::close(folder);
            folder = inner;
        }
        if (folder < 0)
            return;
        const int file = ::openat(folder, "innermost", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        m_made = file >= 0;
        if (file >= 0)
            ::close(file);
        ::close(folder);
    }
    ~UnremovableFolder() { runProgram(QStringLiteral("rm"), {QStringLiteral("-rf"), m_path}); }
    UnremovableFolder(const UnremovableFolder&) = delete;
    UnremovableFolder& operator=(const UnremovableFolder&) = delete;

    bool isMade() const { return m_made; }

private:
    QString m_path;
    bool m_made = false;
};

} // namespace qrv::test
