// SPDX-License-Identifier: MIT
#pragma once

#include "net/HttpExchange.h"
#include "support/TestUtil.h"

#include <QObject>

#include <gtest/gtest.h>

#include <chrono>

namespace qrv::test {

// How an exchange ended, as its reader saw it.
struct ExchangeEnding {
    int status = 0;
    QByteArray body;
    QString errorString;
    QByteArray contentType;
    NetworkFailure failure = NetworkFailure::none;
    QByteArray retryAfter;
};

// Starts `exchange` and runs it to its end, reading every body byte as it
// comes. A stall limit far past any verdict ends an answer that never comes.
inline ExchangeEnding runToEnd(HttpExchange& exchange)
{
    using namespace std::chrono_literals;
    exchange.setStallLimit(20s);
    ExchangeEnding ending;
    bool ended = false;
    QObject::connect(&exchange, &HttpExchange::readyRead, [&] { ending.body += exchange.read(1 << 20); });
    QObject::connect(&exchange, &HttpExchange::finished, [&] {
        ending.body += exchange.read(1 << 20);
        ended = true;
    });
    exchange.start();
    EXPECT_TRUE(waitUntil([&] { return ended; }, 30s));
    ending.status = exchange.status();
    ending.errorString = exchange.errorString();
    ending.contentType = exchange.header("content-type");
    ending.failure = exchange.failure();
    ending.retryAfter = exchange.header("Retry-After");
    return ending;
}

} // namespace qrv::test
