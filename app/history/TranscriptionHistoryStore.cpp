// SPDX-License-Identifier: MIT
#include "history/TranscriptionHistoryStore.h"

#include "core/AppPaths.h"
#include "core/DiagnosticLog.h"
#include "core/JsonWriting.h"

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

} // namespace

TranscriptionHistoryStore& TranscriptionHistoryStore::shared()
{
    static TranscriptionHistoryStore* store = new TranscriptionHistoryStore(kStorageKey);
    return *store;
}

TranscriptionHistoryStore::TranscriptionHistoryStore(const QString& storageKey, QObject* parent)
    : QObject(parent), m_storageKey(storageKey), m_items(loadItems(storageKey))
{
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
    const TranscriptionHistoryItem item = TranscriptionHistoryItem::make(
        QUuid::createUuid(), rawText, text, QDateTime::currentDateTimeUtc(), language, audioFileURL, markers);
    QList<TranscriptionHistoryItem> items = m_items;
    items.prepend(item);
    setItems(std::move(items));
    trim(limit);
    save(QStringLiteral("history.item.add"));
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
    save(QStringLiteral("history.trim.save"));
}

void TranscriptionHistoryStore::update(const QUuid& id, const QString& rawText, const QString& text,
                                       std::optional<RecognitionLanguage> language)
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const TranscriptionHistoryItem& old = m_items.at(i);
        if (old.id != id)
            continue;
        QList<TranscriptionHistoryItem> items = m_items;
        items[i] = TranscriptionHistoryItem::make(old.id, rawText, text, old.createdAt,
                                                  language.value_or(old.language), old.audioFileURL,
                                                  old.projectFileMarkers);
        setItems(std::move(items));
        save(QStringLiteral("history.item.update_raw_and_text"));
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
        save(QStringLiteral("history.item.update_text"));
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
        save(QStringLiteral("history.item.mark_cancelled"));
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

bool TranscriptionHistoryStore::save(const QString& operation)
{
    QJsonArray array;
    for (const TranscriptionHistoryItem& item : m_items) {
        const auto object = item.toJson();
        if (!object) {
            DiagnosticLog::recordError(kCategory, operation, std::nullopt,
                                       ErrorInfo{QStringLiteral("qrv.history"), 1,
                                                 QStringLiteral("A history item could not be encoded.")},
                                       {{QStringLiteral("itemCount"), QString::number(m_items.size())}});
            return false;
        }
        array.append(*object);
    }
    auto settings = AppPaths::openSettings();
    settings->setValue(m_storageKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
    // A failed write keeps the previous file and is logged and announced by
    // the commit; the items stay in memory and go out with the next save.
    return settings->commit(operation);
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
    std::stable_sort(items.begin(), items.end(), [](const TranscriptionHistoryItem& a, const TranscriptionHistoryItem& b) {
        return a.createdAt > b.createdAt;
    });
    setItems(std::move(items));
    DiagnosticLog::recordError(kCategory, QStringLiteral("history.recover.interrupted_recordings"), std::nullopt,
                               ErrorInfo{QStringLiteral("qrv.history"), 3,
                                         QStringLiteral("Recordings cut off from their dictation were added to the history.")},
                               {{QStringLiteral("recordingCount"), QString::number(recovered.size())}});
    trim(limit);
    save(QStringLiteral("history.recover.save"));
    return static_cast<int>(recovered.size());
}

QList<TranscriptionHistoryItem> TranscriptionHistoryStore::loadItems(const QString& key)
{
    auto settings = AppPaths::openSettings();
    const QVariant stored = settings->value(key);
    if (!stored.isValid())
        return {};
    // The value is written as bytes; one that reads back as text (cut short
    // in the file, or written by hand) is read the same way and, when it
    // does not decode, kept aside like any unreadable value.
    const QByteArray data = stored.typeId() == QMetaType::QByteArray ? stored.toByteArray()
                            : stored.canConvert<QString>()          ? stored.toString().toUtf8()
                                                                     : QByteArray();

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    QList<TranscriptionHistoryItem> items;
    int unreadable = 0;
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        unreadable = 1;
    } else {
        for (const QJsonValue& element : document.array()) {
            if (auto item = TranscriptionHistoryItem::fromJson(element))
                items.append(*item);
            else
                ++unreadable;
        }
    }
    if (unreadable > 0) {
        // Keep what was stored, as found, before the next save replaces it;
        // an earlier value kept aside is not overwritten by a different one.
        QString asideKey = key + QStringLiteral("Unreadable");
        const QVariant earlier = settings->value(asideKey);
        if (earlier.isValid() && earlier != stored)
            asideKey += QLatin1Char('-') + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        settings->setValue(asideKey, stored);
        settings->commit(QStringLiteral("history.load.keep_aside"));
        DiagnosticLog::recordError(kCategory, QStringLiteral("history.load.decode"), std::nullopt,
                                   ErrorInfo{QStringLiteral("qrv.history"), 2,
                                             QStringLiteral("Stored history items could not be read.")},
                                   {{QStringLiteral("storageKey"), key},
                                    {QStringLiteral("byteCount"), QString::number(data.size())},
                                    {QStringLiteral("keptAs"), asideKey},
                                    {QStringLiteral("unreadableItemCount"), QString::number(unreadable)}});
    }
    return items;
}

bool TranscriptionHistoryStore::deleteAudioFiles(const QList<TranscriptionHistoryItem>& items,
                                                 const QString& operation)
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
