// SPDX-License-Identifier: MIT
// What a hotkey press refused by the per-application rules says: once per
// application and session, with the application's name from its desktop
// entry (else its id) and where to allow the hotkeys, in the interface
// language.
#include "dictation/RefusedHotkeyNotices.h"

#include "core/Localizer.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace qrv;

TEST(RefusedHotkeyNotices, EachApplicationIsToldOncePerSessionByItsName)
{
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/org.example.Notes.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Example Notes\nExec=notes\n");
    entry.close();

    RefusedHotkeyNotices notices;
    const ApplicationWindow notes{1, 10, QStringLiteral("org.example.Notes"), QStringLiteral("todo.txt - Notes")};
    const ApplicationWindow terminal{2, 20, QStringLiteral("xterm"), QStringLiteral("bash")};

    const auto first = notices.noticeFor(notes, InterfaceLanguage::ukrainian);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, localizedString(QStringLiteral("hotkey.refused_in_app"), InterfaceLanguage::ukrainian)
                          .arg(QStringLiteral("Example Notes")));
    EXPECT_TRUE(first->contains(QStringLiteral("«Налаштування\u00a0→ Гарячі\u00a0клавіші»"))) << first->toStdString();
    EXPECT_EQ(notices.noticeFor(notes, InterfaceLanguage::ukrainian), std::nullopt) << "told once per session";
    EXPECT_EQ(notices.noticeFor(notes, InterfaceLanguage::english), std::nullopt);

    // Without a desktop entry the id names the application.
    const auto other = notices.noticeFor(terminal, InterfaceLanguage::english);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(*other, QStringLiteral("Hotkeys are off in xterm. Allow them there in Settings\u00a0→ Hotkeys."));

    // An unknown application cannot be named: nothing is said.
    EXPECT_EQ(notices.noticeFor(std::nullopt, InterfaceLanguage::english), std::nullopt);
    EXPECT_EQ(notices.noticeFor(ApplicationWindow{3, 0, {}, QStringLiteral("window")}, InterfaceLanguage::english),
              std::nullopt);
}
