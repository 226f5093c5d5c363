// SPDX-License-Identifier: MIT
#include "history/TranscriptionHistoryStore.h"

#include "core/AppPaths.h"
#include "core/DiagnosticLog.h"
#include "core/JsonWriting.h"
#include "core/StorageFailures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace qrv {

namespace {

const QString kCategory = QStringLiteral("history");

// Recordings are only ever deleted inside the app's own folders; a stored
// path pointing elsewhere is left alone.
bool isInsideAppFolders(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    QStringList roots{AppPaths::dataFolder(), QDir::tempPath() + QStringLiteral("/Quorvellantis")};
    for (const QString& root : roots) {
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        if (!canonicalRoot.isEmpty() && canonical.startsWith(canonicalRoot + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString timeStamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

ErrorInfo errorOf(const AtomicFile::Result& result)
{
    ErrorInfo error = ErrorInfo::fromErrno(result.errorNumber);
    error.description = result.describe();
    return error;
}

void reportWriteFailure(const QString& operation, const QString& path, const AtomicFile::Result& result)
{
    StorageFailures::report(result.diskFull() ? StorageFailures::Kind::diskFull : StorageFailures::Kind::writeFailed,
                            kCategory, operation, path, errorOf(result));
}

// The stored array as bytes. The preferences value is written as bytes; one
// that reads back as text (cut short in the file, or written by hand) is read
// the same way and, when it does not decode, kept aside like any unreadable
// value.
QByteArray bytesOf(const QVariant& stored)
{
    return stored.typeId() == QMetaType::QByteArray ? stored.toByteArray()
           : stored.canConvert<QString>()           ? stored.toString().toUtf8()
                                                    : QByteArray();
}

struct Decoded {
    QList<TranscriptionHistoryItem> items;
    int unreadable = 0; // elements skipped; 1 when the whole value is not an array
};

Decoded decode(const QByteArray& data)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    Decoded decoded;
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        decoded.unreadable = 1;
        return decoded;
    }
    for (const QJsonValue& element : document.array()) {
        if (auto item = TranscriptionHistoryItem::fromJson(element))
            decoded.items.append(*item);
        else
            ++decoded.unreadable;
    }
    return decoded;
}

std::optional<QByteArray> encodeItems(const QList<TranscriptionHistoryItem>& items)
{
    QJsonArray array;
    for (const TranscriptionHistoryItem& item : items) {
        const auto object = item.toJson();
        if (!object)
            return std::nullopt;
        array.append(*object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Keeps what was stored, as found, beside the history file before the next
// save replaces it; an earlier copy kept aside is not overwritten by a
// different one. Returns the name of the copy.
QString keepAside(const QString& path, const QByteArray& data)
{
    QString aside = path + QStringLiteral(".unreadable");
    QFile earlier(aside);
    if (earlier.exists()) {
        if (earlier.open(QIODevice::ReadOnly) && earlier.readAll() == data)
            return aside;
        aside += QLatin1Char('-') + timeStamp();
    }
    const AtomicFile::Result written = AtomicFile::write(aside, data);
    if (!written.ok()) {
        reportWriteFailure(QStringLiteral("history.load.keep_aside"), aside, written);
        return QStringLiteral("(could not be kept)");
    }
    return aside;
}

void logUnreadable(const QString& key, const Decoded& decoded, const QByteArray& data, const QString& keptAs)
{
    DiagnosticLog::recordError(kCategory, QStringLiteral("history.load.decode"), std::nullopt,
                               ErrorInfo{QStringLiteral("qrv.history"), 2,
                                         QStringLiteral("Stored history items could not be read.")},
                               {{QStringLiteral("storageKey"), key},
                                {QStringLiteral("byteCount"), QString::number(data.size())},
                                {QStringLiteral("keptAs"), DiagnosticLog::abbreviatingHome(keptAs)},
                                {QStringLiteral("unreadableItemCount"), QString::number(decoded.unreadable)}});
}

} // namespace

TranscriptionHistoryStore::TranscriptionHistoryStore(const QString& storageKey, QObject* parent,
                                                     HistoryFileWriter::WriteFunction write)
    : QObject(parent), m_storageKey(storageKey), m_items(load(storageKey, write))
{
    m_writer = std::make_unique<HistoryFileWriter>(
        filePath(storageKey),
        // Called on the writer's thread: the outcome is reported on this store's.
        [this] {
            QMetaObject::invokeMethod(
                this, [this] { reportFinishedWrites(); }, Qt::QueuedConnection);
        },
        std::move(write));
}

TranscriptionHistoryStore::~TranscriptionHistoryStore()
{
    waitForWrites();
    m_writer.reset();
}

QString TranscriptionHistoryStore::filePath(const QString& storageKey)
{
    return QFileInfo(AppPaths::settingsFilePath()).absolutePath() + QLatin1Char('/') + storageKey
           + QStringLiteral(".json");
}

void TranscriptionHistoryStore::setItems(QList<TranscriptionHistoryItem> items)
{
    m_items = std::move(items);
    emit itemsChanged();
}

std::optional<TranscriptionHistoryItem> TranscriptionHistoryStore::add(const QString& rawText, const QString& text,
                                                                       RecognitionLanguage language,
                                                                       const std::optional<QUrl>& audioFileURL,
                                                                       const ProjectFileMarkers& markers, int limit)
{
    if (rawText.trimmed().isEmpty() && text.trimmed().isEmpty() && !audioFileURL)
        return std::nullopt;
    const TranscriptionHistoryItem item = TranscriptionHistoryItem::make(QUuid::createUuid(), rawText, text,
                                                                         QDateTime::currentDateTimeUtc(), language,
                                                                         audioFileURL, markers);
    QList<TranscriptionHistoryItem> items = m_items;
    items.prepend(item);
    setItems(std::move(items));
    trim(limit);
    saveInBackground(QStringLiteral("history.item.add"));
    return item;
}

void TranscriptionHistoryStore::trim(int limit)
{
    const int clamped = std::clamp(limit, 1, 50);
    if (m_items.size() <= clamped)
        return;
    const QList<TranscriptionHistoryItem> dropped = m_items.mid(clamped);
    setItems(m_items.first(clamped));
    deleteAudioFiles(dropped, QStringLiteral("history.trim.delete_audio"));
    saveInBackground(QStringLiteral("history.trim.save"));
}

void TranscriptionHistoryStore::update(const QUuid& id, const QString& rawText, const QString& text,
                                       std::optional<RecognitionLanguage> language)
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const TranscriptionHistoryItem& old = m_items.at(i);
        if (old.id != id)
            continue;
        QList<TranscriptionHistoryItem> items = m_items;
        items[i] = TranscriptionHistoryItem::make(old.id, rawText, text, old.createdAt, language.value_or(old.language),
                                                  old.audioFileURL, old.projectFileMarkers);
        setItems(std::move(items));
        saveInBackground(QStringLiteral("history.item.update_raw_and_text"));
        return;
    }
}

void TranscriptionHistoryStore::update(const QUuid& id, const QString& text)
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const TranscriptionHistoryItem& old = m_items.at(i);
        if (old.id != id)
            continue;
        QList<TranscriptionHistoryItem> items = m_items;
        items[i] = TranscriptionHistoryItem::make(old.id, old.rawText, text.trimmed(), old.createdAt, old.language,
                                                  old.audioFileURL, old.projectFileMarkers);
        setItems(std::move(items));
        saveInBackground(QStringLiteral("history.item.update_text"));
        return;
    }
}

void TranscriptionHistoryStore::markCancelled(const QUuid& id)
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id != id || m_items.at(i).cancelled)
            continue;
        QList<TranscriptionHistoryItem> items = m_items;
        items[i].cancelled = true;
        setItems(std::move(items));
        saveInBackground(QStringLiteral("history.item.mark_cancelled"));
        return;
    }
}

std::optional<TranscriptionHistoryItem> TranscriptionHistoryStore::item(const std::optional<QUuid>& id) const
{
    if (!id)
        return std::nullopt;
    for (const TranscriptionHistoryItem& item : m_items) {
        if (item.id == *id)
            return item;
    }
    return std::nullopt;
}

bool TranscriptionHistoryStore::deleteItem(const QUuid& id)
{
    QList<TranscriptionHistoryItem> removed;
    QList<TranscriptionHistoryItem> kept;
    for (const TranscriptionHistoryItem& item : m_items)
        (item.id == id ? removed : kept).append(item);
    if (removed.isEmpty())
        return true;
    setItems(std::move(kept));
    const bool deleted = deleteAudioFiles(removed, QStringLiteral("history.item.delete_audio"));
    const bool saved = save(QStringLiteral("history.item.delete_save"));
    return deleted && saved;
}

bool TranscriptionHistoryStore::clearAll()
{
    const bool deleted = deleteAudioFiles(m_items, QStringLiteral("history.clear.delete_audio"));
    setItems({});
    const bool saved = save(QStringLiteral("history.clear.save"));
    return deleted && saved;
}

std::optional<QByteArray> TranscriptionHistoryStore::encode(const QString& operation) const
{
    std::optional<QByteArray> data = encodeItems(m_items);
    if (!data) {
        DiagnosticLog::recordError(kCategory, operation, std::nullopt,
                                   ErrorInfo{QStringLiteral("qrv.history"), 1,
                                             QStringLiteral("A history item could not be encoded.")},
                                   {{QStringLiteral("itemCount"), QString::number(m_items.size())}});
    }
    return data;
}

void TranscriptionHistoryStore::saveInBackground(const QString& operation)
{
    if (std::optional<QByteArray> data = encode(operation))
        m_writer->enqueue(std::move(*data), operation);
}

bool TranscriptionHistoryStore::save(const QString& operation)
{
    std::optional<QByteArray> data = encode(operation);
    if (!data)
        return false;
    m_writer->enqueue(std::move(*data), operation);
    waitForWrites();
    return m_lastWriteOk;
}

void TranscriptionHistoryStore::waitForWrites()
{
    m_writer->waitUntilWritten();
    reportFinishedWrites();
}

bool TranscriptionHistoryStore::reportFinishedWrites()
{
    // A failed write keeps the previous file; the items stay in memory and
    // go out with the next save.
    for (const HistoryFileWriter::Outcome& outcome : m_writer->takeFinished()) {
        m_lastWriteOk = outcome.result.ok();
        if (!m_lastWriteOk)
            reportWriteFailure(outcome.operation, filePath(m_storageKey), outcome.result);
    }
    return m_lastWriteOk;
}

int TranscriptionHistoryStore::recoverInterruptedRecordings(const QString& folder, int limit)
{
    constexpr qint64 kWavHeaderBytes = 44;
    QSet<QString> named;
    for (const TranscriptionHistoryItem& item : m_items) {
        if (item.audioFileURL)
            named.insert(QFileInfo(item.audioFileURL->toLocalFile()).canonicalFilePath());
    }
    QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral("*.wav")}, QDir::Files | QDir::NoSymLinks,
                                                     QDir::Time | QDir::Reversed);
    QList<TranscriptionHistoryItem> recovered;
    for (const QFileInfo& file : found) {
        if (named.contains(file.canonicalFilePath()) || !isInsideAppFolders(file.filePath()))
            continue;
        QFile recording(file.filePath());
        if (!recording.open(QIODevice::ReadOnly) || recording.read(4) != "RIFF")
            continue; // not a recording of ours: left alone
        recording.close();
        if (file.size() <= kWavHeaderBytes) {
            if (!recording.remove()) {
                DiagnosticLog::recordError(kCategory, QStringLiteral("history.recover.delete_empty"),
                                           DiagnosticLog::abbreviatingHome(file.filePath()),
                                           ErrorInfo::fromFile(recording));
            }
            continue;
        }
        recovered.append(TranscriptionHistoryItem::make(QUuid::createUuid(), QString(), QString(),
                                                        file.lastModified().toUTC(), RecognitionLanguage::automatic,
                                                        QUrl::fromLocalFile(file.absoluteFilePath()), {}));
    }
    if (recovered.isEmpty())
        return 0;
    QList<TranscriptionHistoryItem> items = m_items;
    for (const TranscriptionHistoryItem& item : recovered)
        items.prepend(item); // oldest first, so the newest ends on top
    // Keep the list newest first as a whole.
    std::stable_sort(items.begin(), items.end(),
                     [](const TranscriptionHistoryItem& a, const TranscriptionHistoryItem& b) {
                         return a.createdAt > b.createdAt;
                     });
    setItems(std::move(items));
    DiagnosticLog::recordError(kCategory, QStringLiteral("history.recover.interrupted_recordings"), std::nullopt,
                               ErrorInfo{QStringLiteral("qrv.history"), 3,
                                         QStringLiteral(
                                             "Recordings cut off from their dictation were added to the history.")},
                               {{QStringLiteral("recordingCount"), QString::number(recovered.size())}});
    trim(limit);
    saveInBackground(QStringLiteral("history.recover.save"));
    return static_cast<int>(recovered.size());
}

QList<TranscriptionHistoryItem> TranscriptionHistoryStore::loadItems(const QString& key)
{
    return load(key, {});
}

QList<TranscriptionHistoryItem> TranscriptionHistoryStore::load(const QString& key,
                                                                const HistoryFileWriter::WriteFunction& write)
{
    const QString path = filePath(key);
    auto settings = AppPaths::openSettings();
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            DiagnosticLog::recordError(kCategory, QStringLiteral("history.load.open"), path, ErrorInfo::fromFile(file));
            return {};
        }
        const QByteArray data = file.readAll();
        const Decoded decoded = decode(data);
        if (decoded.unreadable > 0)
            logUnreadable(key, decoded, data, keepAside(path, data));
        // The history file is there, so an array still in the preferences
        // was moved before (only its removal did not happen).
        if (settings->contains(key)) {
            settings->remove(key);
            settings->commit(QStringLiteral("history.move.remove_preference"));
        }
        return decoded.items;
    }

    // No history file yet: the history of an earlier version, if any, is in
    // the preferences file. It is moved into the history file, and removed
    // from the preferences only once the file holds it.
    const QVariant stored = settings->value(key);
    if (!stored.isValid())
        return {};
    const QByteArray data = bytesOf(stored);
    const Decoded decoded = decode(data);
    if (decoded.unreadable > 0)
        logUnreadable(key, decoded, data, keepAside(path, data));
    const std::optional<QByteArray> moved = encodeItems(decoded.items);
    if (!moved)
        return decoded.items;
    const AtomicFile::Result written = write ? write(path, *moved) : AtomicFile::write(path, *moved);
    if (!written.ok()) {
        reportWriteFailure(QStringLiteral("history.move.write"), path, written);
        return decoded.items;
    }
    settings->remove(key);
    settings->commit(QStringLiteral("history.move.remove_preference"));
    return decoded.items;
}

bool TranscriptionHistoryStore::deleteAudioFiles(const QList<TranscriptionHistoryItem>& items, const QString& operation)
{
    bool result = true;
    for (const TranscriptionHistoryItem& item : items) {
        if (!item.audioFileURL)
            continue;
        const QString path = item.audioFileURL->toLocalFile();
        if (path.isEmpty() || !QFileInfo::exists(path) || !isInsideAppFolders(path))
            continue;
        QFile file(path);
        if (!file.remove()) {
            DiagnosticLog::recordError(kCategory, operation, DiagnosticLog::abbreviatingHome(path),
                                       ErrorInfo::fromFile(file),
                                       {{QStringLiteral("historyItemID"), json::uuidText(item.id)}});
            result = false;
        }
    }
    return result;
}

} // namespace qrv

#include "moc_TranscriptionHistoryStore.cpp"
