// SPDX-License-Identifier: MIT
// qrv-translate: reads one JSON request on standard input, writes one JSON
// response on standard output, and exits with 0.
#include "HelperProtocol.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include <iostream>

namespace {

// A request's working memory (the tokenizers, the vocabulary and its index,
// the activations of a sentence) is a few megabytes of heap. The heap is
// grown by this much at once and its pages are brought in by one call, on
// pages of 2 MiB where the system allows it, rather than by a fault for each
// 4 KiB page as it is first written; the block is then freed into the heap,
// which keeps it (see the trim threshold below).
constexpr std::size_t kPrefaultedHeapBytes = std::size_t{6} << 20;

void prefaultHeap(std::size_t bytes)
{
    void* block = std::malloc(bytes);
    if (block == nullptr)
        return;
    constexpr std::uintptr_t kPage = 4096;
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (address + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (address + bytes) & ~(kPage - 1);
    if (end > first) {
        // Both are advice: a system without either simply faults the pages
        // in as they are used.
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    }
    std::free(block);
}

} // namespace

int main()
{
    // Memory the load frees is kept for decoding rather than handed back to
    // the system, and blocks of up to 32 MiB come from the heap rather than a
    // mapping of their own: every page the system hands out anew must be
    // cleared and faulted in, which on a virtual machine costs several
    // microseconds a page, more than reading the page does.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    prefaultHeap(kPrefaultedHeapBytes);

    // The streams are used alone, never mixed with C stdio: reading a long
    // request need not go through stdio byte by byte.
    std::ios::sync_with_stdio(false);
    return qrv::translate::runHelper(std::cin, std::cout);
}
