// SPDX-License-Identifier: MIT
#pragma once

#include "platform/KeyEventSource.h"

#include <QObject>
#include <QString>

namespace qrv {

// The typed search of the quick-insert panel. The panel never has the
// keyboard focus: key presses reach this state through the global key route
// while the panel shows during a recording, and every press it consumes is
// swallowed (the focused application never sees it).
//
// Keys (stored key codes): typing opens the search and appends the typed
// text; Return and keypad Enter ask the panel to insert the selected result;
// Delete (Backspace) removes the last user-perceived character, or hides an
// empty search; Up and Down move the selection within the last reported
// result count. Typing with Control, Alt or Super held is not consumed; a
// hidden search consumes nothing but typing. Escape first empties the text,
// then hides the search, then is not consumed.
//
// Main thread only.
class ProjectQuickInsertSearchState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectQuickInsertSearchState)
public:
    static constexpr qint64 kReturnKey = 36;
    static constexpr qint64 kKeypadEnterKey = 76;
    static constexpr qint64 kDeleteKey = 51;
    static constexpr qint64 kDownKey = 125;
    static constexpr qint64 kUpKey = 126;
    static constexpr quint64 kTypingBlockingFlags = 0x1C0000; // Control, Alt, Super

    explicit ProjectQuickInsertSearchState(QObject* parent = nullptr);

    bool isVisible() const { return m_isVisible; }
    const QString& text() const { return m_text; }
    int selectedIndex() const { return m_selectedIndex; }
    int resultCount() const { return m_resultCount; }

    // One key press; true when consumed (to be swallowed).
    bool handleKeyDown(const KeyEvent& event);
    // Escape; true when consumed.
    bool handleEscape();
    // The panel reports how many results it shows; the selection is clamped.
    void updateResultCount(int count);
    // A click on the search field: visible, selection 0, text kept.
    void openSearch();
    // Hidden, "", 0, 0 (a closed panel, a picked result, another project).
    void reset();

    // Whether `text` can be typed into the search: no control or format
    // characters, and something besides line breaks.
    static bool isTypable(const QString& text);
    // `text` without its last user-perceived character.
    static QString removingLastCharacter(const QString& text);

signals:
    // Any of the four fields changed.
    void changed();
    // Return or keypad Enter on a visible search: insert the selected result.
    void selectCurrentRequested();

private:
    void setState(bool visible, const QString& text, int selectedIndex);

    bool m_isVisible = false;
    QString m_text;
    int m_selectedIndex = 0;
    int m_resultCount = 0;
};

} // namespace qrv
