// SPDX-License-Identifier: MIT
#pragma once

#include "core/Localizer.h"
#include "core/SettingsFile.h"
#include "feedback/FeedbackService.h"
#include "support/FakeNetworkReachability.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"

#include <QUuid>

#include <memory>
#include <optional>

namespace qrv::test {

// A feedback service on a preferences file of the test's own, a hand-moved
// clock and a network monitor the test drives. reopen() builds a new
// service on the same file, as the next launch of the app would.
struct FeedbackServiceRig {
    explicit FeedbackServiceRig(QString baseUrl, std::chrono::milliseconds timeout = std::chrono::seconds(60))
        : m_baseUrl(std::move(baseUrl)), m_timeout(timeout),
          m_path(testTempDir() + QStringLiteral("/prefs-%1.conf").arg(QUuid::createUuid().toString(QUuid::Id128)))
    {
        reopen();
    }

    void reopen()
    {
        service.reset();
        settings = std::make_unique<SettingsFile>(m_path);
        FeedbackServiceParts parts;
        parts.store = settings.get();
        parts.clock = &clock;
        parts.reachability = &reachability;
        parts.baseUrl = m_baseUrl;
        parts.language = [this] { return language; };
        parts.requestTimeout = m_timeout;
        service = std::make_unique<FeedbackService>(std::move(parts));
    }

    // Runs submit() (or send()) to its end and gives its outcome.
    FeedbackSubmission submit(const FeedbackRequestPayload& payload) { return run(payload, true); }
    FeedbackSubmission send(const FeedbackRequestPayload& payload) { return run(payload, false); }

    QList<QueuedFeedback> storedQueue() { return service->queueStore().load(); }

    // The interface language the service words its messages in.
    InterfaceLanguage language = InterfaceLanguage::english;
    ManualClock clock;
    FakeNetworkReachability reachability;
    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<FeedbackService> service;

private:
    FeedbackSubmission run(const FeedbackRequestPayload& payload, bool submit)
    {
        std::optional<FeedbackSubmission> result;
        auto done = [&result](const FeedbackSubmission& submission) { result = submission; };
        if (submit)
            service->submit(payload, nullptr, done);
        else
            service->send(payload, nullptr, done);
        if (!waitUntil([&] { return result.has_value(); }))
            return {};
        return *result;
    }

    QString m_baseUrl;
    std::chrono::milliseconds m_timeout;
    QString m_path; // a preferences file of this rig's own
};

inline FeedbackRequestPayload
samplePayload(const QString& message = QStringLiteral("The recognized text lost its last word."))
{
    FeedbackRequestPayload payload;
    payload.type = QStringLiteral("bug_report");
    payload.message = message;
    payload.appVersion = QStringLiteral("0.1.0");
    payload.platform = QStringLiteral("Linux");
    payload.device = QStringLiteral("x86-64-v3");
    payload.locale = QStringLiteral("en_US");
    payload.severity = QStringLiteral("medium");
    return payload;
}

inline QString english(const char* key)
{
    return localizedString(QString::fromLatin1(key), InterfaceLanguage::english);
}

} // namespace qrv::test
