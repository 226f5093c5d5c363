// SPDX-License-Identifier: MIT
#pragma once

// A local chat-completions endpoint that the tests script: its answer, or
// holding the answer until the test ends; it records what it received.
#include "support/LocalHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <condition_variable>
#include <mutex>

namespace qrv::test {

class ChatServer {
public:
    ChatServer()
    {
        m_http.server().Post("/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(m_mutex);
            ++m_requests;
            m_lastBody = QByteArray::fromStdString(req.body);
            m_lastAuthorization = QString::fromStdString(req.get_header_value("Authorization"));
            m_lastContentType = QString::fromStdString(req.get_header_value("Content-Type"));
            if (m_hold) {
                m_cv.wait(lock, [this] { return m_released; });
                return; // the client has given up by now
            }
            res.status = m_status;
            res.set_content(m_body.toStdString(), m_contentType.toStdString());
        });
        m_http.start();
        qputenv("QRV_OPENAI_BASE_URL", m_http.baseUrl().toUtf8());
    }
    ~ChatServer()
    {
        release();
        m_http.stop();
    }

    void answer(int status, const QByteArray& body, const QString& contentType = QStringLiteral("application/json"))
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_body = body;
        m_contentType = contentType;
    }
    void holdAnswers()
    {
        std::lock_guard lock(m_mutex);
        m_hold = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_cv.notify_all();
    }
    int requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    QJsonObject lastBody()
    {
        std::lock_guard lock(m_mutex);
        return QJsonDocument::fromJson(m_lastBody).object();
    }
    QString lastAuthorization()
    {
        std::lock_guard lock(m_mutex);
        return m_lastAuthorization;
    }
    QString lastContentType()
    {
        std::lock_guard lock(m_mutex);
        return m_lastContentType;
    }
    void stop() { m_http.stop(); }

private:
    qrv::test::LocalHttpServer m_http;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_status = 200;
    QByteArray m_body;
    QString m_contentType;
    bool m_hold = false;
    bool m_released = false;
    int m_requests = 0;
    QByteArray m_lastBody;
    QString m_lastAuthorization;
    QString m_lastContentType;
};

inline QByteArray chatAnswer(const QString& content, const QString& finishReason = QStringLiteral("stop"))
{
    const QJsonObject choice{{QStringLiteral("index"), 0},
                             {QStringLiteral("message"),
                              QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                          {QStringLiteral("content"), content}}},
                             {QStringLiteral("finish_reason"), finishReason}};
    return QJsonDocument(QJsonObject{{QStringLiteral("id"), QStringLiteral("chatcmpl-1")},
                                     {QStringLiteral("object"), QStringLiteral("chat.completion")},
                                     {QStringLiteral("choices"), QJsonArray{choice}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace qrv::test
