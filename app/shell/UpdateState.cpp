// SPDX-License-Identifier: MIT
#include "shell/UpdateState.h"

namespace qrv {

void UpdateState::setAvailableVersion(const std::optional<QString>& version)
{
    if (m_availableVersion == version)
        return;
    m_availableVersion = version;
    emit availableVersionChanged(m_availableVersion);
}

void UpdateState::setUpdateAvailable(bool available)
{
    if (m_isUpdateAvailable == available)
        return;
    m_isUpdateAvailable = available;
    emit isUpdateAvailableChanged(available);
}

void UpdateState::recordUpdateFound(const QString& displayVersion)
{
    setAvailableVersion(displayVersion);
    setUpdateAvailable(true);
}

void UpdateState::recordNoUpdate()
{
    setAvailableVersion(std::nullopt);
    setUpdateAvailable(false);
}

} // namespace qrv

#include "moc_UpdateState.cpp"
