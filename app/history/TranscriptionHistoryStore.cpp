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
    settings->sync();
    return true;
}

QList<TranscriptionHistoryItem> TranscriptionHistoryStore::loadItems(const QString& key)
{
    auto settings = AppPaths::openSettings();
    const QVariant stored = settings->value(key);
    if (!stored.isValid() || stored.typeId() != QMetaType::QByteArray)
        return {};
    const QByteArray data = stored.toByteArray();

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
        // Keep what was stored, as found, before the next save replaces it.
        settings->setValue(key + QStringLiteral("Unreadable"), data);
        settings->sync();
        DiagnosticLog::recordError(kCategory, QStringLiteral("history.load.decode"), std::nullopt,
                                   ErrorInfo{QStringLiteral("qrv.history"), 2,
                                             QStringLiteral("Stored history items could not be read.")},
                                   {{QStringLiteral("storageKey"), key},
                                    {QStringLiteral("byteCount"), QString::number(data.size())},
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
