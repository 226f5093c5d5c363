// SPDX-License-Identifier: MIT
#pragma once

#include "FeedbackServiceRig.h"
#include "core/AppSettings.h"
#include "feedback/ui/FeedbackForm.h"
#include "support/HandlerGate.h"
#include "support/LocalHttpServer.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeZone>

#include <memory>
#include <thread>
#include <vector>

namespace qrv::test {

// A diagnostics log of about `bytes`, with `key` in every tenth record.
inline QByteArray logOfSize(qint64 bytes, const QByteArray& key)
{
    QByteArray log;
    log.reserve(bytes + 256);
    for (int i = 0; log.size() < bytes; ++i) {
        log += "{\"timestamp\":\"2026-03-14T09:26:53Z\",\"level\":\"error\",\"category\":\"history\",\"action\":"
               "\"history.save\",\"errorDescription\":\"record "
               + QByteArray::number(i) + (i % 10 == 0 ? " with " + key : QByteArray()) + "\"}\n";
    }
    return log;
}

// Work the form asked to run later, run when the test says so.
struct ManualRunAfter {
    struct Job {
        std::chrono::milliseconds delay;
        QPointer<QObject> context;
        std::function<void()> work;
    };
    std::vector<Job> jobs;

    RunAfter runAfter()
    {
        return [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
            jobs.push_back({delay, context, std::move(work)});
        };
    }
    void runAll()
    {
        std::vector<Job> due = std::move(jobs);
        jobs.clear();
        for (Job& job : due) {
            if (job.context)
                job.work();
        }
    }
};

// The feedback form on a real feedback service. The service talks to a
// local server that answers `status` with `body` (or holds its answer while
// `holdAnswers` is set), or has no address at all.
class FeedbackFormFixture {
public:
    enum class Service { answering, unconfigured };

    explicit FeedbackFormFixture(Service kind = Service::answering)
    {
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        environment.recordFailure = [](const auto&) {};
        settings = std::make_unique<AppSettings>(std::move(environment));
        server.server().Post("/api/feedback", [this](const httplib::Request& request, httplib::Response& response) {
            if (holdAnswers)
                gate.waitOpen();
            {
                std::lock_guard lock(mutex);
                bodies.push_back(request.body);
            }
            response.status = status;
            if (trickle) {
                // One byte at a time for as long as the client listens.
                response.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
                    if (!sink.write(" ", 1))
                        return false;
                    ++trickledBytes;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the server's pace
                    return true;
                });
                return;
            }
            response.set_content(body, "application/json");
        });
        server.start();
        rig = std::make_unique<FeedbackServiceRig>(kind == Service::answering ? server.baseUrl() : QString());
        item.id = QUuid(QStringLiteral("{0f8e7a6b-5c4d-4e3f-a2b1-c0d9e8f7a6b5}"));
        item.createdAt = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), QTimeZone::utc());
        item.language = RecognitionLanguage::russian;
        item.text = QStringLiteral("Открой файл README и проверь раздел установки");
        item.rawText = QStringLiteral("открой файл ридми и проверь раздел установки");
    }

    ~FeedbackFormFixture()
    {
        form.reset();
        gate.open();
    }

    FeedbackFormParts parts()
    {
        FeedbackFormParts parts;
        parts.settings = settings.get();
        parts.service = rig->service.get();
        parts.machine = FeedbackMachine{QStringLiteral("AMD Ryzen 7 7840U"), 32, QStringLiteral("Debian GNU/Linux 12")};
        parts.apiKey = [this] { return apiKey; };
        parts.homeFolder = QDir::homePath();
        parts.locale = QStringLiteral("ru_RU");
        parts.runAfter = realTimers ? timerRunAfter() : later.runAfter();
        parts.confirm = [this](QWidget*, Confirmation confirmation) { questions.push_back(std::move(confirmation)); };
        return parts;
    }

    FeedbackForm& open(const FeedbackInitialContext& context)
    {
        form = std::make_unique<FeedbackForm>(parts(), context);
        form->show();
        return *form;
    }

    template <typename T>
    T* find(const char* name)
    {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    QPushButton* sendButton() { return find<QPushButton>("feedbackSend"); }
    // Waits until the attached log's tail, read off the main thread, is in
    // the preview; true when it came.
    bool waitForAttachment()
    {
        return waitUntil([this] { return !form->state().isBuildingAttachment(); });
    }
    QPlainTextEdit* messageEdit() { return find<QPlainTextEdit>("feedbackMessage"); }
    QLineEdit* emailEdit() { return find<QLineEdit>("feedbackEmail"); }
    QColor counterColour() { return find<QLabel>("feedbackCounter")->palette().color(QPalette::WindowText); }

    std::size_t received()
    {
        std::lock_guard lock(mutex);
        return bodies.size();
    }
    // The "logs" of the last report the server received.
    QString lastSentLogs()
    {
        std::lock_guard lock(mutex);
        if (bodies.empty())
            return {};
        return QJsonDocument::fromJson(QByteArray::fromStdString(bodies.back()))
            .object()
            .value(QStringLiteral("logs"))
            .toString();
    }

    std::unique_ptr<AppSettings> settings;
    // What the server's handler uses is declared before the server, which
    // joins its handlers when it goes.
    HandlerGate gate;
    std::atomic<bool> holdAnswers = false;
    // The answer trickles in, a byte at a time, never ending.
    std::atomic<bool> trickle = false;
    std::atomic<int> trickledBytes = 0;
    std::atomic<int> status = 200;
    std::string body = "{}";
    std::mutex mutex;
    std::vector<std::string> bodies;
    LocalHttpServer server;
    std::unique_ptr<FeedbackServiceRig> rig;
    TranscriptionHistoryItem item;
    QString apiKey;
    ManualRunAfter later;
    // The form's delays run on Qt's timers instead of `later`.
    bool realTimers = false;
    std::vector<Confirmation> questions;
    std::unique_ptr<FeedbackForm> form;
};

} // namespace qrv::test
