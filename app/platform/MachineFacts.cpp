// SPDX-License-Identifier: MIT
#include "platform/MachineFacts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/utsname.h>
#include <unistd.h>

namespace qrv {

namespace {

QString readText(const QDir& root, const QString& relative)
{
    QFile file(root.filePath(relative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// "MemTotal:  16318412 kB" → bytes.
qint64 memTotalBytes(const QString& memInfo)
{
    static const QRegularExpression re(QStringLiteral("^MemTotal:\\s*(\\d+)\\s*kB"),
                                       QRegularExpression::MultilineOption);
    const auto match = re.match(memInfo);
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : 0;
}

// A kernel CPU list such as "0-3,5,7-8" → 7.
qint64 countCpuList(const QString& list)
{
    qint64 count = 0;
    for (const QString& part : list.trimmed().split(u',', Qt::SkipEmptyParts)) {
        const auto bounds = part.split(u'-');
        bool okFirst = false;
        bool okLast = false;
        const qint64 first = bounds.value(0).toLongLong(&okFirst);
        const qint64 last = bounds.size() > 1 ? bounds.value(1).toLongLong(&okLast) : first;
        if (!okFirst || (bounds.size() > 1 && !okLast) || last < first)
            return 0;
        count += last - first + 1;
    }
    return count;
}

qint64 countProcessorEntries(const QString& cpuInfo)
{
    static const QRegularExpression re(QStringLiteral("^processor\\s*:"), QRegularExpression::MultilineOption);
    qint64 count = 0;
    for (auto it = re.globalMatch(cpuInfo); it.hasNext(); it.next())
        ++count;
    return count;
}

} // namespace

MachineFacts MachineFacts::read(const QString& root)
{
    const QDir dir(root);
    const bool live = QDir(root).canonicalPath() == QStringLiteral("/");

    MachineFacts facts;
    facts.cpuInfo = readText(dir, QStringLiteral("proc/cpuinfo"));
    facts.osRelease = readText(dir, QStringLiteral("etc/os-release"));
    if (facts.osRelease.isEmpty())
        facts.osRelease = readText(dir, QStringLiteral("usr/lib/os-release"));
    facts.kernelRelease = readText(dir, QStringLiteral("proc/sys/kernel/osrelease")).trimmed();
    facts.machine = readText(dir, QStringLiteral("proc/sys/kernel/arch")).trimmed();
    facts.memoryBytes = memTotalBytes(readText(dir, QStringLiteral("proc/meminfo")));
    facts.onlineCpuCount = countCpuList(readText(dir, QStringLiteral("sys/devices/system/cpu/online")));
    if (facts.onlineCpuCount == 0)
        facts.onlineCpuCount = countProcessorEntries(facts.cpuInfo);

    if (live) {
        utsname names{};
        if (::uname(&names) == 0) {
            if (facts.machine.isEmpty())
                facts.machine = QString::fromUtf8(names.machine);
            if (facts.kernelRelease.isEmpty())
                facts.kernelRelease = QString::fromUtf8(names.release);
        }
        if (facts.memoryBytes == 0) {
            const long pages = ::sysconf(_SC_PHYS_PAGES);
            const long pageSize = ::sysconf(_SC_PAGE_SIZE);
            if (pages > 0 && pageSize > 0)
                facts.memoryBytes = qint64(pages) * qint64(pageSize);
        }
        if (facts.onlineCpuCount == 0) {
            const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
            facts.onlineCpuCount = online > 0 ? online : 0;
        }
    }
    return facts;
}

} // namespace qrv
