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
};

} // namespace qrv
