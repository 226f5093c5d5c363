// SPDX-License-Identifier: MIT
#include "core/DiagnosticLog.h"

#include "core/AppPaths.h"
#include "core/DeveloperLogStore.h"
#include "core/JsonWriting.h"
#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrv {

namespace {

QMutex& appendMutex()
{
    static QMutex mutex;
    return mutex;
}

const QString kTimestamp = QStringLiteral("timestamp");
const QString kLevel = QStringLiteral("level");
const QString kCategoryKey = QStringLiteral("category");
const QString kAction = QStringLiteral("action");
const QString kPath = QStringLiteral("path");
const QString kErrorDomain = QStringLiteral("errorDomain");
const QString kErrorCode = QStringLiteral("errorCode");
const QString kErrorDescription = QStringLiteral("errorDescription");
const QString kContext = QStringLiteral("context");

bool writeAtomically(const QString& path, const QByteArray& data, ErrorInfo* error)
{
    const AtomicFile::Result result = AtomicFile::write(path, data);
    if (!result.ok() && error != nullptr)
        *error = ErrorInfo::fromErrno(result.errorNumber);
    return result.ok();
}

// The log file as lstat sees it: a symbolic link (or anything but a regular
// file) in its place is never followed, read or written: it could lead out
// of the app's folders.
bool isLinkOrSpecial(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode);
}

// Appends `line` to the existing file at `path`. A file whose last line was
// torn (no line feed at its end) gets one first, so the new record starts a
// line of its own. On any failure the file is cut back to its former size.
bool appendToExisting(const QString& path, const QByteArray& line)
{
    // Opened without following a link (O_NOFOLLOW), so a link put in the
    // file's place cannot make the append land elsewhere.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    QFile file;
    // Unbuffered: a failed write must not leave bytes behind in a buffer that
    // close() would still try to write after the file was cut back.
    if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    const qint64 size = file.size();
    QByteArray data = line;
    if (size > 0) {
        char last = '\n';
        if (!file.seek(size - 1) || file.read(&last, 1) != 1)
            return false;
        if (last != '\n')
            data.prepend('\n');
    }
    const bool written = file.seek(size) && file.write(data) == data.size();
    if (!written)
        file.resize(size);
    file.close();
    return written;
}

} // namespace

QJsonObject DiagnosticLog::Entry::toJsonObject() const
{
    QJsonObject object{
        {kTimestamp, timestamp},
        {kLevel, level},
        {kCategoryKey, category},
        {kAction, action},
        {kErrorDomain, errorDomain},
        {kErrorCode, errorCode},
        {kErrorDescription, errorDescription},
    };
    if (path)
        object.insert(kPath, *path);
    if (context && !context->isEmpty()) {
        QJsonObject map;
        for (auto it = context->cbegin(); it != context->cend(); ++it)
            map.insert(it.key(), it.value());
        object.insert(kContext, map);
    }
    return object;
}

QByteArray DiagnosticLog::Entry::toJsonLine() const
{
    return json::compact(toJsonObject());
}

std::optional<DiagnosticLog::Entry> DiagnosticLog::Entry::fromJsonLine(const QByteArray& line)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    for (const QString& key : {kTimestamp, kLevel, kCategoryKey, kAction, kErrorDomain, kErrorDescription}) {
        if (!object.value(key).isString())
            return std::nullopt;
    }
    if (!object.value(kErrorCode).isDouble())
        return std::nullopt;
    Entry entry;
    entry.timestamp = object.value(kTimestamp).toString();
    entry.level = object.value(kLevel).toString();
    entry.category = object.value(kCategoryKey).toString();
    entry.action = object.value(kAction).toString();
    entry.errorDomain = object.value(kErrorDomain).toString();
    entry.errorCode = object.value(kErrorCode).toInteger();
    entry.errorDescription = object.value(kErrorDescription).toString();
    if (object.value(kPath).isString())
        entry.path = object.value(kPath).toString();
    if (object.value(kContext).isObject()) {
        QMap<QString, QString> context;
        const QJsonObject map = object.value(kContext).toObject();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            context.insert(it.key(), it.value().toString());
        entry.context = context;
    }
    return entry;
}

QString DiagnosticLog::abbreviatingHome(const QString& path)
{
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

void DiagnosticLog::recordError(const QString& category, const QString& action, const std::optional<QString>& path,
                                const ErrorInfo& error, const QMap<QString, QString>& context)
{
    Entry entry;
    entry.timestamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    entry.level = QStringLiteral("error");
    entry.category = category;
    entry.action = action;
    if (path)
        entry.path = abbreviatingHome(*path);
    entry.errorDomain = error.domain;
    entry.errorCode = error.code;
    entry.errorDescription = error.description;
    if (!context.isEmpty())
        entry.context = context;

    append(entry);

    // The mirror runs later on the main thread, after the line is on disk.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [entry] { mirrorToDeveloperLog(entry); }, Qt::QueuedConnection);
    } else {
        mirrorToDeveloperLog(entry);
    }
}

bool DiagnosticLog::append(const Entry& entry)
{
    QMutexLocker lock(&appendMutex());
    const auto path = logFileURL();
    if (!path)
        return false;
    // Refuses a link or anything but a regular file in the log's place.
    if (!rotateIfNeeded(*path))
        return false;
    const QByteArray line = entry.toJsonLine() + '\n';
    if (QFileInfo::exists(*path))
        return appendToExisting(*path, line);
    return writeAtomically(*path, line, nullptr);
}

std::optional<QString> DiagnosticLog::logFileURL(ErrorInfo* error)
{
    const QString folder = AppPaths::logsFolder();
    if (folder.isEmpty()) {
        if (error != nullptr) {
            *error = {QStringLiteral("qrv.file"), static_cast<qint64>(QFileDevice::OpenError),
                      QStringLiteral("The folder for the diagnostics log cannot be created.")};
        }
        return std::nullopt;
    }
    return folder + QStringLiteral("/diagnostics.log");
}

bool DiagnosticLog::rotateIfNeeded(const QString& path, ErrorInfo* error)
{
    QFileInfo info(path);
    if (info.isSymLink()) {
        if (error != nullptr)
            *error = ErrorInfo::fromErrno(ELOOP);
        return false;
    }
    if (!info.exists())
        return true;
    if (!info.isFile()) {
        if (error != nullptr)
            *error = ErrorInfo::fromErrno(EISDIR);
        return false;
    }
    if (info.size() <= kRotationThresholdBytes)
        return true;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error != nullptr)
            *error = ErrorInfo::fromFile(file);
        return false;
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error != nullptr)
            *error = ErrorInfo::fromFile(file);
        return false;
    }
    file.close();

    // Keep the last 256 KiB, from the first line that starts inside them, so
    // the file never begins with half a record or half a character.
    const qsizetype start = content.size() - kKeptTailBytes;
    qsizetype cut = start;
    if (cut > 0 && content.at(cut - 1) != '\n') {
        const qsizetype newline = content.indexOf('\n', cut);
        cut = newline < 0 ? content.size() : newline + 1;
    }
    return writeAtomically(path, content.mid(qMax<qsizetype>(cut, 0)), error);
}

void DiagnosticLog::mirrorToDeveloperLog(const Entry& entry)
{
    QStringList lines{
        QStringLiteral("Category: ") + entry.category,
        QStringLiteral("Action: ") + entry.action,
    };
    if (entry.path)
        lines.append(QStringLiteral("Path: ") + *entry.path);
    lines.append(QStringLiteral("Error domain: ") + entry.errorDomain);
    lines.append(QStringLiteral("Error code: ") + QString::number(entry.errorCode));
    lines.append(QStringLiteral("Error description: ") + entry.errorDescription);
    if (entry.context) {
        // QMap keeps its keys in ascending order by character code.
        for (auto it = entry.context->cbegin(); it != entry.context->cend(); ++it)
            lines.append(it.key() + QStringLiteral(": ") + it.value());
    }
    DeveloperLogStore::shared().log(QStringLiteral("Diagnostic error"), lines);
}

QStringList DiagnosticLog::readLastLines(qsizetype maxLines, qint64 maxBytes)
{
    Tail tail = readTail(maxLines, maxBytes);
    return tail.lineCut ? QStringList() : std::move(tail.lines);
}

DiagnosticLog::Tail DiagnosticLog::readTail(qsizetype maxLines, qint64 maxBytes)
{
    Tail tail;
    QStringList& lines = tail.lines;
    const auto path = logFileURL();
    if (!path || maxLines <= 0 || maxBytes <= 0 || isLinkOrSpecial(*path))
        return tail;
    // Read backwards a block at a time until the lines are there or the
    // bytes are spent: the time and memory of the read follow what is
    // asked for, not how long the file has grown.
    constexpr qint64 kBlockBytes = 65'536;
    QByteArray content;
    bool atLineStart = false;
    {
        QMutexLocker lock(&appendMutex());
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            return tail;
        const qint64 size = file.size();
        qint64 start = size;
        qsizetype lineFeeds = 0;
        while (start > 0 && size - start < maxBytes && lineFeeds <= maxLines) {
            const qint64 from = qMax<qint64>(0, qMax(start - kBlockBytes, size - maxBytes));
            if (!file.seek(from))
                return tail;
            const QByteArray block = file.read(start - from);
            if (block.size() != start - from)
                return tail;
            lineFeeds += block.count('\n');
            content.prepend(block);
            start = from;
        }
        // The read begins at a line's start when the byte before it ends one.
        char before = '\n';
        if (start > 0 && (!file.seek(start - 1) || !file.getChar(&before)))
            return tail;
        atLineStart = before == '\n';
    }
    // Only whole lines: drop what follows the last line feed, and what
    // precedes the first one when the read began inside a line.
    const qsizetype end = content.lastIndexOf('\n');
    if (end < 0)
        return tail;
    content.truncate(end);
    if (!atLineStart) {
        const qsizetype cut = content.indexOf('\n');
        if (cut < 0) {
            // One line longer than the read: its end, from the first whole
            // character (the read may begin inside one).
            qsizetype first = 0;
            while (first < content.size() && (static_cast<unsigned char>(content.at(first)) & 0xC0) == 0x80)
                ++first;
            lines.append(QString::fromUtf8(QByteArrayView(content).sliced(first)));
            tail.lineCut = true;
            return tail;
        }
        content.remove(0, cut + 1);
    }
    const QList<QByteArray> parts = content.split('\n');
    const qsizetype first = qMax<qsizetype>(0, parts.size() - maxLines);
    for (qsizetype i = first; i < parts.size(); ++i)
        lines.append(QString::fromUtf8(parts.at(i)));
    return tail;
}

} // namespace qrv
