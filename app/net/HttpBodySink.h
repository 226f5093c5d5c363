// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace qrv {

// Where an answer's body goes as it comes, in place of a reader that takes it
// from the exchange (HttpExchange::setBodySink): a download's file.
//
// write() runs inside libcurl's call into the exchange, on the exchange's
// thread: it must not touch the exchange (abort it, delete it, read from
// it) nor emit anything that could. It says no by returning false and keeps
// why for when the exchange has finished.
class HttpBodySink {
public:
    virtual ~HttpBodySink() = default;
    // Takes all `size` bytes (more than zero), or none and returns false.
    virtual bool write(const char* data, qint64 size) = 0;

protected:
    HttpBodySink() = default;
    HttpBodySink(const HttpBodySink&) = default;
    HttpBodySink& operator=(const HttpBodySink&) = default;
};

} // namespace qrv
