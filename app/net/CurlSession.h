// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <curl/curl.h>

class QSocketNotifier;

namespace qrv {

class HttpExchange;

// One libcurl multi handle driven by the thread's Qt event loop: a socket
// notifier for each socket libcurl watches and a timer for the wake-up it
// asks for, both calling curl_multi_socket_action. Connections stay in the
// handle's cache between requests, and several requests share one HTTP/2
// connection where the server offers it.
//
// The exchanges' signals are emitted only after libcurl returned, never
// inside its callbacks, so a slot may abort, delete or start exchanges.
class CurlSession final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CurlSession)

public:
    explicit CurlSession(QObject* parent = nullptr);
    ~CurlSession() override;

    // The process's shared session, made at its first use and gone with the
    // application object. Main thread only, as every exchange on it.
    static CurlSession* shared();

    // Starts `easy`'s transfer: what libcurl said (CURLM_OK when it took it).
    CURLMcode add(HttpExchange* exchange, CURL* easy);
    void remove(HttpExchange* exchange, CURL* easy);
    // Lets `exchange` emit what it gathered on the next turn of the event loop.
    void touch(HttpExchange* exchange);
    // Emits, now, what the touched exchanges gathered.
    void deliverTouched();
    // Tells every running exchange that the server sent a GOAWAY on
    // `connection` naming `lastStream` as the last stream it took.
    void goawayHeard(const QByteArray& connection, quint32 lastStream);

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void act(curl_socket_t socket, int events);
    void takeMessages();
    void dropWatch(curl_socket_t socket);

    CURLM* m_multi = nullptr;
    // What libcurl said when the multi handle was set up: a handle it did
    // not set up whole takes no transfer.
    CURLMcode m_setUp = CURLM_OK;
    QHash<curl_socket_t, Watch> m_watches;
    QTimer m_timer;
    QList<QPointer<HttpExchange>> m_touched;
    // The exchanges whose transfers the multi handle holds.
    QList<HttpExchange*> m_running;
    bool m_deliveryQueued = false;
    // Whether act() runs: it delivers what libcurl's callbacks touched.
    bool m_acting = false;
};

} // namespace qrv
