// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

namespace qrv {

// The download state of a local model as the main window shows it.
struct LocalModelStatus {
    bool installed = false;
    std::optional<double> downloadProgress; // set while downloading
};

// The on-device engine's models as the main window shows and picks them, by
// stored model id. The app serves it from the local recognition service
// (the view redraws on the service's changes, which the coordinator
// relays); tests hand in a fake. Main thread only.
class LocalModelCatalog {
public:
    virtual ~LocalModelCatalog() = default;

    virtual LocalModelStatus status(const QString& modelId) const = 0;
    // Makes the model the one the engine loads next.
    virtual void select(const QString& modelId) = 0;

protected:
    LocalModelCatalog() = default;
    LocalModelCatalog(const LocalModelCatalog&) = default;
    LocalModelCatalog& operator=(const LocalModelCatalog&) = default;
};

} // namespace qrv
