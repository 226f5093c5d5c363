// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <memory>

namespace qrv {

class AppSettings;
class FeedbackService;
class FeedbackWindows;
class OpenAIKeyStorage;
class SystemClock;
class QtNetworkReachability;
struct HardwareProfile;

// The app's feedback parts, made once by the app delegate: the service with
// its retry queue in the preferences file, the desktop's network monitor,
// and the form's window. The service address comes from the configuration
// (QRV_FEEDBACK_BASE_URL); this build ships none. Main thread only.
class AppFeedback final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppFeedback)
public:
    AppFeedback(AppSettings& settings, OpenAIKeyStorage& openAIKey, const HardwareProfile& machine,
                QObject* parent = nullptr);
    ~AppFeedback() override;

    // The launch step: the network monitor and the queue's first pass.
    void startRetryLoop();

    FeedbackService& service() { return *m_service; }
    FeedbackWindows& windows() { return *m_windows; }

private:
    std::unique_ptr<SystemClock> m_clock;
    std::unique_ptr<QtNetworkReachability> m_reachability;
    std::unique_ptr<FeedbackService> m_service;
    std::unique_ptr<FeedbackWindows> m_windows;
};

} // namespace qrv
