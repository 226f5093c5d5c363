// SPDX-License-Identifier: MIT
// Running applications on a real X server with a window manager: X clients
// of known WM_CLASS, window type and state, and a desktop entry that names
// one of them.
#include "platform/x11/X11RunningApplications.h"
#include "platform/x11/X11ActiveWindowTracker.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

using namespace qrv;

namespace {

// One X client, running until the test ends.
std::unique_ptr<QProcess> startWindow(const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->start(test::binaryDir() + QStringLiteral("/tests/platform/qrv-test-window"), arguments);
    EXPECT_TRUE(process->waitForStarted());
    const bool answered = test::waitUntil(
        [&] { return process->canReadLine() || process->state() != QProcess::Running; });
    EXPECT_TRUE(answered) << arguments.join(' ').toStdString();
    if (!answered) {
        QByteArray out;
        test::runProgram("xprop", {"-root", "_NET_CLIENT_LIST"}, &out);
        ADD_FAILURE() << out.toStdString();
        test::runProgram("xwininfo", {"-root", "-tree"}, &out);
        ADD_FAILURE() << out.toStdString();
    }
    EXPECT_EQ(process->readLine().trimmed(), QByteArray("mapped"));
    return process;
}

const RunningApplication* find(const QList<RunningApplication>& list, const QString& appId)
{
    for (const RunningApplication& application : list)
        if (application.appId == appId)
            return &application;
    return nullptr;
}

TEST(X11RunningApplications, ListsNormalTaskbarWindowsAsRegularApplications)
{
    // A desktop entry that claims one of the windows by its WM_CLASS.
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                 + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/org.example.Editor.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Example Editor\nExec=editor\nStartupWMClass=ExampleEditor\n");
    entry.close();

    std::vector<std::unique_ptr<QProcess>> clients;
    clients.push_back(startWindow({"ExampleEditor", "editor", "normal"}));
    clients.push_back(startWindow({"PlainTool", "plaintool", "untyped"}));
    clients.push_back(startWindow({"HiddenHelper", "helper", "normal", "skip-taskbar"}));
    clients.push_back(startWindow({"SomeDialog", "dialog", "dialog"}));

    X11ActiveWindowTracker tracker;
    X11RunningApplications running([&](quint64 window) { return tracker.applicationId(window); });
    const QList<RunningApplication> list = running.list();

    const RunningApplication* editor = find(list, QStringLiteral("org.example.Editor"));
    ASSERT_NE(editor, nullptr) << "the desktop entry's id stands for the window";
    EXPECT_EQ(editor->displayName, QStringLiteral("Example Editor"));
    EXPECT_TRUE(editor->isRegular);

    const RunningApplication* plain = find(list, QStringLiteral("PlainTool"));
    ASSERT_NE(plain, nullptr) << "without a desktop entry the WM_CLASS class is the id";
    EXPECT_EQ(plain->displayName, QStringLiteral("PlainTool"));
    EXPECT_TRUE(plain->isRegular) << "a window without a type is a normal window";

    const RunningApplication* hidden = find(list, QStringLiteral("HiddenHelper"));
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->isRegular) << "skip-taskbar";

    const RunningApplication* dialog = find(list, QStringLiteral("SomeDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isRegular);

    // The list follows the windows: a client that quits is gone.
    clients[1]->kill();
    clients[1]->waitForFinished();
    EXPECT_TRUE(test::waitUntil([&] { return find(running.list(), QStringLiteral("PlainTool")) == nullptr; }));
}

} // namespace
