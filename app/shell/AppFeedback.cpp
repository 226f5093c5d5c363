// SPDX-License-Identifier: MIT
#include "shell/AppFeedback.h"

#include "capture/HardwareProfile.h"
#include "core/AppSettings.h"
#include "core/OpenAIKeyStorage.h"
#include "core/ServiceEndpoints.h"
#include "feedback/FeedbackService.h"
#include "feedback/QtNetworkReachability.h"
#include "feedback/ui/FeedbackWindows.h"
#include "threads/Clock.h"

#include <QDir>
#include <QLocale>
#include <QPointer>

namespace qrv {

AppFeedback::AppFeedback(AppSettings& settings, OpenAIKeyStorage& openAIKey, const HardwareProfile& machine,
                         QObject* parent)
    : QObject(parent), m_clock(std::make_unique<SystemClock>()),
      m_reachability(std::make_unique<QtNetworkReachability>())
{
    FeedbackServiceParts service;
    service.store = &settings.store();
    service.clock = m_clock.get();
    service.reachability = m_reachability.get();
    service.baseUrl = ServiceEndpoints::feedbackBaseUrl();
    service.language = [&settings] { return settings.interfaceLanguage(); };
    m_service = std::make_unique<FeedbackService>(std::move(service));
    // The factory reset empties the queue through the service, so a retry
    // already planned or a report still out does not bring it back. The
    // settings may outlive these parts: then the reset finds no service.
    settings.registerResetParticipant(QStringLiteral("feedback queue"),
                                      [service = QPointer<FeedbackService>(m_service.get())] {
                                          if (service)
                                              service->forgetQueue();
                                      });

    FeedbackFormParts form;
    form.settings = &settings;
    form.service = m_service.get();
    form.machine = FeedbackMachine{machine.chipDisplayName, machine.memoryGB, machine.osVersion};
    form.apiKey = openAIKey.keyProvider();
    form.homeFolder = QDir::homePath();
    form.locale = QLocale::system().name();
    m_windows = std::make_unique<FeedbackWindows>(std::move(form));
}

AppFeedback::~AppFeedback() = default;

void AppFeedback::startRetryLoop()
{
    m_service->startRetryLoop();
}

} // namespace qrv

#include "moc_AppFeedback.cpp"
