// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace qrv::mt {

// A mapped file that another program cuts short while it is read faults
// with SIGBUS at the first page past its new end, which would end the
// helper without an answer. Every guarded mapping is listed; the fault
// handler puts zero-filled memory in place of the mapping from the faulting
// page to its end and marks the mapping as cut, and the reading goes on.
// Whoever reads the mapping asks for the mark when it is done (and when it
// fails) and answers that the file changed: what was read from the zeros is
// never used. A fault anywhere else, and a SIGBUS that no fault raised (one
// sent with kill, sigqueue or tgkill), goes to the action that was there
// before: its handler runs, an ignored one is ignored, and the default ends
// the process as it would have. The handler is installed with the first
// guard and stays in place for the next fault.
//
// At most 64 mappings are guarded at once; a mapping beyond them is read
// unguarded (and cut() is then always false).
class BusFaultGuard {
public:
    // Lists the mapping of `size` bytes at `data`.
    BusFaultGuard(const void* data, std::uint64_t size);
    // Unlists it; done before the mapping is unmapped.
    ~BusFaultGuard();
    BusFaultGuard(const BusFaultGuard&) = delete;
    BusFaultGuard& operator=(const BusFaultGuard&) = delete;

    // Whether a fault past the file's end replaced part of the mapping.
    bool cut() const;

private:
    std::size_t m_slot;
};

} // namespace qrv::mt
