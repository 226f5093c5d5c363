// SPDX-License-Identifier: MIT
#include "processing/TranslationModelDownload.h"

#include "core/ServiceEndpoints.h"
#include "processing/PromptTranslationError.h"
#include "processing/TranslationModelFile.h"

#include <QUrl>

namespace qrv {

namespace {

// The failure of one file in the words the translation views show.
QString describe(const QString& name, const ModelDownloader::Failure& failure)
{
    using Kind = ModelDownloader::FailureKind;
    if (failure.kind == Kind::Rejected)
        return failure.detail;
    if (failure.kind == Kind::Write)
        return QStringLiteral("Could not write %1: %2").arg(name, failure.detail);
    if (failure.kind == Kind::Rename)
        return QStringLiteral("Could not move %1 into place.").arg(name);
    if (failure.kind == Kind::NoSpace)
        return notEnoughSpaceText(failure.neededBytes, failure.availableBytes, InterfaceLanguage::english);
    // Without a successful answer there is nothing more to say.
    if (failure.httpStatus < 200 || failure.httpStatus > 299)
        return QStringLiteral("Could not download %1.").arg(name);
    if (failure.kind == Kind::Stalled)
        return QStringLiteral("Could not download %1: the hub stopped sending data.").arg(name);
    if (failure.kind == Kind::Incomplete)
        return QStringLiteral("Could not download %1: the transfer ended after %2 of %3 bytes.")
            .arg(name)
            .arg(failure.received)
            .arg(failure.total);
    return QStringLiteral("Could not download %1: %2").arg(name, failure.detail);
}

} // namespace

TranslationModelDownload::TranslationModelDownload(LocalTranslationModel model, const QString& folder, QObject* parent)
    : QObject(parent), m_model(model), m_folder(folder)
{}

TranslationModelDownload::~TranslationModelDownload()
{
    if (m_file) {
        m_file->disconnect(this);
        m_file->cancel();
    }
}

void TranslationModelDownload::start()
{
    m_index = 0;
    startFile();
}

void TranslationModelDownload::cancel()
{
    end(Outcome::Cancelled);
}

void TranslationModelDownload::startFile()
{
    const QString name = localTranslationModelFiles().at(m_index);
    auto* file = new ModelDownloader(this);
    m_file = file;
    file->setVerifier([name](const QString& path) { return checkFile(name, path); });
    connect(file, &ModelDownloader::finished, this,
            [this, file](ModelDownloader::Outcome outcome, const QString&, qint64) {
                file->deleteLater();
                if (m_file == file)
                    onFileFinished(outcome);
            });
    file->start(ServiceEndpoints::modelHubFileUrl(repositoryID(m_model), name), m_folder + QLatin1Char('/') + name);
}

void TranslationModelDownload::onFileFinished(ModelDownloader::Outcome outcome)
{
    if (m_ended)
        return;
    ModelDownloader* file = m_file;
    m_file = nullptr;
    if (outcome == ModelDownloader::Outcome::Cancelled)
        return end(Outcome::Cancelled);
    if (outcome == ModelDownloader::Outcome::Failed) {
        const QString name = localTranslationModelFiles().at(m_index);
        m_failure = file->failure();
        return end(Outcome::Failed,
                   PromptTranslationError::localRuntimeFailed(describe(name, file->failure())).localizedDescription());
    }
    emit fileCompleted(m_index);
    if (m_ended)
        return;
    if (++m_index < localTranslationModelFiles().size())
        startFile();
    else
        end(Outcome::Completed);
}

QString TranslationModelDownload::checkFile(const QString& name, const QString& path)
{
    return TranslationModelFile::check(name, path);
}

void TranslationModelDownload::end(Outcome outcome, const QString& description)
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_file) {
        m_file->disconnect(this);
        m_file->cancel();
        m_file->deleteLater();
        m_file = nullptr;
    }
    emit finished(outcome, description);
}

} // namespace qrv

#include "moc_TranslationModelDownload.cpp"
