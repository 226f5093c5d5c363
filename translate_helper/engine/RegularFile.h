// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qrv::mt {

// The most a model folder's small files (the tokenizer models, the
// vocabularies, config.json) may hold. Real ones are about a megabyte; a
// larger one would be read whole into memory for nothing.
constexpr std::size_t kMaxModelSideFileBytes = std::size_t{64} << 20;

// A file's bytes, in memory that was not cleared before they were read in.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};

// Reads the whole of `path`, or returns nothing when it cannot be opened (a
// missing file: its reader says what is missing in its own words). The file
// is opened without waiting and only then checked, through the descriptor
// itself: a FIFO, a device, a socket or a folder is refused with
// std::runtime_error, whatever the name pointed to a moment before (opening
// a FIFO by name blocks until some other program writes to it, and a device
// may never end). A file larger than `maxBytes` is refused before any of it
// is read.
std::optional<FileBytes> readRegularFile(const std::string& path, std::size_t maxBytes = kMaxModelSideFileBytes);

} // namespace qrv::mt
