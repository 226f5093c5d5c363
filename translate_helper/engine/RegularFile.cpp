// SPDX-License-Identifier: MIT
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace qrv::mt {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

[[noreturn]] void refuseLarge(const std::string& path, std::size_t maxBytes)
{
    throw std::runtime_error("The translation model file is larger than the " + std::to_string(maxBytes)
                             + " bytes this helper reads: " + path);
}

} // namespace

std::optional<FileBytes> readRegularFile(const std::string& path, std::size_t maxBytes)
{
    const Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw std::runtime_error("The translation model file is not a regular file: " + path);
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > maxBytes)
        refuseLarge(path, maxBytes);

    // Read to the end rather than to the size seen above, within the bound:
    // the file may grow or shrink while it is read. One byte more than the
    // size is asked for, so the end is seen without a second buffer.
    FileBytes bytes;
    std::size_t capacity = static_cast<std::size_t>(info.st_size) + 1;
    bytes.data.reset(new char[capacity]);
    while (true) {
        if (bytes.size == capacity) {
            if (bytes.size > maxBytes)
                refuseLarge(path, maxBytes);
            const std::size_t grown = std::min(capacity * 2, maxBytes + 1);
            std::unique_ptr<char[]> larger(new char[grown]);
            std::memcpy(larger.get(), bytes.data.get(), bytes.size);
            bytes.data = std::move(larger);
            capacity = grown;
        }
        const ssize_t got = read(fd.get(), bytes.data.get() + bytes.size, capacity - bytes.size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw std::runtime_error("Could not read the translation model file: " + path);
        if (got == 0)
            break;
        bytes.size += static_cast<std::size_t>(got);
    }
    if (bytes.size > maxBytes)
        refuseLarge(path, maxBytes);
    return bytes;
}

} // namespace qrv::mt
