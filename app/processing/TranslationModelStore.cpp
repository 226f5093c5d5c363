// SPDX-License-Identifier: MIT
#include "processing/TranslationModelStore.h"

#include "core/AppPaths.h"
#include "core/Localizer.h"
#include "processing/ProcessingLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

namespace qrv {

namespace {

bool hasAllFiles(const QString& folder)
{
    for (const QString& name : localTranslationModelFiles()) {
        if (!QFileInfo(folder + QLatin1Char('/') + name).isFile())
            return false;
    }
    return true;
}

// Bytes allocated on disk for the regular files below `folder`, hidden
// entries skipped; 0 for a folder that cannot be walked.
qint64 allocatedSize(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        total += static_cast<qint64>(info.st_blocks) * 512;
    }
    return total;
}

// The folder an installed model is moved to while its replacement moves in.
QString previousFolder(LocalTranslationModel model)
{
    return TranslationModelStore::modelsDirectory() + QStringLiteral("/.") + folderName(model)
           + QStringLiteral(".previous");
}

bool removeFolder(const QString& path)
{
    QDir dir(path);
    return !dir.exists() || dir.removeRecursively();
}

} // namespace

TranslationModelStore::TranslationModelStore(QObject* parent) : QObject(parent)
{
    refreshModelStates();
}

TranslationModelStore::~TranslationModelStore()
{
    if (m_download) {
        m_download->disconnect(this);
        delete m_download;
    }
}

QString TranslationModelStore::modelsDirectory()
{
    QString base = AppPaths::dataFolder();
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/Quorvellantis");
    const QString folder = base + QStringLiteral("/translation-models");
    QDir().mkpath(folder);
    return folder;
}

QString TranslationModelStore::modelFolder(LocalTranslationModel model)
{
    return modelsDirectory() + QLatin1Char('/') + folderName(model);
}

QString TranslationModelStore::incompleteFolder(LocalTranslationModel model)
{
    return modelsDirectory() + QStringLiteral("/.") + folderName(model) + QStringLiteral(".incomplete");
}

std::optional<QString> TranslationModelStore::installedFolder(LocalTranslationModel model)
{
    const QString folder = modelFolder(model);
    if (!hasAllFiles(folder))
        return std::nullopt;
    return folder;
}

void TranslationModelStore::refreshModelStates()
{
    QHash<QString, LocalTranslationModelState> states;
    qint64 total = 0;
    for (const LocalTranslationModel model : kAllLocalTranslationModels) {
        const QString key = rawValue(model);
        if (m_downloadingModel == model) {
            states.insert(key, m_modelStates.value(key, LocalTranslationModelState::downloading(0)));
            continue;
        }
        const QString folder = modelFolder(model);
        // A replacement interrupted between its two renames left the old
        // model aside: put it back.
        if (!QFileInfo::exists(folder) && hasAllFiles(previousFolder(model)))
            QDir().rename(previousFolder(model), folder);
        if (hasAllFiles(folder)) {
            const qint64 size = allocatedSize(folder);
            states.insert(key, LocalTranslationModelState::installed(size));
            total += size;
        } else {
            states.insert(key, LocalTranslationModelState::notDownloaded());
        }
    }
    const bool statesChanged = states != m_modelStates;
    m_modelStates = states;
    if (statesChanged)
        emit modelStatesChanged();
    if (total != m_downloadedModelsSizeBytes) {
        m_downloadedModelsSizeBytes = total;
        emit downloadedModelsSizeBytesChanged();
    }
    if (statesChanged)
        emit changed();
}

LocalTranslationModelState TranslationModelStore::modelState(LocalTranslationModel model) const
{
    return m_modelStates.value(rawValue(model), LocalTranslationModelState::notDownloaded());
}

void TranslationModelStore::setStatus(const ModelStatus& status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
    emit changed();
}

void TranslationModelStore::setFailure(std::optional<LocalTranslationModel> model, const QString& message,
                                       const ModelDownloader::Failure& why)
{
    if (model == m_failedModel && message == m_downloadFailureMessage && why == m_lastDownloadFailure)
        return;
    m_failedModel = model;
    m_downloadFailureMessage = message;
    m_lastDownloadFailure = why;
    emit downloadFailureChanged();
    emit changed();
}

void TranslationModelStore::setState(LocalTranslationModel model, const LocalTranslationModelState& state)
{
    if (m_modelStates.value(rawValue(model)) == state && m_modelStates.contains(rawValue(model)))
        return;
    m_modelStates.insert(rawValue(model), state);
    emit modelStatesChanged();
    emit changed();
}

QString TranslationModelStore::localizedDownloadFailure(InterfaceLanguage language) const
{
    if (m_downloadFailureMessage.isEmpty())
        return {};
    return localizedString(QStringLiteral("translation.download.failed"), language).arg(m_downloadFailureMessage);
}

void TranslationModelStore::download(LocalTranslationModel model)
{
    if (m_downloadingModel)
        return;
    // Taken at once, so a second call before the transfer starts is ignored.
    m_downloadingModel = model;
    setFailure(std::nullopt, {});
    setState(model, LocalTranslationModelState::downloading(0));
    setStatus(ModelStatus::downloading());

    const QString incomplete = incompleteFolder(model);
    if (!removeFolder(incomplete) || !QDir().mkpath(incomplete)) {
        ModelDownloader::Failure why;
        why.kind = ModelDownloader::FailureKind::Prepare;
        why.path = incomplete;
        onDownloadFinished(model, TranslationModelDownload::Outcome::Failed,
                           QStringLiteral("Could not prepare the folder %1.").arg(incomplete), why);
        return;
    }
    auto* download = new TranslationModelDownload(model, incomplete, this);
    m_download = download;
    connect(download, &TranslationModelDownload::fileCompleted, this, [this, model](int index) {
        setState(model, LocalTranslationModelState::downloading(std::min((index + 1) / 5.0, 1.0)));
    });
    connect(download, &TranslationModelDownload::finished, this,
            [this, model, download](TranslationModelDownload::Outcome outcome, const QString& description) {
                download->deleteLater();
                onDownloadFinished(model, outcome, description, download->failure());
            });
    download->start();
}

void TranslationModelStore::cancelDownload()
{
    if (m_download)
        m_download->cancel();
}

QString TranslationModelStore::install(LocalTranslationModel model)
{
    const QString folder = modelFolder(model);
    const QString previous = previousFolder(model);
    const bool replacing = QFileInfo::exists(folder);
    if (replacing) {
        if (!removeFolder(previous) || !QDir().rename(folder, previous))
            return QStringLiteral("Could not move the installed model aside.");
    }
    if (!QDir().rename(incompleteFolder(model), folder)) {
        if (replacing)
            QDir().rename(previous, folder);
        return QStringLiteral("Could not move the downloaded model into place.");
    }
    if (replacing)
        removeFolder(previous);
    return {};
}

void TranslationModelStore::onDownloadFinished(LocalTranslationModel model, TranslationModelDownload::Outcome outcome,
                                               const QString& description, const ModelDownloader::Failure& why)
{
    QString failure = description;
    ModelDownloader::Failure cause = outcome == TranslationModelDownload::Outcome::Failed ? why
                                                                                          : ModelDownloader::Failure{};
    if (outcome == TranslationModelDownload::Outcome::Completed) {
        failure = install(model);
        // The finished files could not be moved into the model's folder.
        cause.kind = ModelDownloader::FailureKind::Rename;
        cause.path = modelFolder(model);
        if (failure.isEmpty()) {
            m_downloadingModel.reset();
            m_download = nullptr;
            m_missingOnHub.remove(rawValue(model));
            refreshModelStates();
            setStatus(ModelStatus::installed());
            return;
        }
    }
    removeFolder(incompleteFolder(model));
    m_downloadingModel.reset();
    m_download = nullptr;
    // The state change below tells the views.
    if (outcome == TranslationModelDownload::Outcome::Failed && why.isNotOnServer())
        m_missingOnHub.insert(rawValue(model));
    refreshModelStates();
    if (outcome == TranslationModelDownload::Outcome::Cancelled) {
        setStatus(ModelStatus::notInitialized());
        return;
    }
    qCWarning(lcProcessing) << "the download of the translation model" << rawValue(model) << "failed:" << failure;
    setStatus(ModelStatus::failed(failure));
    setFailure(model, failure, cause);
}

void TranslationModelStore::deleteModel(LocalTranslationModel model)
{
    if (m_downloadingModel == model) {
        cancelDownload();
        return;
    }
    for (const QString& folder : {modelFolder(model), incompleteFolder(model), previousFolder(model)}) {
        if (!removeFolder(folder)) {
            // The status carries the folder alone; the views word it in the
            // interface language.
            qCWarning(lcProcessing) << "could not remove the translation model folder" << folder;
            setStatus(ModelStatus::clearCacheFailed(folder));
            return;
        }
    }
    refreshModelStates();
}

} // namespace qrv

#include "moc_TranslationModelStore.cpp"
