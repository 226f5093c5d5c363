// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace qrv {

// Downloads one model file over HTTP into "<destination>.incomplete" and
// renames it into place once its size matches what the server announced
// (Content-Length, or the total of Content-Range). A connection that drops
// midway is resumed with a Range request where the server takes ranges, and
// started over where it does not, a few times before the download fails.
// Lives on the main thread; everything arrives through the event loop.
class ModelDownloader final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelDownloader)

public:
    enum class Outcome { Finished, Cancelled, Failed };
    Q_ENUM(Outcome)

    // Attempts in a row that bring no new bytes before the download fails.
    static constexpr int kMaxRetries = 3;

    explicit ModelDownloader(QNetworkAccessManager* network, QObject* parent = nullptr);
    ~ModelDownloader() override;

    // Starts the download; an existing "<destination>.incomplete" is resumed.
    void start(const QUrl& url, const QString& destination);
    // Stops the download; the partial file stays for the caller to remove.
    void cancel();

    static QString partialPath(const QString& destination) { return destination + QStringLiteral(".incomplete"); }

signals:
    // Bytes on disk so far and the announced total (-1 while unknown).
    void progress(qint64 received, qint64 total);
    // Emitted once. `error` is an English description for Failed, else empty;
    // `sizeBytes` is the size of the finished file.
    void finished(qrv::ModelDownloader::Outcome outcome, const QString& error, qint64 sizeBytes);

private:
    void sendRequest();
    void onMetaData();
    void onReadyRead();
    void onReplyFinished();
    void retryOrFail(const QString& error);
    void finish(Outcome outcome, const QString& error = {});

    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    QUrl m_url;
    QString m_destination;
    QFile m_file;
    qint64 m_total = -1;
    bool m_acceptsRanges = false;
    bool m_headersChecked = false;
    bool m_done = false;
    int m_retries = 0;
    bool m_fatal = false;
    qint64 m_attemptStartSize = 0;
    QString m_replyError;
};

} // namespace qrv
