// SPDX-License-Identifier: MIT
// The developer log window: its text follows the log, copy puts exactly the
// exported log on the clipboard, clear empties it, and there is one window.
#include "shell/mainview/DeveloperLogView.h"
#include "core/DeveloperLogStore.h"
#include "core/Localizer.h"
#include "support/DictationFakes.h"
#include "support/SplitKeyRows.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qrv;

TEST(DeveloperLogView, ShowsNewEntriesAtOnceAndCopiesExactlyTheExportedLog)
{
    DeveloperLogStore store;
    test::MemoryClipboard clipboard;
    clipboard.external(QStringLiteral("earlier content"));
    DeveloperLogView view(store, InterfaceLanguage::english, clipboard);
    EXPECT_FALSE(view.copyButton()->isEnabled());
    store.log(QStringLiteral("Recognition request"), {QStringLiteral("engine: local"), QStringLiteral("model: base")});
    EXPECT_EQ(view.editor()->toPlainText(), store.exportText());
    EXPECT_TRUE(view.editor()->toPlainText().contains(QStringLiteral("model: base")));
    EXPECT_TRUE(view.copyButton()->isEnabled());
    EXPECT_TRUE(view.editor()->isReadOnly());

    view.copyButton()->click();
    EXPECT_EQ(clipboard.text(), store.exportText());
}

// A key that a writer's detail lines broke over lines, as a terminal or a
// log breaks one, shows and copies as "<redacted>": no four characters of it
// in a row reach the window or the clipboard.
TEST(DeveloperLogView, ShowsAndCopiesNoPieceOfAKeyBrokenOverDetailLines)
{
    DeveloperLogStore store;
    test::MemoryClipboard clipboard;
    DeveloperLogView view(store, InterfaceLanguage::english, clipboard);
    for (const test::SplitKeyRow& row : test::splitKeyRows()) {
        store.setEntries({});
        store.log(QStringLiteral("Recognition request"), row.text.split(QLatin1Char('\n')));
        view.copyButton()->click();
        const QString shown = view.editor()->toPlainText();
        if (!row.text.contains(QLatin1Char('\r'))) { // the editor shows line ends its own way
            EXPECT_TRUE(shown.endsWith(row.redacted)) << row.name;
        }
        EXPECT_EQ(clipboard.text(), store.exportText()) << row.name;
        for (qsizetype i = 0; i + 4 <= row.secret.size(); ++i) {
            EXPECT_FALSE(shown.contains(row.secret.mid(i, 4))) << row.name;
            EXPECT_FALSE(clipboard.text().contains(row.secret.mid(i, 4))) << row.name;
        }
    }
}

TEST(DeveloperLogView, ClearEmptiesTheLogAndLeavesNothingToCopy)
{
    DeveloperLogStore store;
    test::MemoryClipboard clipboard;
    store.log(QStringLiteral("Hotkey"), {QStringLiteral("pressed")});
    DeveloperLogView view(store, InterfaceLanguage::english, clipboard);
    view.findChild<QPushButton*>(QStringLiteral("developerLogClear"))->click();
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_TRUE(view.editor()->toPlainText().isEmpty());
    EXPECT_FALSE(view.copyButton()->isEnabled());
    EXPECT_EQ(clipboard.writes, 0);
}

TEST(DeveloperLogPanel, OneWindowKeepsItsLanguageUntilItIsClosed)
{
    test::MemoryClipboard clipboard;
    QWidget* first = showDeveloperLogPanel(InterfaceLanguage::russian, clipboard);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), QSize(760, 520));
    EXPECT_EQ(first->windowTitle(), localizedString(QStringLiteral("developer_logs"), InterfaceLanguage::russian));
    QWidget* again = showDeveloperLogPanel(InterfaceLanguage::english, clipboard);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->windowTitle(), localizedString(QStringLiteral("developer_logs"), InterfaceLanguage::russian));

    first->close();
    QWidget* fresh = showDeveloperLogPanel(InterfaceLanguage::english, clipboard);
    EXPECT_EQ(developerLogPanel(), fresh);
    EXPECT_TRUE(fresh->isVisible());
    EXPECT_EQ(fresh->windowTitle(), localizedString(QStringLiteral("developer_logs"), InterfaceLanguage::english));
    EXPECT_EQ(fresh->windowFlags() & Qt::WindowStaysOnTopHint, Qt::WindowFlags());
    delete fresh;
}
