// SPDX-License-Identifier: MIT
#pragma once

#include <QSettings>
#include <QString>

namespace qrv {

// A QSettings on the preferences file (INI) whose writes are checked.
//
// Qt writes the file through QSaveFile, which commits a short file when the
// disk fills during the write and reports success. Rather than a second
// codec for Qt's INI format, every write here is checked against what should
// have landed: before Qt writes, the current file gets a hard link beside it
// ("<file>.previous": a link needs no data blocks, so it can be made on a
// full disk); after the write, the file must end with a whole line and hold
// one line per key. A file that came out short is replaced by the previous
// one at once (one rename), the failure is logged and the user told
// (StorageFailures). The preferences file is kept private (0600), and so is
// its folder (0700) when it is the app's own (AppPaths): a file elsewhere
// leaves the mode of the folder it sits in as it was.
//
// The first opening of a path in the process inspects the file: one that
// does not read as INI (binary garbage, lines that are not "key=value") is
// copied aside as "<file>.damaged-<UTC time>" and logged before anything is
// written; a path that is a folder or cannot be read is reported and never
// written (this object then keeps its values in memory only).
//
// sync() (hiding QSettings::sync()), the automatic write Qt schedules after
// a change, and the destructor all go through commit(). Objects on one path
// share their data as QSettings objects do; commits of one process are
// serialised, so objects may live on any thread (one object, one thread).
class SettingsFile final : public QSettings {
public:
    explicit SettingsFile(const QString& path);
    ~SettingsFile() override;

    // Writes pending changes; true when the file on disk now holds them
    // whole. On false the file on disk is the previous one.
    bool commit(const QString& operation = QStringLiteral("settings.save"));
    void sync() { commit(); }

    // The preferences path (also when it is unusable and nothing is written).
    QString path() const { return m_path; }
    bool isWritable() const { return m_writable; }

    // Whether `content` reads as an INI file Qt wrote: every line blank, a
    // [section], a comment or "key=value", no NUL byte.
    static bool looksLikeIni(const QByteArray& content);

protected:
    bool event(QEvent* event) override;

private:
    SettingsFile(const QString& path, bool writable);

    QString m_path;
    bool m_writable = true;
};

} // namespace qrv
