// SPDX-License-Identifier: MIT
#pragma once

// The services the app makes once in main() over the real session, made the
// same way for tests that run the app's own composition: one of each per
// test program, over the X display, sound server and machine the test's
// with-services gave it.

#include "capture/HardwareProfiler.h"
#include "permissions/PermissionsService.h"
#include "threads/Clock.h"

namespace qrv::test {

inline PermissionsService& sessionPermissions()
{
    static SystemClock clock;
    static auto* service = new PermissionsService(PermissionProbes::session(), clock);
    return *service;
}

inline HardwareProfiler& thisMachine()
{
    static auto* profiler = new HardwareProfiler(QStringLiteral("/"));
    return *profiler;
}

} // namespace qrv::test
