// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qrv {

// Whether the update check found a newer version, for the views that show an
// "update now" control. Held in memory only: every run starts with nothing
// known. Written by the app delegate's update callbacks; main thread only.
class UpdateState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateState)
public:
    explicit UpdateState(QObject* parent = nullptr) : QObject(parent) {}

    bool isUpdateAvailable() const { return m_isUpdateAvailable; }
    const std::optional<QString>& availableVersion() const { return m_availableVersion; }

    void setAvailableVersion(const std::optional<QString>& version);
    void setUpdateAvailable(bool available);

    // A valid newer version was found: the version first, then the flag.
    void recordUpdateFound(const QString& displayVersion);
    // A check found nothing (or failed): the version cleared first, then the flag.
    void recordNoUpdate();

signals:
    void isUpdateAvailableChanged(bool available);
    void availableVersionChanged(const std::optional<QString>& version);

private:
    bool m_isUpdateAvailable = false;
    std::optional<QString> m_availableVersion;
};

} // namespace qrv
