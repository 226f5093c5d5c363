// SPDX-License-Identifier: MIT
#include "core/ModelDownloader.h"

#include "core/ByteCountText.h"
#include "core/CoreLog.h"
#include "core/Localizer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qrv {

namespace {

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

ModelDownloader::ModelDownloader(QObject* parent) : QObject(parent) {}

ModelDownloader::~ModelDownloader()
{
    dropExchange();
}

void ModelDownloader::dropExchange()
{
    if (!m_exchange)
        return;
    HttpExchange* exchange = m_exchange;
    m_exchange = nullptr;
    exchange->disconnect(this);
    exchange->abort();
    exchange->deleteLater();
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
        m_failure.path = m_file.fileName();
        fail(FailureKind::Write, QStringLiteral("Could not write %1: %2").arg(m_file.fileName(), m_file.errorString()));
        return;
    }
    if (!m_freeSpace)
        m_freeSpace = &ModelDownloader::systemFreeSpace;
    m_onDisk = m_file.size();
    m_file.seek(m_onDisk);
    sendRequest();
}

void ModelDownloader::cancel()
{
    if (m_done)
        return;
    dropExchange();
    finish(Outcome::Cancelled);
}

QList<HttpExchange::Header> ModelDownloader::fileHeaders()
{
    return {{"Accept-Encoding", "identity"}};
}

void ModelDownloader::sendRequest()
{
    QList<HttpExchange::Header> headers = fileHeaders();
    const qint64 offset = m_onDisk;
    if (offset > 0)
        headers.append({"Range", "bytes=" + QByteArray::number(offset) + '-'});
    m_headersChecked = false;
    m_stopError.clear();
    m_stopFailure = FailureKind::None;
    m_failure.network = NetworkFailure::none;
    m_attemptStartSize = offset;
    // The Range goes to wherever a redirect leads.
    auto* exchange = new HttpExchange("GET", m_url, std::move(headers), HttpBody(), this);
    exchange->followRedirects(kMaxRedirects);
    // Asking twice for a file's bytes does no harm.
    exchange->setDelivery(HttpExchange::Delivery::mayRepeat);
    // An attempt that goes this long without a byte ends as stalled.
    exchange->setStallLimit(m_stallLimit);
    m_exchange = exchange;
    connect(exchange, &HttpExchange::headReceived, this, &ModelDownloader::onHead);
    connect(exchange, &HttpExchange::bodyWritten, this, [this] {
        if (m_stopError.isEmpty())
            emit progress(m_onDisk, m_total);
    });
    connect(exchange, &HttpExchange::finished, this, &ModelDownloader::onExchangeFinished);
    exchange->start();
}

void ModelDownloader::noteStop(FailureKind kind, const QString& error, bool fatal)
{
    m_stopError = error;
    m_stopFailure = kind;
    if (fatal)
        m_fatal = true; // an answer, not a dropped connection: no retry
}

void ModelDownloader::stopAttempt(FailureKind kind, const QString& error, bool fatal)
{
    noteStop(kind, error, fatal);
    stopAttempt();
}

void ModelDownloader::stopAttempt()
{
    // Whatever the answer still holds stays unread.
    dropExchange();
    QMetaObject::invokeMethod(this, &ModelDownloader::endAttempt, Qt::QueuedConnection);
}

void ModelDownloader::onHead()
{
    if (!m_exchange || m_headersChecked)
        return;
    const int status = m_exchange->status();
    m_headersChecked = true;
    m_failure.httpStatus = status;
    if (m_exchange->header("Accept-Ranges").trimmed().toLower() == "bytes")
        m_acceptsRanges = true;

    if (status == 206) {
        const auto [start, total] = parseContentRange(m_exchange->header("Content-Range"));
        if (start != m_onDisk) {
            m_file.resize(0);
            m_onDisk = 0;
            stopAttempt(FailureKind::Misplaced,
                        QStringLiteral("The server resumed %1 at the wrong place.").arg(m_url.fileName()), false);
            return;
        }
        m_acceptsRanges = true;
        if (total > 0)
            m_total = total;
    } else if (status == 200) {
        // A full answer: whatever was on disk is replaced. An empty file is
        // left as it is: on ext4 a truncation to zero makes the file's close
        // write back everything written since (about 0.2 s per 300 MB).
        if (m_file.size() > 0)
            m_file.resize(0);
        m_file.seek(0);
        m_onDisk = 0;
        bool number = false;
        const qint64 length = m_exchange->header("Content-Length").trimmed().toLongLong(&number);
        m_total = number && length >= 0 ? length : -1;
    } else if (status == 416 && m_onDisk > 0) {
        // The range no longer fits (the file changed on the server): start over.
        m_file.resize(0);
        m_onDisk = 0;
        stopAttempt(FailureKind::Network, QStringLiteral("range not satisfiable"), false);
        return;
    } else {
        stopAttempt(FailureKind::HttpStatus,
                    QStringLiteral("The model hub answered HTTP %1 for %2.").arg(status).arg(m_url.fileName()), true);
        return;
    }
    // What is still to come must fit before anything is written.
    qint64 toCome = 0;
    if (m_total >= 0)
        toCome = m_total - m_onDisk;
    else if (m_expectedSize > m_onDisk)
        toCome = m_expectedSize - m_onDisk;
    if (!fitsFreeSpace(toCome)) {
        stopAttempt();
        return;
    }
    m_nextSpaceCheck = m_onDisk + std::max(toCome, kSpaceCheckStretchBytes);
    emit progress(m_onDisk, m_total);
    // The body goes to the file from here on, what came with the head first.
    m_exchange->setBodySink(this);
}

bool ModelDownloader::fitsFreeSpace(qint64 needed)
{
    const std::optional<qint64> available = m_freeSpace(QFileInfo(m_destination).absolutePath());
    if (!available || needed + kFreeSpaceReserveBytes <= *available)
        return true;
    m_failure.neededBytes = needed + kFreeSpaceReserveBytes;
    m_failure.availableBytes = *available;
    noteStop(FailureKind::NoSpace,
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
        m_stopFailure = FailureKind::NoSpace;
        return notEnoughSpaceText(m_failure.neededBytes, m_failure.availableBytes, InterfaceLanguage::english)
               + QStringLiteral(" (%1)").arg(m_failure.detail);
    }
    m_stopFailure = FailureKind::Write;
    m_failure.path = m_file.fileName();
    return QStringLiteral("Could not write %1: %2").arg(m_file.fileName(), m_failure.detail);
}

bool ModelDownloader::write(const char* data, qint64 size)
{
    if (!m_stopError.isEmpty())
        return false;
    if (m_total >= 0 && m_onDisk + size > m_total) {
        m_failure.received = m_onDisk + size;
        m_failure.total = m_total;
        noteStop(FailureKind::Oversized,
                 QStringLiteral("The server sent more of %1 than the %2 bytes it announced.")
                     .arg(m_url.fileName())
                     .arg(m_total),
                 true);
        return false;
    }
    if (const int error = writeAll(m_file.handle(), data, size)) {
        m_onDisk = m_file.size();
        const QString text = writeFailure(error);
        noteStop(m_stopFailure, text, true);
        return false;
    }
    m_onDisk += size;
    if (m_total < 0 && m_onDisk >= m_nextSpaceCheck) {
        if (!fitsFreeSpace(kSpaceCheckStretchBytes))
            return false;
        m_nextSpaceCheck = m_onDisk + kSpaceCheckStretchBytes;
    }
    return true;
}

void ModelDownloader::onExchangeFinished()
{
    if (!m_exchange)
        return;
    if (!m_stopError.isEmpty()) {
        // The file refused a piece (a full disk, a body past its size): the
        // transfer ended there.
        dropExchange();
        endAttempt();
        return;
    }
    const NetworkFailure transport = m_exchange->failure();
    const bool failed = transport != NetworkFailure::none;
    const bool stalled = m_exchange->failure() == HttpExchange::Failure::timedOut;
    const bool proxyAsksForPassword = m_exchange->failure() == HttpExchange::Failure::proxyNeedsPassword;
    const int refusedRedirect = m_exchange->refusedRedirectStatus();
    const bool redirectRefused = transport == NetworkFailure::redirectRefused;
    const QString errorText = m_exchange->errorString();
    const bool answered = m_headersChecked;
    dropExchange();
    if (m_done)
        return;
    m_failure.network = transport;
    if (proxyAsksForPassword) {
        // A proxy's 407 is an answer, not a dropped connection: asking again
        // brings the same one, and its body is never read. It is the
        // proxy's, not the model server's.
        m_failure.detail = errorText;
        m_fatal = true;
        retryOrFail(FailureKind::Network,
                    QStringLiteral("A proxy asked for a password for %1: %2").arg(m_url.fileName(), errorText));
        return;
    }
    if (redirectRefused) {
        // A redirect too many, or to an address not followed: the same on
        // every attempt. Told as every other request tells a refused
        // redirect, with the redirect's status kept for the log.
        m_failure.httpStatus = refusedRedirect;
        m_failure.detail = errorText;
        m_fatal = true;
        retryOrFail(FailureKind::Network, QStringLiteral("The model hub answered HTTP %1 for %2 with a redirect "
                                                         "that is not followed: %3")
                                              .arg(refusedRedirect)
                                              .arg(m_url.fileName(), errorText));
        return;
    }
    if (stalled) {
        m_failure.detail = QStringLiteral("No data came for %1 s.").arg(m_stallLimit.count() / 1000.0);
        retryOrFail(FailureKind::Stalled,
                    QStringLiteral("The download of %1 failed: %2").arg(m_url.fileName(), m_failure.detail));
        return;
    }
    if (failed) {
        m_failure.detail = errorText;
        retryOrFail(FailureKind::Network,
                    QStringLiteral("The download of %1 failed: %2").arg(m_url.fileName(), errorText));
        return;
    }
    if (!answered) {
        // A whole answer whose head was never taken: nothing came.
        m_failure.network = NetworkFailure::closedWithoutAnswer;
        retryOrFail(FailureKind::Network, QStringLiteral("The download of %1 brought no file.").arg(m_url.fileName()));
        return;
    }
    completeFile();
}

void ModelDownloader::endAttempt()
{
    if (m_done || m_exchange)
        return;
    retryOrFail(m_stopFailure, m_stopError);
}

void ModelDownloader::completeFile()
{
    const qint64 size = m_file.size();
    if (m_total >= 0 && size != m_total) {
        m_failure.received = size;
        m_failure.total = m_total;
        m_failure.network = NetworkFailure::closedEarly;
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
        m_failure.path = m_destination;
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
    // The English words (the system's, the verifier's, the network
    // layer's) stay here; the windows word the failure from its kind.
    qCWarning(lcCore) << "the download of" << m_url.fileName() << "failed:" << error;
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
