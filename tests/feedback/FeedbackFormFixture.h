// SPDX-License-Identifier: MIT
#pragma once

#include "FeedbackServiceRig.h"
#include "core/AppSettings.h"
#include "feedback/ui/FeedbackForm.h"
#include "support/HandlerGate.h"
#include "support/LocalHttpServer.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeZone>

#include <memory>
#include <thread>
#include <vector>

namespace qrv::test {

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
        parts.runAfter = later.runAfter();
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
    QPlainTextEdit* messageEdit() { return find<QPlainTextEdit>("feedbackMessage"); }
    QLineEdit* emailEdit() { return find<QLineEdit>("feedbackEmail"); }
    QColor counterColour() { return find<QLabel>("feedbackCounter")->palette().color(QPalette::WindowText); }

    std::size_t received()
    {
        std::lock_guard lock(mutex);
        return bodies.size();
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
    std::vector<Confirmation> questions;
    std::unique_ptr<FeedbackForm> form;
};

} // namespace qrv::test
