// SPDX-License-Identifier: MIT
// qrv-translate: reads one JSON request on standard input, writes one JSON
// response on standard output, and exits with 0.
#include "HelperProtocol.h"

#include <iostream>

int main()
{
    return qrv::translate::runHelper(std::cin, std::cout);
}
