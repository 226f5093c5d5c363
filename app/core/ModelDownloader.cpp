// SPDX-License-Identifier: MIT
#include "core/ModelDownloader.h"

#include "core/ByteCountText.h"
#include "core/CoreLog.h"
#include "core/Localizer.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qrv {

namespace {

constexpr int kTransferTimeoutMs = 60'000;
// Without an announced size, the free space is looked at again after each
// stretch of this many bytes.
constexpr qint64 kSpaceCheckStretchBytes = 64LL * 1024 * 1024;

// Writes all of `data`; 0, or the system's error number of the write that failed.
int writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        data += written;
        size -= written;
    }
    return 0;
}

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// "bytes 100-199/1000" → (100, 1000); (-1, -1) when it does not parse.
std::pair<qint64, qint64> parseContentRange(const QByteArray& header)
{
    static const QRegularExpression re(QStringLiteral("^bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)$"));
    const auto match = re.match(QString::fromLatin1(header).trimmed());
    if (!match.hasMatch())
        return {-1, -1};
    const qint64 total = match.captured(3) == QLatin1String("*") ? -1 : match.captured(3).toLongLong();
    return {match.captured(1).toLongLong(), total};
}

} // namespace

ModelDownloader::ModelDownloader(QNetworkAccessManager* network, QObject* parent) : QObject(parent), m_network(network)
{}

ModelDownloader::~ModelDownloader()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void ModelDownloader::start(const QUrl& url, const QString& destination)
{
    m_url = url;
    m_destination = destination;
    m_failure.fileName = url.fileName();
    QDir().mkpath(QFileInfo(destination).absolutePath());
    m_file.setFileName(partialPath(destination));
    // Unbuffered: the body is written straight from the one buffer.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        m_failure.detail = m_file.errorString();
        fail(FailureKind::Write, QStringLiteral("Could not write %1: %2").arg(m_file.fileName(), m_file.errorString()));
        return;
    }
    if (!m_freeSpace)
        m_freeSpace = &ModelDownloader::systemFreeSpace;
    m_buffer = std::make_unique<char[]>(static_cast<size_t>(kBufferBytes));
    m_onDisk = m_file.size();
    m_file.seek(m_onDisk);
    sendRequest();
}

void ModelDownloader::cancel()
{
    if (m_done)
        return;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    finish(Outcome::Cancelled);
}

QNetworkRequest ModelDownloader::fileRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A server that stops sending data ends the attempt instead of holding it forever.
    request.setTransferTimeout(kTransferTimeoutMs);
    // The body is written to disk as it comes; compression would hide its size.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

void ModelDownloader::sendRequest()
{
    QNetworkRequest request = fileRequest(m_url);
    const qint64 offset = m_onDisk;
    if (offset > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + '-');
    m_headersChecked = false;
    m_replyError.clear();
    m_replyFailure = FailureKind::None;
    m_attemptStartSize = offset;
    m_reply = m_network->get(request);
    // Without a bound, Qt reads the socket as fast as it delivers and keeps
    // every chunk until it is read: on a busy machine that is hundreds of
    // megabytes of fresh memory, each page faulted in and freed again.
    m_reply->setReadBufferSize(kReadAheadBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &ModelDownloader::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &ModelDownloader::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &ModelDownloader::onReplyFinished);
}

void ModelDownloader::stopReply(FailureKind kind, const QString& error, bool fatal)
{
    m_replyError = error;
    m_replyFailure = kind;
    if (fatal)
        m_fatal = true; // an answer, not a dropped connection: no retry
    // Qt ends a reply whose HTTP status is an error (404, 416) by itself, with
    // an error it delivers later; aborting it too would report a second one.
    if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 400)
        m_reply->abort();
}

void ModelDownloader::onMetaData()
{
    if (!m_reply || m_headersChecked)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0 || (status >= 300 && status < 400))
        return; // redirects are followed; wait for the final answer
    m_headersChecked = true;
    m_failure.httpStatus = status;
    if (m_reply->rawHeader("Accept-Ranges").trimmed().toLower() == "bytes")
        m_acceptsRanges = true;

    if (status == 206) {
        const auto [start, total] = parseContentRange(m_reply->rawHeader("Content-Range"));
        if (start != m_onDisk) {
            m_file.resize(0);
            m_onDisk = 0;
            stopReply(FailureKind::Network,
                      QStringLiteral("The server resumed %1 at the wrong place.").arg(m_url.fileName()), false);
            return;
        }
        m_acceptsRanges = true;
        if (total > 0)
            m_total = total;
    } else if (status == 200) {
        // A full answer: whatever was on disk is replaced.
        m_file.resize(0);
        m_file.seek(0);
        m_onDisk = 0;
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        m_total = length.isValid() ? length.toLongLong() : -1;
    } else if (status == 416 && m_onDisk > 0) {
        // The range no longer fits (the file changed on the server): start over.
        m_file.resize(0);
        m_onDisk = 0;
        stopReply(FailureKind::Network, QStringLiteral("range not satisfiable"), false);
        return;
    } else {
        stopReply(FailureKind::HttpStatus,
                  QStringLiteral("The model hub answered HTTP %1 for %2.").arg(status).arg(m_url.fileName()), true);
        return;
    }
    // What is still to come must fit before anything is written.
    qint64 toCome = 0;
    if (m_total >= 0)
        toCome = m_total - m_onDisk;
    else if (m_expectedSize > m_onDisk)
        toCome = m_expectedSize - m_onDisk;
    if (!checkFreeSpace(toCome))
        return;
    m_nextSpaceCheck = m_onDisk + std::max(toCome, kSpaceCheckStretchBytes);
    emit progress(m_onDisk, m_total);
}

bool ModelDownloader::checkFreeSpace(qint64 needed)
{
    const std::optional<qint64> available = m_freeSpace(QFileInfo(m_destination).absolutePath());
    if (!available || needed + kFreeSpaceReserveBytes <= *available)
        return true;
    m_failure.neededBytes = needed + kFreeSpaceReserveBytes;
    m_failure.availableBytes = *available;
    stopReply(FailureKind::NoSpace,
              notEnoughSpaceText(m_failure.neededBytes, m_failure.availableBytes, InterfaceLanguage::english), true);
    return false;
}

QString ModelDownloader::writeFailure(int error)
{
    m_failure.systemError = error;
    m_failure.detail = systemErrorText(error);
    qCWarning(lcCore) << "could not write" << m_file.fileName() << ':' << m_failure.detail;
    if (error == ENOSPC || error == EDQUOT) {
        const qint64 toCome = m_total >= 0 ? m_total - m_onDisk : kSpaceCheckStretchBytes;
        m_failure.neededBytes = std::max<qint64>(toCome, 0) + kFreeSpaceReserveBytes;
        m_failure.availableBytes = m_freeSpace(QFileInfo(m_destination).absolutePath()).value_or(0);
        m_replyFailure = FailureKind::NoSpace;
        return notEnoughSpaceText(m_failure.neededBytes, m_failure.availableBytes, InterfaceLanguage::english)
               + QStringLiteral(" (%1)").arg(m_failure.detail);
    }
    m_replyFailure = FailureKind::Write;
    return QStringLiteral("Could not write %1: %2").arg(m_file.fileName(), m_failure.detail);
}

void ModelDownloader::onReadyRead()
{
    if (!m_reply)
        return;
    if (!m_headersChecked)
        onMetaData();
    if (!m_reply || !m_headersChecked || !m_replyError.isEmpty())
        return;
    // Drains what has arrived through the one buffer, straight to the file.
    qint64 before = m_onDisk;
    for (;;) {
        const qint64 count = m_reply->read(m_buffer.get(), kBufferBytes);
        if (count <= 0)
            break;
        if (m_total >= 0 && m_onDisk + count > m_total) {
            m_failure.received = m_onDisk + count;
            m_failure.total = m_total;
            stopReply(FailureKind::Oversized,
                      QStringLiteral("The server sent more of %1 than the %2 bytes it announced.")
                          .arg(m_url.fileName())
                          .arg(m_total),
                      true);
            return;
        }
        if (const int error = writeAll(m_file.handle(), m_buffer.get(), count)) {
            m_onDisk = m_file.size();
            const QString text = writeFailure(error);
            stopReply(m_replyFailure, text, true);
            return;
        }
        m_onDisk += count;
        if (m_total < 0 && m_onDisk >= m_nextSpaceCheck) {
            if (!checkFreeSpace(kSpaceCheckStretchBytes))
                return;
            m_nextSpaceCheck = m_onDisk + kSpaceCheckStretchBytes;
        }
    }
    if (m_onDisk != before)
        emit progress(m_onDisk, m_total);
}

void ModelDownloader::onReplyFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    if (m_replyError.isEmpty() && reply->error() == QNetworkReply::NoError)
        onReadyRead();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->disconnect(this);
    reply->deleteLater();
    m_reply = nullptr;
    if (m_done)
        return;

    if (!m_replyError.isEmpty()) {
        retryOrFail(m_replyFailure, m_replyError);
        return;
    }
    if (error != QNetworkReply::NoError) {
        // Our own aborts carry a reason above; a cancelled operation here is
        // the transfer timeout.
        m_failure.detail = errorText;
        retryOrFail(error == QNetworkReply::OperationCanceledError ? FailureKind::Stalled : FailureKind::Network,
                    QStringLiteral("The download of %1 failed: %2").arg(m_url.fileName(), errorText));
        return;
    }
    const qint64 size = m_file.size();
    if (m_total >= 0 && size != m_total) {
        m_failure.received = size;
        m_failure.total = m_total;
        retryOrFail(FailureKind::Incomplete, QStringLiteral("The download stopped early: %1 holds %2 of %3 bytes.")
                                                 .arg(QFileInfo(m_file.fileName()).fileName())
                                                 .arg(size)
                                                 .arg(m_total));
        return;
    }
    m_file.close();
    if (m_verifier) {
        const QString problem = m_verifier(m_file.fileName());
        if (!problem.isEmpty()) {
            m_failure.detail = problem;
            fail(FailureKind::Rejected, problem);
            return;
        }
    }
    QFile::remove(m_destination);
    if (!QFile::rename(m_file.fileName(), m_destination)) {
        fail(FailureKind::Rename,
             QStringLiteral("The downloaded file couldn't be moved into place at %1.").arg(m_destination));
        return;
    }
    finish(Outcome::Finished);
}

void ModelDownloader::retryOrFail(FailureKind kind, const QString& error)
{
    // A resumed attempt that brought more bytes starts a fresh count.
    m_onDisk = m_file.size();
    if (m_acceptsRanges && m_onDisk > m_attemptStartSize)
        m_retries = 0;
    if (m_fatal || m_retries >= kMaxRetries) {
        fail(kind, error);
        return;
    }
    ++m_retries;
    if (!m_acceptsRanges) {
        m_file.resize(0);
        m_onDisk = 0;
    }
    m_file.seek(m_onDisk);
    sendRequest();
}

void ModelDownloader::fail(FailureKind kind, const QString& error)
{
    m_failure.kind = kind;
    finish(Outcome::Failed, error);
}

void ModelDownloader::finish(Outcome outcome, const QString& error)
{
    if (m_done)
        return;
    m_done = true;
    const qint64 size = outcome == Outcome::Finished ? QFileInfo(m_destination).size() : 0;
    if (m_file.isOpen())
        m_file.close();
    emit finished(outcome, error, size);
}

std::optional<qint64> ModelDownloader::systemFreeSpace(const QString& folder)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return std::nullopt;
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

QString notEnoughSpaceText(qint64 neededBytes, qint64 availableBytes, InterfaceLanguage language)
{
    return localizedString(QStringLiteral("model.download.not_enough_space"), language)
        .arg(byteCountText(neededBytes, language), byteCountText(availableBytes, language));
}

} // namespace qrv

#include "moc_ModelDownloader.cpp"
