// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clipboard.h"

namespace qrv {

// The clipboard of the running QGuiApplication (QClipboard). Without a GUI
// application there is no clipboard: writes fail and reads give nothing.
class SystemClipboard final : public Clipboard {
public:
    bool setMimeData(std::unique_ptr<QMimeData> data) override;
    const QMimeData* mimeData() const override;
    // On X11 the count of data requests the written content has answered,
    // from other applications and from this one alike.
    std::optional<int> fetchesOfWrittenContent() const override;

private:
    std::shared_ptr<int> m_fetches;
};

} // namespace qrv
