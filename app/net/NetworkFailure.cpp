// SPDX-License-Identifier: MIT
#include "net/NetworkFailure.h"

namespace qrv {

bool networkFailureLasts(NetworkFailure failure)
{
    switch (failure) {
    case NetworkFailure::certificateNotTrusted:
    case NetworkFailure::proxyNeedsPassword:
    case NetworkFailure::proxyRefused:
    case NetworkFailure::proxyUnusable:
    case NetworkFailure::notHttp:
    case NetworkFailure::tooLarge:
    case NetworkFailure::redirectRefused:
        return true;
    default:
        return false;
    }
}

} // namespace qrv
