// SPDX-License-Identifier: MIT
// How an exchange's transfer ends: libcurl's result named as a failure, and
// whether the request goes once more, where the server cannot have taken it.
#include "net/CurlSession.h"
#include "net/HttpExchange.h"
#include "net/ProxyAddress.h"

#include <curl/curl.h>

#include <cstring>

namespace qrv {

namespace {

CURL* endingEasy(void* handle)
{
    return static_cast<CURL*>(handle);
}

} // namespace

void HttpExchange::transferDone(int result)
{
    if (m_state != State::Running)
        return;
    const auto code = CURLcode(result);
    long connectCode = 0;
    if (curl_easy_getinfo(endingEasy(m_easy), CURLINFO_HTTP_CONNECTCODE, &connectCode) != CURLE_OK)
        connectCode = 0; // no proxy's answer known
    // libcurl's own words, for the log (never for a screen on their own),
    // without the password of any address they quote (a proxy's above all).
    const QString detail = m_errorBuffer[0] ? withoutPasswords(QString::fromUtf8(m_errorBuffer), m_proxy,
                                                               std::strlen(m_errorBuffer) + 1 >= sizeof(m_errorBuffer))
                                            : QString::fromUtf8(curl_easy_strerror(code));

    Failure failure = Failure::none;
    QString message;
    if (m_callbackFailure != Failure::none) {
        failure = m_callbackFailure;
        message = m_callbackMessage;
    } else if (connectCode == 407 || (code == CURLE_OK && !m_headDone && m_status == 407)) {
        // A proxy's 407 that libcurl did not answer: to a CONNECT, or as
        // the last answer to a request in absolute form.
        failure = Failure::proxyNeedsPassword;
        message = proxyPasswordMessage();
    } else if (code == CURLE_OK) {
        // libcurl takes a connection that closes inside the head for the
        // end of an answer: no whole head is no answer.
        if (!m_headDone && m_anyAnswerByte) {
            failure = Failure::closedEarly;
            message = QStringLiteral("The connection closed before the whole answer came.");
        } else if (!m_headDone) {
            failure = Failure::closedWithoutAnswer;
            message = QStringLiteral("The connection closed without an answer.");
        }
    } else if (const QString problem = m_throughProxy ? readProxyAddress(m_proxy).problem : QString();
               !problem.isEmpty()) {
        // An address libcurl cannot read, or of no proxy's scheme: libcurl
        // quotes it whole, password and all, so its words are left out.
        failure = Failure::proxyUnusable;
        message = QStringLiteral("The proxy setting cannot be used: %1.").arg(problem);
    } else if (connectCode >= 300) {
        failure = Failure::proxyRefused;
        message = QStringLiteral("The proxy refused to connect to the server (HTTP %1).").arg(connectCode);
    } else {
        switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            failure = Failure::timedOut;
            message = QStringLiteral("The request timed out.");
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            failure = Failure::cannotResolve;
            message = QStringLiteral("The server's name could not be found (%1).").arg(detail);
            break;
        case CURLE_COULDNT_RESOLVE_PROXY:
            failure = Failure::proxyUnreachable;
            message = QStringLiteral("The proxy's name could not be found (%1).").arg(detail);
            break;
        case CURLE_COULDNT_CONNECT:
            // Through a proxy, the connection libcurl makes is to the proxy.
            failure = m_throughProxy ? Failure::proxyUnreachable : Failure::cannotConnect;
            message = (m_throughProxy ? QStringLiteral("No connection could be made to the proxy (%1).")
                                      : QStringLiteral("No connection could be made (%1)."))
                          .arg(detail);
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            failure = Failure::certificateNotTrusted;
            message = QStringLiteral("The secure connection was refused: the server's certificate is not trusted (%1).")
                          .arg(detail);
            break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_USE_SSL_FAILED:
            failure = Failure::tlsFailed;
            message = QStringLiteral("The secure connection was refused (%1).").arg(detail);
            break;
        case CURLE_PROXY:
            failure = Failure::proxyRefused;
            message = QStringLiteral("The proxy refused to connect to the server.");
            break;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_BAD_CONTENT_ENCODING:
            failure = Failure::notHttp;
            message = QStringLiteral("The server's answer is not HTTP (%1).").arg(detail);
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            failure = Failure::redirectRefused;
            message = QStringLiteral("Too many redirects");
            break;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_SEND_FAIL_REWIND:
            if (m_anyAnswerByte) {
                failure = Failure::closedEarly;
                message = QStringLiteral("The connection closed before the whole answer came.");
            } else {
                failure = Failure::closedWithoutAnswer;
                message = QStringLiteral("The connection closed without an answer.");
            }
            break;
        default:
            failure = Failure::other;
            message = QStringLiteral("The request failed (%1).").arg(detail);
            break;
        }
    }
    if (failure == Failure::closedWithoutAnswer && maySendAgain(code) && sendAgain())
        return;
    release();
    m_state = State::Ended;
    if (failure != Failure::none) {
        m_failure = failure;
        m_errorString = message;
    }
}

QString HttpExchange::proxyPasswordMessage()
{
    return QStringLiteral("The proxy asks for a password (HTTP 407).");
}

bool HttpExchange::maySendAgain(int code) const
{
    // A stream the server ended itself is its answer; a rewind refused
    // (onSeek) is a request that may have been taken whole.
    if (m_sentAgain || code == CURLE_HTTP2_STREAM || code == CURLE_SEND_FAIL_REWIND)
        return false;
    // Only a kept connection that closes as it is reused is a race the
    // request lost; a new one that closes unanswered would close again.
    CURL* easy = endingEasy(m_easy);
    long newConnections = 0;
    if (curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &newConnections) != CURLE_OK || newConnections != 0)
        return false;
    if (delivery() == Delivery::mayRepeat || m_untaken)
        return true;
    return !bodyWentOutWhole();
}

bool HttpExchange::bodyWentOutWhole() const
{
    // A request that did not go out whole cannot have been taken: the
    // server waits for all of a body its length announced. Where libcurl
    // cannot say, it may have gone whole.
    CURL* easy = endingEasy(m_easy);
    curl_off_t sent = 0;
    curl_off_t whole = -1;
    if (!easy || curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent) != CURLE_OK
        || curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &whole) != CURLE_OK)
        return true;
    return !(whole > 0 && sent < whole);
}

bool HttpExchange::mayHaveBeenTaken() const
{
    return m_state == State::Ended && m_failure != Failure::none && !m_untaken && bodyWentOutWhole();
}

bool HttpExchange::bodyReadWhole() const
{
    return m_body.atEnd();
}

bool HttpExchange::sendAgain()
{
    if (!m_body.rewind())
        return false;
    m_sentAgain = true;
    destroyTransfer();
    m_status = 0;
    m_interim = 0;
    m_headBytes = 0;
    m_untaken = false;
    m_streamId = 0;
    m_streamConnection.clear();
    m_easy = curl_easy_init();
    if (!m_easy || !configure().isEmpty()
        || curl_easy_setopt(endingEasy(m_easy), CURLOPT_FRESH_CONNECT, 1L) != CURLE_OK)
        return false;
    moved();
    return hand();
}

} // namespace qrv
