// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "dictation/QuickInsertPanel.h"
#include "projects/ProjectSearchIndex.h"
#include "projects/QuickInsertPanelPlacement.h"
#include "projects/ui/QuickInsertMarks.h"
#include "projects/ui/QuickInsertPanelHeader.h"
#include "projects/ui/QuickInsertScrollHints.h"

#include <QTimer>
#include <QUuid>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace qrv {

class AnimatedFlag;
class DesktopFileManager;
class ProjectProfileStore;
class ProjectQuickInsertSearchState;
class LazyRowColumn;
class QuickInsertExpansionState;
class QuickInsertSearchField;
class QuickInsertSearchResultRow;

// The content of the quick-insert panel: a header (drag handle, project
// menu, search field, tree/favourites switch) over the file list of the
// active project (its folder tree or its favourites) or, while the typed
// search shows, its ranked results. A pick hands the file to `onSelect` and
// marks it as inserted for one second. Dragging the panel's empty background
// (anything that is not a control or a row) moves the panel, as its handle
// does.
//
// Moving the search's selection eases the old and the new row's look and
// scrolls the new row to the middle of the list over 0.12 s (ease-in-out);
// the hints that more results lie above or below fade in and out over the
// same time. New search text shows its first result at the top at once.
//
// The lists build a row's widgets only while the row is in view, so a
// folder of thousands of files costs what the rows on screen cost.
//
// The header row is a QuickInsertPanelHeader, the more-above and more-below
// marks a QuickInsertScrollHints; the view keeps the list and the picks.
//
// The view never takes the keyboard focus; typed keys reach the search state
// from the global key route. Main thread only.
class QuickInsertPanelView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickInsertPanelView)
public:
    static constexpr std::chrono::milliseconds kFeedbackDuration{1000};
    static constexpr int kScrollMilliseconds = 120;
    static constexpr int kHintFadeMilliseconds = 120;
    static constexpr QEasingCurve::Type kEasing = QEasingCurve::InOutQuad;
    using DisplayMode = QuickInsertPanelPlacement::DisplayMode;

    struct Parts {
        ProjectProfileStore& store;
        ProjectQuickInsertSearchState& search;
        QuickInsertExpansionState& expansion;
        DesktopFileManager& fileManager;
    };

    QuickInsertPanelView(Parts parts, InterfaceLanguage language, QuickInsertPanel::SelectionHandler onSelect,
                         QWidget* parent = nullptr);

    DisplayMode displayMode() const { return m_displayMode; }
    void setDisplayMode(DisplayMode mode);
    // The current results for the search text, best first.
    QStringList searchResults() const;
    // Return or keypad Enter: inserts the selected result's path.
    void selectCurrentResult();
    // A click on a result: insert its path, mark it, close the search.
    void selectSearchResult(const QString& relativePath);
    // Inserts `relativePath` (its path or its name) and marks it. A file
    // whose name is not valid UTF-8 is not inserted: the panel says why.
    void pick(const QString& relativePath, bool insertFullPath);
    // Why the last pick inserted nothing; empty after one that inserted.
    QString pickProblem() const { return m_pickProblem.value_or(QString()); }
    const std::optional<QuickInsertFeedback>& insertFeedback() const { return m_marks->current(); }
    // Removes the mark when it still names this pick (the one-second timer).
    void clearFeedbackIfStill(const QuickInsertFeedback& feedback);

    // Row actions.
    void showInFileManager(const QString& relativePath, bool isDirectory);
    void revealFavorite(const QString& relativePath);
    void removeFavorite(const QString& relativePath);
    void exclude(const QString& relativePath);

    // For tests and screenshots.
    QToolButton* projectMenuButton() const { return m_header->projectMenuButton(); }
    QuickInsertSearchField* searchField() const { return m_header->searchField(); }
    QToolButton* treeModeButton() const { return m_header->treeModeButton(); }
    QToolButton* favoritesModeButton() const { return m_header->favoritesModeButton(); }
    // The message shown instead of a list; empty while a list shows.
    QString emptyMessage() const;
    // The rows built now (those in view), in list order.
    QList<QWidget*> listRows() const;
    bool showsScrollUpHint() const;
    bool showsScrollDownHint() const;
    // The hints as drawn now: 0 (gone) to 1.
    qreal scrollUpHintOpacity() const;
    qreal scrollDownHintOpacity() const;
    // For tests: the animations, to check and to drive with setCurrentTime.
    QuickInsertMarks& marks() { return *m_marks; }
    QVariantAnimation& scrollMotion() { return m_scrollMotion; }
    AnimatedFlag& scrollUpHintLook() { return m_hints->upLook(); }
    AnimatedFlag& scrollDownHintLook() { return m_hints->downLook(); }
    QScrollArea* listArea() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A press that no control or row took: the panel's empty background.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refreshHeader();
    void refreshContent();
    void refreshFileList();
    void refreshSearch();
    void onSearchChanged();
    // Moves the search's selection without building the rows again.
    void moveSelection(int index);
    // Scrolls so that the result's row is in the middle of the list.
    void scrollToResult(int index);
    void placeHints();
    enum class RowKind { Folder, TreeFile, Favorite, SearchResult };
    // The height of every row of the kind, measured once on a row built for it.
    int rowHeight(RowKind kind);
    // The list's rows: their heights, and how each is built when it comes into view.
    void setRows(std::vector<int> heights, std::function<QWidget*(int index, QWidget* parent)> build);
    QWidget* makeTreeRow(const ProjectFileNode& node, int depth, QWidget* parent);
    QWidget* makeFavoriteRow(const QString& relativePath, QWidget* parent);
    void showMessage(const QString& text);
    void rebuildSearchIndex();
    bool hasUndecodableName(const QString& relativePath) const;
    void onActiveProjectChanged();
    std::optional<QUuid> activeProjectId() const;
    QString text(const char* key) const;

    Parts m_parts;
    InterfaceLanguage m_language;
    QuickInsertPanel::SelectionHandler m_onSelect;
    DisplayMode m_displayMode;
    QuickInsertMarks* m_marks;
    std::optional<QString> m_pickProblem;
    std::optional<QUuid> m_shownProject;
    ProjectSearchIndex m_searchIndex;
    quint64 m_indexedGeneration = 0;
    QStringList m_indexedExclusions;
    std::optional<QUuid> m_indexedProject;
    QString m_lastSearchText;
    QStringList m_results; // the results the search area shows
    bool m_refreshing = false;

    QuickInsertPanelHeader* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QLabel* m_message = nullptr;
    LazyRowColumn* m_rows = nullptr; // null while a message shows instead
    std::array<int, 4> m_rowHeights{};
    QuickInsertScrollHints* m_hints = nullptr;
    int m_selectedResult = -1; // the search result kept in view
    QVariantAnimation m_scrollMotion;
    bool m_reconfiguringScroll = false;
};

} // namespace qrv
