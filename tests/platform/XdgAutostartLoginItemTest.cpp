// SPDX-License-Identifier: MIT
// The launch-at-login entry as a real XDG autostart file in the test's home.
#include "platform/XdgAutostartLoginItem.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

TEST(XdgAutostartLoginItem, RegisteringWritesAnEntryThatRunsTheApp)
{
    XdgAutostartLoginItem item(QStringLiteral("org.example.Test"), QStringLiteral("Test App"),
                               QStringLiteral("/opt/My Apps/100% \"q\"/app"));
    EXPECT_EQ(item.entryPath(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                    + QStringLiteral("/autostart/org.example.Test.desktop"));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(item.registerItem(), std::nullopt);
    EXPECT_TRUE(item.isEnabled());
    const QByteArray entry = readAll(item.entryPath());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("Name=Test App\n"));
    // Quoted, with '"' escaped for the Exec rules and '%' doubled; the
    // backslash itself is escaped once more by the string rules.
    EXPECT_TRUE(entry.contains("Exec=\"/opt/My Apps/100%% \\\\\"q\\\\\"/app\"\n")) << entry.toStdString();

    EXPECT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    EXPECT_EQ(item.unregisterItem(), std::nullopt) << "removing a missing entry is no failure";
}

TEST(XdgAutostartLoginItem, AnEntrySwitchedOffByTheDesktopCountsAsDisabled)
{
    XdgAutostartLoginItem item(QStringLiteral("org.example.Off"), QStringLiteral("Off"), QStringLiteral("/bin/true"));
    const std::vector<std::pair<QByteArray, bool>> rows = {
        {"[Desktop Entry]\nType=Application\nExec=/bin/true\n", true},
        {"[Desktop Entry]\nType=Application\nHidden=true\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
        {"[Desktop Action x]\nHidden=true\n[Desktop Entry]\nExec=/bin/true\n", true},
    };
    for (const auto& [content, enabled] : rows) {
        SCOPED_TRACE(content.toStdString());
        writeAll(item.entryPath(), content);
        EXPECT_EQ(item.isEnabled(), enabled);
    }
}

TEST(XdgAutostartLoginItem, AFolderThatCannotBeMadeIsAFailure)
{
    XdgAutostartLoginItem item(QStringLiteral("org.example.Blocked"), QStringLiteral("Blocked"),
                               QStringLiteral("/bin/true"));
    const QString folder = QFileInfo(item.entryPath()).absolutePath();
    QDir(folder).removeRecursively();
    writeAll(folder, "not a folder");
    EXPECT_NE(item.registerItem(), std::nullopt);
    EXPECT_FALSE(item.isEnabled());
    QFile::remove(folder);
}

} // namespace
