// SPDX-License-Identifier: MIT
#include "projects/ProjectRelativePath.h"

#include <QDir>
#include <QStringView>

namespace qrv::ProjectRelativePath {

bool isSafe(const QString& relativePath)
{
    if (relativePath.isEmpty() || relativePath.startsWith(QLatin1Char('/')) || relativePath.contains(QChar(0)))
        return false;
    for (QStringView part : QStringView(relativePath).split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    }
    return true;
}

QString normalizedRoot(const QString& rootPath)
{
    // cleanPath drops trailing slashes itself, keeping a lone "/".
    return QDir::cleanPath(rootPath);
}

std::optional<QString> join(const QString& rootPath, const QString& relativePath)
{
    if (!isSafe(relativePath))
        return std::nullopt;
    const QString root = normalizedRoot(rootPath);
    if (root == QLatin1String("/"))
        return root + relativePath;
    return root + QLatin1Char('/') + relativePath;
}

QString fileName(const QString& relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? relativePath : relativePath.mid(slash + 1);
}

} // namespace qrv::ProjectRelativePath
