// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qrv {

// The download state of a local model as the main window shows it.
struct LocalModelStatus {
    bool installed = false;
    std::optional<double> downloadProgress; // set while downloading
};

// The on-device engines' models as the main window shows and picks them, by
// stored model id. The app serves it from the local recognition and
// translation services and says `changed` whenever a model's download or
// install state, or the engine's readiness, changes (the view redraws);
// tests hand in a fake. Main thread only.
class LocalModelCatalog : public QObject {
    Q_OBJECT
public:
    ~LocalModelCatalog() override = default;

    virtual LocalModelStatus status(const QString& modelId) const = 0;
    // Makes the model the one the engine loads next.
    virtual void select(const QString& modelId) = 0;

signals:
    void changed();

protected:
    LocalModelCatalog() = default;
};

} // namespace qrv
