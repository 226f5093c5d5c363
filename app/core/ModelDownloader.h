// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "net/HttpBodySink.h"
#include "net/HttpExchange.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace qrv {

// Downloads one model file over HTTP into "<destination>.incomplete" and
// renames it into place once its size matches what the server announced
// (Content-Length, or the total of Content-Range) and, when one is set, the
// verifier accepts it. A connection that drops midway is resumed with a Range
// request where the server takes ranges, and started over where it does not,
// a few times before the download fails. An error answer from the server is
// final at once.
//
// The disk is never filled to its last byte: before the body is written, the
// bytes still to come (the announced size, or without one the size the caller
// expects) plus a reserve are held against the free space of the folder, and
// a body that runs past its announced size, or without one past the free
// space, is stopped. Each piece of the body is written to the file as the
// network library hands it over (the downloader is the exchange's sink),
// without a copy held in memory. An answer that is not the file (an error
// status, a redirect) is not read at all: its head says enough, whatever
// size its body has.
//
// A redirect (the hub handing the file to its storage) is followed by the
// exchange: at most kMaxRedirects in a row, http(s) only, never from https to
// http; one refused fails the download at once, without a retry, as the
// exchange's redirectRefused (asking again brings the same redirect). An
// attempt in which no byte moves for the stall limit ends as Stalled.
// Used for every model the app fetches (recognition and translation models).
// Lives on the main thread; everything arrives through the event loop.
class ModelDownloader final : public QObject, private HttpBodySink {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelDownloader)

public:
    enum class Outcome { Finished, Cancelled, Failed };
    Q_ENUM(Outcome)

    // What went wrong, for callers that word failures their own way.
    enum class FailureKind {
        None,
        HttpStatus, // the model server answered with an error status
        Network,    // the connection failed or dropped (after the retries), a proxy refused, or a redirect was refused
        Stalled,    // no data came for the transfer timeout (after the retries)
        Incomplete, // the body ended short of the announced size (after the retries)
        Write,      // the partial file could not be written
        Rejected,   // the verifier refused the finished file
        Rename,     // the finished file could not be moved into place
        NoSpace,    // the file does not fit the free space of its folder
        Oversized,  // the body ran past the size the server announced
        Misplaced,  // the server resumed the file at another place than asked (after the retries)
        // Set by the model stores, before or after a downloader's work:
        Remove,  // an earlier download's leftovers could not be removed
        Prepare, // the folder for the download could not be made
    };
    Q_ENUM(FailureKind)

    struct Failure {
        FailureKind kind = FailureKind::None;
        // The last HTTP status the server gave (0 when none came).
        int httpStatus = 0;
        // For Network, Stalled and Incomplete: what the transport said of
        // the last attempt (a proxy's refusal, a certificate, a time-out),
        // or none where the server's own answer was the fault.
        NetworkFailure network = NetworkFailure::none;
        // The network layer's text for Network and Stalled, the system's
        // for Write (the cause, "No space left on device"), the verifier's
        // for Rejected.
        QString detail;
        // The system's error number for Write and NoSpace, or 0.
        int systemError = 0;
        // Bytes on disk and the announced total, for Incomplete and Oversized.
        qint64 received = 0;
        qint64 total = -1;
        // For NoSpace: the bytes the download still needs (the reserve
        // included) and the bytes free in its folder.
        qint64 neededBytes = 0;
        qint64 availableBytes = 0;

        // The name of the file asked for ("ggml-medium-q5_0.bin").
        QString fileName;
        // The file or folder the app could not write, move, remove or make
        // (Write, Rename, Remove, Prepare); empty otherwise.
        QString path;

        // The server answered that it has no such file: trying again
        // cannot bring it.
        bool isNotOnServer() const { return kind == FailureKind::HttpStatus && isNotOnServerStatus(httpStatus); }

        friend bool operator==(const Failure&, const Failure&) = default;
    };

    // Whether an HTTP status says the server has no such file (404, 410):
    // the one reading of "not on the server" for a download and for asking
    // the hub before one.
    static bool isNotOnServerStatus(int httpStatus) { return httpStatus == 404 || httpStatus == 410; }

    // The headers of a request for a model file, as every download and every
    // question to the hub about that file sends them: no compression (the body goes to disk as it comes; compression would hide
    // its size).
    static QList<HttpExchange::Header> fileHeaders();

    // Redirects followed in a row before the download fails.
    static constexpr int kMaxRedirects = 10;
    // What a stalled attempt waits for a byte by default.
    static constexpr std::chrono::milliseconds kDefaultStallLimit{60'000};

    // Checks the complete partial file before it is renamed into place;
    // returns why it is refused, or an empty text.
    using Verifier = std::function<QString(const QString& partialPath)>;

    // Bytes free in the file system that holds a folder, or nothing when
    // that cannot be told.
    using FreeSpaceProbe = std::function<std::optional<qint64>(const QString& folder)>;

    // Attempts in a row that bring no new bytes before the download fails.
    static constexpr int kMaxRetries = 3;
    // Room left free for everything else on the disk: a download that would
    // leave less than this fails before it writes.
    static constexpr qint64 kFreeSpaceReserveBytes = 64LL * 1024 * 1024;

    explicit ModelDownloader(QObject* parent = nullptr);
    ~ModelDownloader() override;

    // Set before start().
    void setVerifier(Verifier verifier) { m_verifier = std::move(verifier); }
    // The size the caller expects (a catalogue's), used for the free-space
    // check when the server announces none. Set before start().
    void setExpectedSize(qint64 bytes) { m_expectedSize = bytes; }
    // How long an attempt may go without a byte before it ends as Stalled
    // (kDefaultStallLimit unless set). Set before start().
    void setStallLimit(std::chrono::milliseconds limit) { m_stallLimit = limit; }
    // Replaces the file system query (statvfs) behind the free-space checks.
    void setFreeSpaceProbe(FreeSpaceProbe probe) { m_freeSpace = std::move(probe); }
    // The free space of the file system that holds `folder` (statvfs).
    static std::optional<qint64> systemFreeSpace(const QString& folder);

    // Starts the download; an existing "<destination>.incomplete" is resumed.
    void start(const QUrl& url, const QString& destination);
    // Stops the download; the partial file stays for the caller to remove.
    void cancel();

    // Why the download failed; kind None unless the outcome was Failed.
    const Failure& failure() const { return m_failure; }

    // Where a download into `destination` collects its bytes.
    static QString partialPath(const QString& destination) { return destination + QStringLiteral(".incomplete"); }

signals:
    // Bytes on disk so far and the announced total (-1 while unknown).
    void progress(qint64 received, qint64 total);
    // Emitted once. `error` is an English description for Failed (failure()
    // has the details), else empty; `sizeBytes` is the size of the finished
    // file.
    void finished(qrv::ModelDownloader::Outcome outcome, const QString& error, qint64 sizeBytes);

private:
    // Sends the request for the file, from where the partial file ends.
    void sendRequest();
    void onHead();
    // A piece of the body, written to the partial file; runs inside the
    // exchange's transfer, so a refusal is only noted (noteStop).
    bool write(const char* data, qint64 size) override;
    void onExchangeFinished();
    // Drops the running exchange without its signals.
    void dropExchange();
    // Whether `needed` more bytes fit beside the reserve; otherwise notes a
    // NoSpace failure and returns false.
    bool fitsFreeSpace(qint64 needed);
    // Fills m_failure for a failed write with errno `error`, and returns the
    // English description.
    QString writeFailure(int error);
    // Notes why this side ends the attempt; `fatal`: an answer, not a
    // dropped connection, so no retry.
    void noteStop(FailureKind kind, const QString& error, bool fatal);
    // Ends the attempt from this side: the exchange is dropped and the
    // attempt's end handled on the next turn of the event loop.
    void stopAttempt(FailureKind kind, const QString& error, bool fatal);
    void stopAttempt();
    void endAttempt();
    // The answer came whole: checks, verifies and renames the file.
    void completeFile();
    void retryOrFail(FailureKind kind, const QString& error);
    void fail(FailureKind kind, const QString& error);
    void finish(Outcome outcome, const QString& error = {});

    QPointer<HttpExchange> m_exchange;
    std::chrono::milliseconds m_stallLimit = kDefaultStallLimit;
    QUrl m_url;
    QString m_destination;
    QFile m_file;
    Verifier m_verifier;
    FreeSpaceProbe m_freeSpace;
    qint64 m_expectedSize = -1;
    // Bytes in the partial file, kept beside the file to spare a query per chunk.
    qint64 m_onDisk = 0;
    // Without an announced size, where the free space is looked at next.
    qint64 m_nextSpaceCheck = 0;
    qint64 m_total = -1;
    bool m_acceptsRanges = false;
    bool m_headersChecked = false;
    bool m_done = false;
    int m_retries = 0;
    bool m_fatal = false;
    qint64 m_attemptStartSize = 0;
    // Set when this side stopped the attempt, with why.
    QString m_stopError;
    FailureKind m_stopFailure = FailureKind::None;
    Failure m_failure;
};

// "Not enough free space: needs N, has M." in the interface language.
QString notEnoughSpaceText(qint64 neededBytes, qint64 availableBytes, InterfaceLanguage language);

} // namespace qrv
