// SPDX-License-Identifier: MIT
#pragma once

namespace qrv {

// Why a request ended without a whole answer; none when it has one.
enum class NetworkFailure {
    none,
    certificateNotTrusted, // the server's certificate or name could not be verified
    tlsFailed,             // the secure connection could not be set up otherwise
    proxyNeedsPassword,    // a proxy answered 407
    proxyRefused,          // a proxy refused to carry the request
    notHttp,               // what came is not an HTTP answer (or not a sound one)
    closedEarly,           // the connection ended inside the answer
    closedWithoutAnswer,   // the connection ended before any answer
    timedOut,              // the stall limit or the deadline passed
    cannotConnect,         // no connection to the server
    proxyUnreachable,      // no connection to the proxy, or its name is unknown
    proxyUnusable,         // the proxy setting names no proxy libcurl can use
    cannotResolve,         // the server's name is unknown
    tooLarge,              // the body passed its cap
    redirectRefused,       // too many redirects, or one to an address not allowed
    requestUnsendable,     // the request's own body failed, or its address is not http(s)
    other,
};

// Whether `failure` stays until the user or a network administrator acts (a
// certificate not trusted, a proxy that asks for a password or refuses, a
// proxy setting that cannot be used, an answer that is not the server's): asking again on its own brings the same
// failure, and its sentence says what to do instead of "try again".
bool networkFailureLasts(NetworkFailure failure);

} // namespace qrv
