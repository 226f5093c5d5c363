// SPDX-License-Identifier: MIT
#pragma once

// A test program's second role: code that a test runs in a process of its
// own (a first launch that queues something and exits), reached through
// QRV_TEST_CHILD. Such an entry is no test: GoogleTest never lists it, so
// ctest never runs, counts or skips it.
//
//     QRV_TEST_CHILD_ENTRY(queueAReport) { ...; return 0; }      // in a test source
//     EXPECT_EQ(test::runChildEntry("queueAReport", {...}), 0);  // in its test
//
// The entry runs with the application object made and returns the process's
// exit status; it says on standard error why it failed.

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <map>
#include <string>

namespace qrv::test {

inline constexpr char kChildEntryVariable[] = "QRV_TEST_CHILD";

using ChildEntryMain = int (*)();

inline std::map<std::string, ChildEntryMain>& childEntries()
{
    static std::map<std::string, ChildEntryMain> entries;
    return entries;
}

struct ChildEntryRegistration {
    ChildEntryRegistration(const char* name, ChildEntryMain main) { childEntries().emplace(name, main); }
};

// Runs this program again as the entry `name`, with `environment` added to
// this process's own, and returns its exit status (-1 when it did not start
// or did not exit normally). Its output goes to this test's output.
inline int runChildEntry(const char* name, const QList<QPair<QString, QString>>& environment = {})
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QString::fromLatin1(kChildEntryVariable), QString::fromLatin1(name));
    for (const auto& [variable, value] : environment)
        variables.insert(variable, value);
    QProcess child;
    child.setProcessEnvironment(variables);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted(10000) || !child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

} // namespace qrv::test

#define QRV_TEST_CHILD_ENTRY(name)                                                                                     \
    static int name##ChildEntry();                                                                                     \
    static const ::qrv::test::ChildEntryRegistration name##ChildEntryRegistration(#name, &name##ChildEntry);           \
    static int name##ChildEntry()
