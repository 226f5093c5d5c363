// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clipboard.h"

namespace qrv {

class X11ClipboardRequestWatch;

// The clipboard of the running QGuiApplication (QClipboard). Without a GUI
// application there is no clipboard: writes fail and reads give nothing.
class SystemClipboard final : public Clipboard {
public:
    SystemClipboard();
    ~SystemClipboard() override;
    SystemClipboard(const SystemClipboard&) = delete;
    SystemClipboard& operator=(const SystemClipboard&) = delete;

    bool setMimeData(std::unique_ptr<QMimeData> data) override;
    const QMimeData* mimeData() const override;
    // On X11 the count of data requests the written content has answered:
    // from other applications and from this one alike, or only from the
    // application of `byClientOf` (another one, as the X server tells by the
    // window each request comes from, or this one).
    std::optional<int> fetchesOfWrittenContent(std::optional<quint64> byClientOf = std::nullopt) const override;

private:
    std::shared_ptr<int> m_fetches;
    std::unique_ptr<X11ClipboardRequestWatch> m_requests;
};

} // namespace qrv
