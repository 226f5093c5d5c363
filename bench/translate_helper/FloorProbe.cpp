// SPDX-License-Identifier: MIT
// The least a helper request can cost, in parts: a program linked as the
// helper is (the same libraries, loaded and initialised by the same dynamic
// loader) that starts and exits, or, given a file, maps it as the helper maps
// its model (read-only, populated in one call), reads one byte of every page
// and exits. The bench times it beside the helper in fresh processes.
#include "translate_helper/TranslationPipeline.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

int main(int argc, char** argv)
{
    // A call into the helper's library, so the program is linked with it.
    if (argc < 2)
        return qrv::translate::isBlank(argv[0]) ? 1 : 0;
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_size <= 0)
        return 2;
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED)
        return 3;
    const auto* bytes = static_cast<const volatile std::uint8_t*>(mapped);
    std::uint8_t sum = 0;
    for (std::size_t at = 0; at < size; at += 4096)
        sum ^= bytes[at];
    munmap(mapped, size);
    return sum == 0xFF && argc > 2 ? 4 : 0;
}
