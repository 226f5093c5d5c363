// SPDX-License-Identifier: MIT
// The PulseAudio test daemon is real: it answers clients and lists its null sink.
#include "support/TestUtil.h"

#include <gtest/gtest.h>

TEST(TestServicesPulse, TheDaemonListsItsNullSink)
{
    QByteArray out;
    ASSERT_EQ(qrv::test::runProgram(QStringLiteral("pactl"),
                                    {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}, &out),
              0);
    EXPECT_TRUE(out.contains("qrv_null_sink")) << out.constData();
}
