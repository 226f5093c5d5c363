// SPDX-License-Identifier: MIT
// One launch as the app makes it, for the single-instance tests: waits for a
// line on its standard input (so many launches can be let go at once), then
// prints "handed-over" and ends when another instance runs, else "primary",
// then a line "reopen" for every later launch that reached it, until it is
// killed.
#include "shell/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    char go[8] = {};
    if (std::fgets(go, sizeof go, stdin) == nullptr)
        return 3;
    qrv::SingleInstance instance(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    if (instance.handOverToRunningInstance()) {
        std::puts("handed-over");
        return 0;
    }
    if (!instance.listen()) {
        std::puts("listen-failed");
        return 2;
    }
    std::puts("primary");
    std::fflush(stdout);
    QObject::connect(&instance, &qrv::SingleInstance::reopenRequested, [] {
        std::puts("reopen");
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}
