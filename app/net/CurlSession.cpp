// SPDX-License-Identifier: MIT
#include "net/CurlSession.h"

#include "net/HttpExchange.h"
#include "net/NetLog.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <mutex>

namespace qrv {

namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CurlSession::CurlSession(QObject* parent) : QObject(parent)
{
    initialiseCurlOnce();
    m_multi = curl_multi_init();
    if (!m_multi) {
        m_setUp = CURLM_OUT_OF_MEMORY;
    } else {
        for (const CURLMcode code : {curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlSession::onSocket),
                                     curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this),
                                     curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlSession::onTimer),
                                     curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this),
                                     curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX))}) {
            if (m_setUp == CURLM_OK)
                m_setUp = code;
        }
    }
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlSession::~CurlSession()
{
    const QList<curl_socket_t> sockets = m_watches.keys();
    for (curl_socket_t socket : sockets)
        dropWatch(socket);
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

CurlSession* CurlSession::shared()
{
    QCoreApplication* app = QCoreApplication::instance();
    Q_ASSERT(app && QThread::currentThread() == app->thread());
    static QPointer<CurlSession> main;
    if (!main)
        main = new CurlSession(app);
    return main;
}

CURLMcode CurlSession::add(HttpExchange* exchange, CURL* easy)
{
    if (m_setUp != CURLM_OK)
        return m_setUp;
    const CURLMcode code = curl_multi_add_handle(m_multi, easy);
    if (code == CURLM_OK)
        m_running.append(exchange);
    return code;
}

void CurlSession::remove(HttpExchange* exchange, CURL* easy)
{
    if (const CURLMcode code = curl_multi_remove_handle(m_multi, easy); code != CURLM_OK)
        qCWarning(lcNet) << "libcurl did not take a transfer back:" << curl_multi_strerror(code);
    m_touched.removeAll(exchange);
    m_running.removeAll(exchange);
}

void CurlSession::goawayHeard(const QByteArray& connection, quint32 lastStream)
{
    // Called inside libcurl's callback: each exchange only notes it.
    for (HttpExchange* exchange : std::as_const(m_running))
        exchange->goawayHeard(connection, lastStream);
}

void CurlSession::touch(HttpExchange* exchange)
{
    if (!m_touched.contains(exchange))
        m_touched.append(exchange);
    // Inside act() the touched exchanges are delivered as it returns; only a
    // touch from elsewhere (a reader's read letting a paused transfer go on)
    // needs a turn of the event loop of its own.
    if (!m_acting && !m_deliveryQueued) {
        m_deliveryQueued = true;
        QMetaObject::invokeMethod(this, &CurlSession::deliverTouched, Qt::QueuedConnection);
    }
}

void CurlSession::deliverTouched()
{
    m_deliveryQueued = false;
    const QList<QPointer<HttpExchange>> touched = std::exchange(m_touched, {});
    for (const QPointer<HttpExchange>& exchange : touched) {
        if (exchange)
            exchange->deliver();
    }
}

int CurlSession::onSocket(CURL* /*easy*/, curl_socket_t socket, int what, void* self, void* /*socketData*/)
{
    auto* session = static_cast<CurlSession*>(self);
    if (what == CURL_POLL_REMOVE) {
        session->dropWatch(socket);
        return 0;
    }
    Watch& watch = session->m_watches[socket];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !watch.read) {
        watch.read = new QSocketNotifier(socket, QSocketNotifier::Read, session);
        connect(watch.read, &QSocketNotifier::activated, session,
                [session, socket] { session->act(socket, CURL_CSELECT_IN); });
    }
    if (wantWrite && !watch.write) {
        watch.write = new QSocketNotifier(socket, QSocketNotifier::Write, session);
        connect(watch.write, &QSocketNotifier::activated, session,
                [session, socket] { session->act(socket, CURL_CSELECT_OUT); });
    }
    if (watch.read)
        watch.read->setEnabled(wantRead);
    if (watch.write)
        watch.write->setEnabled(wantWrite);
    return 0;
}

void CurlSession::dropWatch(curl_socket_t socket)
{
    const auto it = m_watches.constFind(socket);
    if (it == m_watches.cend())
        return;
    // A notifier may be the one whose signal runs now: it goes later.
    for (QSocketNotifier* notifier : {it->read, it->write}) {
        if (!notifier)
            continue;
        notifier->setEnabled(false);
        notifier->disconnect(this);
        notifier->deleteLater();
    }
    m_watches.erase(it);
}

int CurlSession::onTimer(CURLM* /*multi*/, long timeoutMs, void* self)
{
    auto* session = static_cast<CurlSession*>(self);
    if (timeoutMs < 0)
        session->m_timer.stop();
    else
        session->m_timer.start(int(timeoutMs));
    return 0;
}

void CurlSession::act(curl_socket_t socket, int events)
{
    int running = 0;
    m_acting = true;
    // A failure here is libcurl's own (out of memory, a socket it does not
    // know): the transfers it concerns end through their messages or limits.
    if (const CURLMcode code = curl_multi_socket_action(m_multi, socket, events, &running); code != CURLM_OK)
        qCWarning(lcNet) << "libcurl could not act on a socket:" << curl_multi_strerror(code);
    takeMessages();
    m_acting = false;
    deliverTouched();
}

void CurlSession::takeMessages()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        HttpExchange* exchange = nullptr;
        if (curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &exchange) != CURLE_OK)
            exchange = nullptr;
        const CURLcode code = message->data.result;
        if (exchange) {
            exchange->transferDone(int(code));
            if (!m_touched.contains(exchange))
                m_touched.append(exchange);
        }
    }
}

} // namespace qrv

#include "moc_CurlSession.cpp"
