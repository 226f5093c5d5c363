// SPDX-License-Identifier: MIT
#pragma once

#include "capture/NetworkTransportError.h"
#include "core/TranscriptionError.h"
#include "support/TestUtil.h"

#include <QFuture>
#include <QString>

#include <gtest/gtest.h>

#include <variant>

namespace qrv::test {

// What a finished transcription future held.
using TranscriptionOutcome = std::variant<QString, TranscriptionError, NetworkTransportError>;

inline TranscriptionOutcome outcomeOf(QFuture<QString> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    try {
        return future.result();
    } catch (const TranscriptionError& error) {
        return error;
    } catch (const NetworkTransportError& error) {
        return error;
    }
}

inline QString describe(const TranscriptionOutcome& outcome)
{
    if (const auto* text = std::get_if<QString>(&outcome))
        return QStringLiteral("text \"%1\"").arg(*text);
    if (const auto* error = std::get_if<TranscriptionError>(&outcome))
        return QStringLiteral("TranscriptionError \"%1\"").arg(error->localizedDescription());
    return QStringLiteral("transport error \"%1\"").arg(std::get<NetworkTransportError>(outcome).message);
}

} // namespace qrv::test
