// SPDX-License-Identifier: MIT
// qrv-translate: reads one JSON request on standard input, writes one JSON
// response on standard output, and exits with 0.
#include "HelperProtocol.h"

#include <iostream>

int main()
{
    // The streams are used alone, never mixed with C stdio: reading a long
    // request need not go through stdio byte by byte.
    std::ios::sync_with_stdio(false);
    return qrv::translate::runHelper(std::cin, std::cout);
}
