// SPDX-License-Identifier: MIT
#include "capture/WhisperModelStore.h"

#include "capture/WhisperModel.h"
#include "capture/WhisperModelFile.h"
#include "core/AppPaths.h"
#include "core/ModelDownloader.h"
#include "core/ServiceEndpoints.h"
#include "net/HttpExchange.h"
#include "platform/AtomicFile.h"
#include "threads/BackgroundWork.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPromise>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcWhisperModels, "qrv.capture.whispermodels")

namespace qrv {

using background::finishedFuture;
using background::startedPromise;
using background::whenFinished;

namespace {

const QString kRepositoryOrganisation = QStringLiteral("ggerganov");
const QString kRepositoryName = QStringLiteral("whisper.cpp");
// Hidden, so it never counts towards a model's size.
const QString kDownloadRecord = QStringLiteral(".download.json");

QString ggmlFileOf(const QString& name)
{
    const auto model = WhisperModel::fromModelName(name);
    return model ? model->ggmlFileName() : QString();
}

// The folder names tried for an identifier; an identifier outside the
// catalogue is its own folder name, but only when it is a plain name (a
// stored identifier must never lead the deletion out of the repository).
QStringList folderNamesOf(const QString& name)
{
    if (const auto model = WhisperModel::fromModelName(name))
        return model->localFolderNames();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/')
        || name.contains(u'\\'))
        return {};
    return {name};
}

} // namespace

WhisperModelStore::WhisperModelStore(QObject* parent) : QObject(parent)
{
    m_workers.setMaxThreadCount(2);
    removeAbandonedPartialFiles();
    refreshModelStates();
}

void WhisperModelStore::removeAbandonedPartialFiles()
{
    // A download cut by the end of the app (a quit, a crash, a power cut)
    // leaves its partial file behind. Nothing resumes it (a new download
    // starts clean) and nothing counts it, so it would only hold its space
    // unseen: it goes when the store is made, before any download can run.
    if (modelRepositoryDirectory().isEmpty())
        return;
    for (const WhisperModel model : WhisperModel::allCases()) {
        const QString name = model.rawValue();
        for (const QString& folder : modelFolderCandidates(name)) {
            if (folder.contains(QLatin1String("/.cache/")))
                continue;
            const QString partial = partialFileOf(folder, name);
            const QFileInfo info(partial);
            if (!info.isFile() || info.isSymLink())
                continue;
            if (QFile::remove(partial))
                qCInfo(lcWhisperModels) << "removed the partial file of an abandoned download:" << partial
                                        << info.size() << "bytes";
            else
                qCWarning(lcWhisperModels) << "could not remove the partial file of an abandoned download:" << partial;
        }
    }
}

WhisperModelStore::~WhisperModelStore()
{
    if (m_downloader) {
        m_downloader->disconnect(this);
        m_downloader->cancel();
    }
    m_workers.waitForDone();
}

// ---- published state ----

void WhisperModelStore::setDownloadProgress(double progress)
{
    if (m_downloadProgress == progress)
        return;
    m_downloadProgress = progress;
    emit downloadProgressChanged();
}

void WhisperModelStore::setModelState(const QString& name, const LocalWhisperModelState& state)
{
    m_modelStates.insert(name, state);
    emit modelStatesChanged();
}

// ---- folders ----

QString WhisperModelStore::downloadBaseDirectory() const
{
    const QString data = AppPaths::dataFolder();
    if (data.isEmpty())
        return {};
    const QString base = data + QStringLiteral("/huggingface");
    QDir().mkpath(base); // a failure shows up later as missing models
    return base;
}

QString WhisperModelStore::modelRepositoryDirectory() const
{
    const QString base = downloadBaseDirectory();
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/models/") + kRepositoryOrganisation + u'/' + kRepositoryName;
}

QStringList WhisperModelStore::modelFolderCandidates(const QString& name) const
{
    const QString repository = modelRepositoryDirectory();
    if (repository.isEmpty())
        return {};
    const QStringList names = folderNamesOf(name);
    QStringList candidates;
    for (const QString& folder : names)
        candidates << repository + u'/' + folder;
    for (const QString& folder : names)
        candidates << repository + QStringLiteral("/.cache/huggingface/download/") + folder;
    return candidates;
}

QString WhisperModelStore::localModelFolder(const QString& name) const
{
    const QString repository = modelRepositoryDirectory();
    const QString file = ggmlFileOf(name);
    if (repository.isEmpty() || file.isEmpty())
        return {};
    for (const QString& folder : folderNamesOf(name)) {
        const QString path = repository + u'/' + folder;
        const QFileInfo model(path + u'/' + file);
        if (!model.isFile())
            continue;
        QFile record(path + u'/' + kDownloadRecord);
        if (!record.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject json = QJsonDocument::fromJson(record.readAll()).object();
        if (json.value(QStringLiteral("sizeBytes")).toInteger(-1) == model.size())
            return path;
    }
    return {};
}

QString WhisperModelStore::localModelFile(const QString& name) const
{
    const QString folder = localModelFolder(name);
    return folder.isEmpty() ? QString() : folder + u'/' + ggmlFileOf(name);
}

QString WhisperModelStore::partialFileOf(const QString& folder, const QString& name) const
{
    return ModelDownloader::partialPath(folder + u'/' + ggmlFileOf(name));
}

QStringList WhisperModelStore::cacheLeftovers(const QString& name, bool withPartialFiles) const
{
    QStringList paths;
    for (const QString& candidate : modelFolderCandidates(name)) {
        if (candidate.contains(QLatin1String("/.cache/")))
            paths << candidate;
        else if (withPartialFiles && !ggmlFileOf(name).isEmpty())
            paths << partialFileOf(candidate, name);
    }
    return paths;
}

qint64 WhisperModelStore::folderSize(const QString& path)
{
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isFile() || info.isSymLink())
            continue;
        struct stat st {};
        if (::stat(QFile::encodeName(entry).constData(), &st) != 0)
            continue;
        total += qint64(st.st_blocks) * 512;
    }
    return total;
}

QFuture<QString> WhisperModelStore::deletePaths(const QStringList& paths)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    background::inBackground(
        m_workers, this,
        [paths]() {
            for (const QString& path : paths) {
                const QFileInfo info(path);
                if (!info.exists() && !info.isSymLink())
                    continue;
                const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively()
                                                                       : QFile::remove(path);
                if (!removed) {
                    qCWarning(lcWhisperModels) << "could not remove" << path;
                    return path;
                }
            }
            return QString();
        },
        [promise](QString error) {
            promise->addResult(error);
            promise->finish();
        });
    return promise->future();
}

// ---- states ----

void WhisperModelStore::refreshModelStates()
{
    QHash<QString, LocalWhisperModelState> states;
    qint64 total = 0;
    for (const WhisperModel model : WhisperModel::allCases()) {
        const QString name = model.rawValue();
        if (m_downloadingModelName == name) {
            states.insert(name, LocalWhisperModelState::downloading(m_downloadProgress));
            continue;
        }
        const QString folder = localModelFolder(name);
        if (!folder.isEmpty()) {
            const qint64 size = folderSize(folder);
            states.insert(name, LocalWhisperModelState::installed(size));
            total += size;
        } else {
            states.insert(name, LocalWhisperModelState::notDownloaded());
        }
    }
    m_modelStates = states;
    m_downloadedModelsSizeBytes = total;
    emit modelStatesChanged();
}

LocalWhisperModelState WhisperModelStore::modelState(const QString& modelName) const
{
    return m_modelStates.value(modelName, LocalWhisperModelState::notDownloaded());
}

// ---- downloads ----

void WhisperModelStore::download(const QString& modelName)
{
    if (m_downloadingModelName)
        return;
    // A refusal before any transfer leaves no downloader's failure behind,
    // nor an older one.
    if (downloadBaseDirectory().isEmpty() || ggmlFileOf(modelName).isEmpty())
        m_lastDownloadFailure = {};
    // Without a data folder the file would land where no one finds it.
    if (downloadBaseDirectory().isEmpty()) {
        emit downloadEnded(modelName, DownloadEnd::failed,
                           QStringLiteral(
                               "There is no folder to keep models in. Check that your home folder is writable."));
        return;
    }
    if (ggmlFileOf(modelName).isEmpty()) {
        emit downloadEnded(modelName, DownloadEnd::failed,
                           QStringLiteral("There is no model called %1.").arg(modelName));
        return;
    }
    runDownload(modelName);
}

void WhisperModelStore::runDownload(const QString& name)
{
    m_downloadingModelName = name;
    m_downloadCancelRequested = false;
    m_lastDownloadFailure = {};
    m_downloadDone = startedPromise();
    m_downloadFuture = m_downloadDone->future();
    setDownloadProgress(0.0);
    setModelState(name, LocalWhisperModelState::downloading(0.0));
    emit downloadStarted(name);

    // Leftovers of an earlier attempt go first: each download starts clean.
    whenFinished(deletePaths(cacheLeftovers(name, true)), this, [this, name](QString unremoved) {
        if (m_downloadCancelRequested) {
            endDownload(name, std::nullopt, true);
            return;
        }
        if (!unremoved.isEmpty()) {
            m_lastDownloadFailure.kind = ModelDownloader::FailureKind::Remove;
            m_lastDownloadFailure.fileName = ggmlFileOf(name);
            m_lastDownloadFailure.path = unremoved;
            endDownload(name, QStringLiteral("Could not remove %1.").arg(unremoved), false);
            return;
        }
        const QString repository = modelRepositoryDirectory();
        const QString file = ggmlFileOf(name);
        const QString destination = repository + u'/' + name + u'/' + file;
        const QUrl url = hubFileUrl(name);

        auto* downloader = new ModelDownloader(this);
        m_downloader = downloader;
        // A file becomes the model only when it is one: the hub announced
        // its size (checked by the downloader) and its headers and tensors
        // fill exactly that file. A web page or an error text is refused.
        downloader->setVerifier(&WhisperModelFile::checkDownloaded);
        if (const auto model = WhisperModel::fromModelName(name))
            downloader->setExpectedSize(model->approximateSizeBytes());
        if (m_freeSpaceProbe)
            downloader->setFreeSpaceProbe(m_freeSpaceProbe);
        connect(downloader, &ModelDownloader::progress, this, [this, name](qint64 received, qint64 total) {
            if (m_downloadingModelName != name)
                return; // a late report of an ended download
            double value = total > 0 ? double(received) / double(total) : m_downloadProgress;
            if (!std::isfinite(value))
                value = m_downloadProgress;
            value = std::clamp(value, 0.0, 1.0);
            // A report comes with every piece of the body: the state changes
            // (and the windows that show it redraw) once per thousandth.
            if (m_downloadProgress > 0.0 && value >= m_downloadProgress && value - m_downloadProgress < 0.001
                && value < 1.0)
                return;
            setDownloadProgress(value);
            setModelState(name, LocalWhisperModelState::downloading(value));
        });
        connect(downloader, &ModelDownloader::finished, this,
                [this, name, destination, downloader](ModelDownloader::Outcome outcome, const QString& error,
                                                      qint64 size) {
                    downloader->deleteLater();
                    m_lastDownloadFailure = downloader->failure();
                    if (outcome == ModelDownloader::Outcome::Finished) {
                        // Record the size the hub announced beside the file:
                        // that is what makes the folder complete.
                        const QJsonObject json{{QStringLiteral("fileName"), QFileInfo(destination).fileName()},
                                               {QStringLiteral("sizeBytes"), size}};
                        const AtomicFile::Result record =
                            AtomicFile::write(QFileInfo(destination).absolutePath() + u'/' + kDownloadRecord,
                                              QJsonDocument(json).toJson(QJsonDocument::Compact));
                        if (!record.ok()) {
                            m_lastDownloadFailure.kind = ModelDownloader::FailureKind::Rename;
                            m_lastDownloadFailure.path = destination;
                            endDownload(name,
                                        QStringLiteral("The downloaded model couldn't be moved into place: %1")
                                            .arg(record.describe()),
                                        false);
                            return;
                        }
                        endDownload(name, std::nullopt, false);
                    } else {
                        endDownload(name,
                                    outcome == ModelDownloader::Outcome::Failed ? std::optional(error) : std::nullopt,
                                    outcome == ModelDownloader::Outcome::Cancelled);
                    }
                });
        downloader->start(url, destination);
    });
}

void WhisperModelStore::endDownload(const QString& name, const std::optional<QString>& error, bool cancelled)
{
    m_downloader = nullptr;
    auto done = m_downloadDone;
    if (!error && !cancelled) {
        setDownloadProgress(1.0);
        m_downloadingModelName.reset();
        setMissingOnHub(name, false);
        refreshModelStates();
        emit downloadEnded(name, DownloadEnd::installed, QString());
        done->finish();
        return;
    }
    // Partial files go, whatever happens to the deletion.
    whenFinished(deletePaths(cacheLeftovers(name, true)), this, [this, name, error, done](QString) {
        // The folder the download made for the model goes too when nothing
        // else is in it; rmdir leaves a folder that holds anything alone.
        if (const QString repository = modelRepositoryDirectory(); !repository.isEmpty())
            QDir(repository).rmdir(name);
        m_downloadingModelName.reset();
        setDownloadProgress(0.0);
        refreshModelStates();
        if (error) {
            qCWarning(lcWhisperModels) << "download of" << name << "failed:" << *error;
            if (m_lastDownloadFailure.isNotOnServer())
                setMissingOnHub(name, true);
            emit downloadEnded(name, DownloadEnd::failed, *error);
        } else {
            emit downloadEnded(name, DownloadEnd::cancelled, QString());
        }
        done->finish();
    });
}

// ---- the hub ----

QUrl WhisperModelStore::hubFileUrl(const QString& name)
{
    return ServiceEndpoints::modelHubFileUrl(kRepositoryOrganisation + u'/' + kRepositoryName, ggmlFileOf(name));
}

void WhisperModelStore::setMissingOnHub(const QString& name, bool missing)
{
    if (m_missingOnHub.contains(name) == missing)
        return;
    if (missing)
        m_missingOnHub.insert(name);
    else
        m_missingOnHub.remove(name);
    emit missingOnHubChanged();
}

QFuture<WhisperModelStore::HubAnswer> WhisperModelStore::askHub(const QString& name)
{
    auto promise = std::make_shared<QPromise<HubAnswer>>();
    promise->start();
    if (ggmlFileOf(name).isEmpty()) {
        promise->addResult(HubAnswer::unknown);
        promise->finish();
        return promise->future();
    }
    m_asking.insert(name);
    // A redirect is the hub handing the file to its storage: it has it. The
    // exchange does not follow it, which keeps the question a question,
    // whatever the next server makes of a HEAD. A HEAD's answer has no body.
    auto* exchange = new HttpExchange("HEAD", hubFileUrl(name), ModelDownloader::fileHeaders(), HttpBody(), this);
    exchange->setStallLimit(m_hubQuestionStall);
    exchange->setDeadline(m_hubQuestionDeadline);
    // Asking twice whether the hub has a file does no harm.
    exchange->setDelivery(HttpExchange::Delivery::mayRepeat);
    connect(exchange, &HttpExchange::finished, this, [this, exchange, name, promise] {
        exchange->disconnect(this);
        exchange->deleteLater();
        m_asking.remove(name);
        const int status = exchange->status();
        HubAnswer answer = HubAnswer::unknown;
        if (ModelDownloader::isNotOnServerStatus(status))
            answer = HubAnswer::lacks;
        else if (status >= 200 && status < 400)
            answer = HubAnswer::has;
        qCInfo(lcWhisperModels) << "the model hub answered" << status << "for" << ggmlFileOf(name)
                                << (status == 0 ? exchange->errorString() : QString());
        if (answer != HubAnswer::unknown)
            setMissingOnHub(name, answer == HubAnswer::lacks);
        promise->addResult(answer);
        promise->finish();
    });
    exchange->start();
    return promise->future();
}

void WhisperModelStore::askHubAgainAboutMissing()
{
    for (const QString& name : QSet<QString>(m_missingOnHub)) {
        if (!m_asking.contains(name))
            askHub(name);
    }
}

// ---- deletion ----

QFuture<void> WhisperModelStore::deleteModel(const QString& name)
{
    if (m_downloadingModelName == name) {
        m_downloadCancelRequested = true;
        if (m_downloader)
            m_downloader->cancel();
        return finishedFuture();
    }
    emit removingModel(name);
    auto promise = startedPromise();
    whenFinished(deletePaths(modelFolderCandidates(name)), this, [this, name, promise](QString unremoved) {
        // The states are read again either way: some folders may be gone.
        refreshModelStates();
        emit modelDeleted(name, unremoved);
        promise->finish();
    });
    return promise->future();
}

QFuture<void> WhisperModelStore::cancelDownload(const QString& name)
{
    if (m_downloadingModelName != name || !m_downloadDone)
        return finishedFuture();
    m_downloadCancelRequested = true;
    if (m_downloader)
        m_downloader->cancel();
    return m_downloadFuture;
}

QFuture<void> WhisperModelStore::removeModel(const QString& name)
{
    auto promise = startedPromise();
    auto removeFolders = [this, name, promise]() {
        emit removingModel(name);
        whenFinished(deletePaths(modelFolderCandidates(name)), this, [this, name, promise](QString) {
            setDownloadProgress(0.0);
            refreshModelStates();
            emit modelRemoved(name);
            promise->finish();
        });
    };
    if (m_downloadingModelName == name && m_downloadDone)
        whenFinished(cancelDownload(name), this, removeFolders);
    else
        removeFolders();
    return promise->future();
}

} // namespace qrv

#include "moc_WhisperModelStore.cpp"
