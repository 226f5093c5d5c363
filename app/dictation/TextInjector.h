// SPDX-License-Identifier: MIT
#pragma once

#include "core/MarkdownFormattingMode.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace qrv {

class Clipboard;
class Clock;
class PasteInjector;

// What happened to a text handed to the injector.
enum class PasteOutcome {
    Pasted,        // the paste shortcut was sent; the user's clipboard is back afterwards
    CopiedInstead, // no synthetic input here: the text was left on the clipboard
    Failed,        // the clipboard would not take the text; nothing was pasted or copied
    NothingToDo,   // empty text
};

// Pastes a text into the focused window through the clipboard: it keeps a
// copy of everything the clipboard offers (every format of its current
// owner, read without holding up the app and within `kSnapshotBudget`; a
// slow owner's text formats first), puts the text there as the rich-paste
// writer says, sends the paste shortcut, and after `kRestoreDelay` reports the paste done and puts the
// user's content back, but only while the clipboard still holds our text:
// something the user copied in the meantime is left alone.
//
// X11 serves the clipboard lazily: the target fetches the text from us when
// it handles the shortcut, which a busy application may do later than
// `kRestoreDelay`. Where the clipboard counts those fetches, the user's
// content comes back only once the text was fetched by the application the
// shortcut went to (the window with the focus then; any application when
// the display does not say which), or `kFetchDeadline` after the shortcut
// when it never asks (the focus was not on a text field). A clipboard
// manager's fetches do not count: it reads every new content at once. The paste is reported done at `kRestoreDelay` all the same.
// A restore still waiting is made at once when the next text is inserted or
// the injector is destroyed, so the user's content is never lost.
class TextInjector final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextInjector)
public:
    static constexpr std::chrono::milliseconds kRestoreDelay{500};
    static constexpr std::chrono::milliseconds kFetchDeadline{5000};
    // How often a restore waiting for the fetch looks again.
    static constexpr std::chrono::milliseconds kFetchCheckInterval{50};
    // How long the owner of the user's content may take to give a copy of
    // it before the paste goes on without the formats it has not given.
    static constexpr std::chrono::milliseconds kSnapshotBudget{1000};

    TextInjector(Clipboard& clipboard, PasteInjector& injector, Clock& clock, QObject* parent = nullptr);
    ~TextInjector() override;

    void insert(const QString& text, MarkdownFormattingMode mode, std::function<void(PasteOutcome)> done);

    // A deep copy of every format the data offers.
    static QMimeData* snapshot(const QMimeData* data);

    // Whether synthetic input can be sent on this display.
    bool canPaste() const;

    // Whether the user's content is still waiting to be put back.
    bool restorePending() const { return m_pending.has_value(); }

signals:
    // The clipboard was not restored because it no longer held our text.
    void restoreSkipped();

private:
    struct PendingRestore {
        std::shared_ptr<QMimeData> saved;
        const QMimeData* ours = nullptr;
        std::optional<quint64> pastedInto; // the window that had the focus at the shortcut
        std::optional<int> fetchesBeforePaste;
        QDateTime deadline; // kFetchDeadline after the shortcut
    };

    void paste(const QString& text, MarkdownFormattingMode mode, std::shared_ptr<QMimeData> saved,
               const std::function<void(PasteOutcome)>& done);
    bool ourTextFetched() const;
    void checkAgainLater();
    void restoreNow();

    Clipboard& m_clipboard;
    PasteInjector& m_injector;
    Clock& m_clock;
    std::optional<PendingRestore> m_pending;
    // Tells the timers of a finished paste from those of the current one.
    quint64 m_generation = 0;
};

} // namespace qrv
