// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clipboard.h"

#include <QList>
#include <QPointer>
#include <QThread>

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
    // On X11, another application's content is read on a thread of its own
    // with a connection of its own (X11ClipboardReader); the destructor
    // waits for a read still under way, which is bounded by its budget.
    void readContent(std::chrono::milliseconds budget, QObject* context,
                     std::function<void(std::unique_ptr<QMimeData>)> done) override;

private:
    std::shared_ptr<int> m_fetches;
    std::unique_ptr<X11ClipboardRequestWatch> m_requests;
    QList<QPointer<QThread>> m_readers;
};

} // namespace qrv
