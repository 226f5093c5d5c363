// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/DictationHost.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace qrv::test {

// Records what the dictation asked of the app, in order.
class FakeDictationHost final : public DictationHost {
public:
    struct Event {
        QString name;
        QMap<QString, QString> parameters;
    };

    void showToast(const QString& message) override { toasts.append(message); }
    void sendAnalytics(const QString& name, const QMap<QString, QString>& parameters) override
    {
        events.append({name, parameters});
    }
    void showDeveloperLogPanel() override { ++developerLogPanelShown; }
    void showMicrophonePermissionAlert(const QString& message) override { microphoneAlerts.append(message); }

    QStringList toasts;
    QList<Event> events;
    int developerLogPanelShown = 0;
    QStringList microphoneAlerts;
};

} // namespace qrv::test
