// SPDX-License-Identifier: MIT
#include "feedback/QtNetworkReachability.h"

#include <QNetworkInformation>
#include <QTimer>

namespace qrv {

namespace {

bool isUsable(QNetworkInformation::Reachability reachability)
{
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

} // namespace

QtNetworkReachability::QtNetworkReachability(QObject* parent) : NetworkReachability(parent) {}

void QtNetworkReachability::start()
{
    if (m_started)
        return;
    m_started = true;
    QNetworkInformation* information = nullptr;
    if (QNetworkInformation::loadDefaultBackend())
        information = QNetworkInformation::instance();
    if (information) {
        connect(information, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) {
                    emit reachabilityChanged(isUsable(reachability));
                });
    }
    // The first report, as the backend sees the network now.
    QTimer::singleShot(0, this, [this] {
        QNetworkInformation* current = QNetworkInformation::instance();
        emit reachabilityChanged(current == nullptr || isUsable(current->reachability()));
    });
}

} // namespace qrv

#include "moc_QtNetworkReachability.cpp"
