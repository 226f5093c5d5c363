// SPDX-License-Identifier: MIT
#pragma once

// A test program runs under tests/support/with-services, which gives it a
// temporary home and folder of its own (QRV_TEST_TMP). Started without it, a
// program would write its files beside the root ("/prefs-….conf") and into
// the user's own home, so it stops before any test runs.

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace qrv::test {

inline constexpr char kTestTempVariable[] = "QRV_TEST_TMP";

// Whether the program runs under with-services: QRV_TEST_TMP names a folder.
inline bool runsUnderHarness()
{
    const char* folder = std::getenv(kTestTempVariable);
    struct stat st {};
    return folder != nullptr && *folder == '/' && ::stat(folder, &st) == 0 && S_ISDIR(st.st_mode);
}

// Ends the program at once with status 2, saying how to run it, unless it
// runs under with-services.
inline void stopUnlessUnderHarness(const char* program)
{
    if (runsUnderHarness())
        return;
    std::fprintf(stderr,
                 "%s: QRV_TEST_TMP names no folder: a test program runs only under its harness, which gives it a "
                 "temporary home, folders and services of its own. Run it through ctest:\n"
                 "  ctest --test-dir build -R '^<folder>\\.<Source>$'\n"
                 "or by hand under tests/support/with-services, with the services its test entry names:\n"
                 "  QRV_TEST_SOURCE=<Source>.cpp tests/support/with-services [--x11] [--pulse] [--keyring] -- %s\n",
                 program, program);
    std::fflush(stderr);
    std::_Exit(2);
}

} // namespace qrv::test
