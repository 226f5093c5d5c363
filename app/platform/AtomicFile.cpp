// SPDX-License-Identifier: MIT
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrv::AtomicFile {

namespace {

Result failure(const char* step, int errorNumber)
{
    return {errorNumber != 0 ? errorNumber : EIO, QString::fromLatin1(step)};
}

bool writeAll(int fd, const char* data, size_t size, int* errorNumber)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            *errorNumber = errno;
            return false;
        }
        if (written == 0) {
            *errorNumber = EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

bool Result::diskFull() const
{
    return errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG;
}

QString Result::describe() const
{
    if (ok())
        return {};
    return step + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errorNumber));
}

Result write(const QString& path, const QByteArray& data, mode_t mode)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    QByteArray temp = folder + '/' + '.' + QFile::encodeName(info.fileName()) + ".XXXXXX";

    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return failure("create", errno);
    auto discard = [&](const char* step, int errorNumber) {
        ::close(fd);
        ::unlink(temp.constData());
        return failure(step, errorNumber);
    };
    if (::fchmod(fd, mode) != 0)
        return discard("create", errno);
    int errorNumber = 0;
    if (!writeAll(fd, data.constData(), static_cast<size_t>(data.size()), &errorNumber))
        return discard("write", errorNumber);
    if (::fsync(fd) != 0)
        return discard("sync", errno);
    if (::close(fd) != 0) {
        const int closeError = errno;
        ::unlink(temp.constData());
        return failure("close", closeError);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int renameError = errno;
        ::unlink(temp.constData());
        return failure("rename", renameError);
    }
    // The rename itself is durable only once the folder is synced.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return {};
}

int overwriteAndRemove(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return 0;
        if (errno != ELOOP)
            return errno;
        // A link: remove the link itself, never write where it points.
        return ::unlink(name.constData()) == 0 ? 0 : errno;
    }
    struct stat st {};
    int result = 0;
    if (::fstat(fd, &st) != 0) {
        result = errno;
    } else if (S_ISREG(st.st_mode)) {
        const QByteArray zeros(4096, '\0');
        off_t left = st.st_size;
        while (left > 0 && result == 0) {
            const size_t chunk = static_cast<size_t>(std::min<off_t>(left, zeros.size()));
            if (!writeAll(fd, zeros.constData(), chunk, &result))
                break;
            left -= static_cast<off_t>(chunk);
        }
        if (result == 0 && ::fsync(fd) != 0)
            result = errno;
    }
    ::close(fd);
    if (::unlink(name.constData()) != 0 && result == 0)
        result = errno;
    return result;
}

} // namespace qrv::AtomicFile
