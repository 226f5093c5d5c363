// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace qrv::mt {

// Throws std::runtime_error when `path` names something that exists but is
// not a regular file (or a link to one): a FIFO, a device, a socket or a
// folder. Opening a FIFO blocks until some other program writes to it, and a
// device may never end, so the helper would hang instead of answering. A
// missing path passes: its reader says what is missing in its own words.
void refuseIrregularFile(const std::string& path);

} // namespace qrv::mt
