// SPDX-License-Identifier: MIT
#include "core/SettingsFile.h"

#include "core/AppPaths.h"
#include "core/DiagnosticLog.h"
#include "core/StorageFailures.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace qrv {

namespace {

const QString kSettingsLogCategory = QStringLiteral("settings");

QMutex& commitMutex()
{
    static QMutex mutex;
    return mutex;
}

// Where an unusable preferences path is "opened" instead: a folder that
// cannot exist, so Qt's writes fail and the values live in memory only
// (shared, as usual, by every object of the process).
const QString kNowhere = QStringLiteral("/proc/self/quorvellantis-unusable-preferences/Quorvellantis.conf");

QString timeStamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

void makePrivate(const QString& path, mode_t mode)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 07777) != mode)
        ::chmod(name.constData(), mode);
}

// Whether `folder` is the one AppPaths names for the preferences file.
bool isAppPreferencesFolder(const QString& folder)
{
    const QString own = QFileInfo(AppPaths::settingsFilePath()).absolutePath();
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) == QDir::cleanPath(own);
}

// A copy of `path` beside it, named with the time; a hard link when the
// folder allows it (no data is copied), else a copy.
std::optional<QString> keepAside(const QString& path)
{
    const QString base = path + QStringLiteral(".damaged-") + timeStamp();
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QStringLiteral("-%1").arg(n);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0)
        return target;
    if (QFile::copy(path, target))
        return target;
    return std::nullopt;
}

// The first look at a preferences path in this process: whether it may be
// written. Damaged content is kept aside here, before anything writes.
bool inspectOnce(const QString& path)
{
    static QMutex mutex;
    static QHash<QString, bool> inspected;
    QMutexLocker lock(&mutex);
    if (const auto it = inspected.constFind(path); it != inspected.constEnd())
        return *it;

    bool writable = true;
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    // Only the app's own preferences folder is narrowed: a preferences file
    // elsewhere (given by a test, or by hand) sits in a folder that is not
    // the app's, a temporary folder or even "/", whose mode others rely on.
    if (isAppPreferencesFolder(info.absolutePath()))
        makePrivate(info.absolutePath(), 0700);
    if (info.exists() || info.isSymLink()) {
        QFile file(path);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
            writable = false;
            const ErrorInfo error = info.isDir() ? ErrorInfo::fromErrno(EISDIR) : ErrorInfo::fromFile(file);
            StorageFailures::report(StorageFailures::Kind::preferencesUnusable, kSettingsLogCategory,
                                    QStringLiteral("settings.file.open"), path, error);
        } else {
            const QByteArray content = file.readAll();
            if (!SettingsFile::looksLikeIni(content)) {
                const std::optional<QString> kept = keepAside(path);
                DiagnosticLog::recordError(
                    kSettingsLogCategory, QStringLiteral("settings.file.damaged"), path,
                    ErrorInfo{QStringLiteral("qrv.settings"), 1,
                              QStringLiteral("The preferences file does not read as settings; it was kept aside.")},
                    {{QStringLiteral("byteCount"), QString::number(content.size())},
                     {QStringLiteral("keptAs"),
                      kept ? DiagnosticLog::abbreviatingHome(*kept) : QStringLiteral("(could not be kept)")}});
            }
            makePrivate(path, 0600);
        }
    }
    inspected.insert(path, writable);
    return writable;
}

// Lines holding a key in an INI file as Qt writes it.
qsizetype keyLineCount(const QByteArray& content)
{
    qsizetype count = 0;
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        if (end > start && content.at(start) != '[' && content.at(start) != '\r')
            ++count;
        start = end + 1;
    }
    return count;
}

} // namespace

SettingsFile::SettingsFile(const QString& path) : SettingsFile(path, inspectOnce(path)) {}

SettingsFile::SettingsFile(const QString& path, bool writable)
    : QSettings(writable ? path : kNowhere, QSettings::IniFormat), m_path(path), m_writable(writable)
{}

SettingsFile::~SettingsFile()
{
    commit();
}

bool SettingsFile::looksLikeIni(const QByteArray& content)
{
    if (content.contains('\0'))
        return false;
    const QList<QByteArray> lines = content.split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('[') || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (!line.contains('='))
            return false;
    }
    return true;
}

bool SettingsFile::event(QEvent* event)
{
    if (event->type() == QEvent::UpdateRequest) {
        commit();
        return true;
    }
    return QSettings::event(event);
}

bool SettingsFile::commit(const QString& operation)
{
    if (!m_writable) {
        QSettings::sync(); // clears the pending changes; the writes go nowhere
        return false;
    }
    QMutexLocker lock(&commitMutex());
    const QByteArray target = QFile::encodeName(m_path);
    const QByteArray previous = target + ".previous";
    ::unlink(previous.constData());
    const bool havePrevious = ::link(target.constData(), previous.constData()) == 0;

    const bool accessFailedBefore = status() == QSettings::AccessError;
    struct stat before {};
    const bool existedBefore = ::lstat(target.constData(), &before) == 0;
    QSettings::sync();

    // Qt replaces the file by a new one whenever it writes: the same file
    // still in place means nothing was written, and there is nothing to check.
    struct stat after {};
    const bool newAccessError = !accessFailedBefore && status() == QSettings::AccessError;
    if (!newAccessError && existedBefore && ::lstat(target.constData(), &after) == 0 && after.st_ino == before.st_ino
        && after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec
        && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec) {
        if (havePrevious)
            ::unlink(previous.constData());
        return true;
    }

    QFile written(m_path);
    QByteArray content;
    const bool exists = written.exists();
    if (exists && written.open(QIODevice::ReadOnly))
        content = written.readAll();
    const qsizetype expectedKeys = allKeys().size();
    const qsizetype keysOnDisk = keyLineCount(content);
    // Keys are only counted from the top group: allKeys() is relative to group().
    const bool countable = group().isEmpty();
    // Qt keeps an access error once it had one; only a new one tells of this write.
    const bool accessFailed = newAccessError;
    const bool whole = (content.isEmpty() || content.endsWith('\n')) && (!countable || keysOnDisk == expectedKeys)
                       && (exists || expectedKeys == 0);
    if (!accessFailed && whole) {
        if (havePrevious)
            ::unlink(previous.constData());
        makePrivate(m_path, 0600);
        return true;
    }

    // A short file means a write ran out of room after Qt stopped checking.
    bool restored = false;
    if (!accessFailed) {
        if (havePrevious)
            restored = ::rename(previous.constData(), target.constData()) == 0;
        else
            ::unlink(target.constData());
    } else if (havePrevious) {
        ::unlink(previous.constData());
    }
    const StorageFailures::Kind kind = accessFailed ? StorageFailures::Kind::writeFailed
                                                    : StorageFailures::Kind::diskFull;
    StorageFailures::report(kind, kSettingsLogCategory, operation, m_path,
                            ErrorInfo{QStringLiteral("qrv.settings"), accessFailed ? 2 : 3,
                                      accessFailed ? QStringLiteral("The preferences file could not be written.")
                                                   : QStringLiteral("The preferences file was written short (the "
                                                                    "disk is full); the previous file was kept.")},
                            {{QStringLiteral("expectedKeyCount"), QString::number(expectedKeys)},
                             {QStringLiteral("keysOnDisk"), QString::number(keysOnDisk)},
                             {QStringLiteral("byteCount"), QString::number(content.size())},
                             {QStringLiteral("previousRestored"),
                              restored ? QStringLiteral("yes") : QStringLiteral("no")}});
    return false;
}

} // namespace qrv
