// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

namespace qrv {

// The raw facts about the machine that the machine profile is made from, read
// from the kernel's files below a root folder. The root is "/" for the running
// machine; tests pass a folder laid out the same way to present other machines.
//
// Files read below the root:
//   proc/cpuinfo                     processor model, flags, physical/core ids
//   proc/meminfo                     MemTotal
//   proc/sys/kernel/arch             machine architecture (as uname reports it)
//   proc/sys/kernel/osrelease        kernel release
//   sys/devices/system/cpu/online    online processors ("0-3,5")
//   etc/os-release (or usr/lib/os-release)   VERSION_ID
// For the running machine, what a file does not give is taken from uname and
// sysconf instead. Nothing here fails: missing facts stay empty or 0.
struct MachineFacts {
    QString cpuInfo;
    QString osRelease;
    QString kernelRelease;
    QString machine;        // "x86_64", "aarch64", ...
    qint64 memoryBytes = 0; // physical memory
    qint64 onlineCpuCount = 0;

    static MachineFacts read(const QString& root = QStringLiteral("/"));
};

} // namespace qrv
