// SPDX-License-Identifier: MIT
#pragma once

#include "core/DeveloperLogEntry.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace qrv {

// The in-memory developer log: the last 400 titled entries, oldest first,
// shown and exported by the developer-log window. Nothing of it reaches disk.
//
// Writers check AppSettings::developerModeEnabled before they build their
// lines; the diagnostics-log mirror is the one writer that does not.
//
// Lives on the main thread. log() may be called from any thread: off the main
// thread the entry is stamped at once and appended by a queued call. Every
// change of the entries emits entriesChanged().
//
// Anything that looks like an OpenAI API key or a bearer token in a message,
// also a key a detail line broke over lines, is replaced by "<redacted>"
// before it is stored (KeyRedaction::redactKeys), so a careless detail line
// cannot leak the key into the window, the clipboard or a report.
class DeveloperLogStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeveloperLogStore)

public:
    static constexpr qsizetype kMaxEntries = 400;

    using Now = std::function<QDateTime()>;

    // `now` gives the time of each entry (the local clock unless a test
    // injects its own).
    explicit DeveloperLogStore(Now now = {}, QObject* parent = nullptr);

    // The one store of the process, created on first use on the main thread's side.
    static DeveloperLogStore& shared();

    // Appends an entry whose message is the title followed by the detail
    // lines, joined by "\n". Beyond 400 entries the oldest are dropped in the
    // same change.
    void log(const QString& title, const QStringList& details = {});

    // Every entry, oldest first, as its time "HH:mm:ss.SSS" (local time), "\n"
    // and its message; blocks joined by "\n\n". An empty log gives "".
    QString exportText() const;

    const QList<DeveloperLogEntry>& entries() const { return m_entries; }
    // The viewer clears the log by setting the empty list. Longer lists keep
    // their last 400 entries.
    void setEntries(const QList<DeveloperLogEntry>& entries);

    // Replaces OpenAI API keys ("sk-…", also broken over lines) and bearer
    // tokens with "<redacted>" (KeyRedaction::redactKeys).
    static QString redactSecrets(const QString& text);

signals:
    void entriesChanged();

private:
    void append(const DeveloperLogEntry& entry);

    Now m_now;
    QList<DeveloperLogEntry> m_entries;
};

} // namespace qrv
