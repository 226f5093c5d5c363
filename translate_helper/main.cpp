// SPDX-License-Identifier: MIT
// qrv-translate: reads one JSON request on standard input, writes one JSON
// response on standard output, and exits with 0.
#include "HelperProtocol.h"

#include <malloc.h>

#include <iostream>

int main()
{
    // Memory the load frees is kept for decoding rather than handed back to
    // the system, and blocks of up to 32 MiB come from the heap rather than a
    // mapping of their own: every page the system hands out anew must be
    // cleared and faulted in, which on a virtual machine costs several
    // microseconds a page, more than reading the page does.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);

    // The streams are used alone, never mixed with C stdio: reading a long
    // request need not go through stdio byte by byte.
    std::ios::sync_with_stdio(false);
    return qrv::translate::runHelper(std::cin, std::cout);
}
