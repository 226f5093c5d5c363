// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace qrv::test {

// Runs the event loop until `done` returns true or `limit` passes; returns
// whether `done` became true. This waits for an outcome, it times nothing:
// the limit only keeps a broken test from hanging, and is generous enough
// for a busy two-core machine.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));

// How long QTest may wait for a window to be shown or activated (its own
// default of five seconds is not enough on a busy machine). It only bounds
// the wait.
inline constexpr int kWindowWaitMs = 60000;

// The temporary folder with-services made for this test (QRV_TEST_TMP).
// Without one the program stops at once, saying how to run it (Harness.h).
QString testTempDir();

// The repository's root (QRV_SOURCE_DIR) and the build tree (QRV_BINARY_DIR).
QString sourceDir();
QString binaryDir();

// Runs a program to completion and returns its exit code (-1 when it could not
// start); standard output goes to `out` when given.
int runProgram(const QString& program, const QStringList& args, QByteArray* out = nullptr,
               const QByteArray& stdinData = {});

} // namespace qrv::test
