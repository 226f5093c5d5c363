// SPDX-License-Identifier: MIT
#include "RegularFile.h"

#include <sys/stat.h>

#include <stdexcept>

namespace qrv::mt {

void refuseIrregularFile(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return;
    if (!S_ISREG(info.st_mode))
        throw std::runtime_error("The translation model file is not a regular file: " + path);
}

} // namespace qrv::mt
