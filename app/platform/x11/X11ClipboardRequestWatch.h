// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <utility>

namespace qrv {

// Counts, by the client that asked, the requests for the data of the
// CLIPBOARD content this application serves that were answered with that
// data. The request is seen as it reaches the X connection Qt uses, before
// Qt answers it; it counts only once Qt hands out the content's data for it
// (answered(), called by the content as its data is read). A request Qt
// refuses (it came as the clipboard changed hands) gave the client nothing
// of ours and is not counted. Requests for the list of formats or the time
// of ownership are not data: an application asks for those before it
// decides to paste, and a clipboard manager asks for them too.
//
// Every resource an X client creates carries its connection's id base, so
// the window a client asks from (often a hidden one of its own) and the
// window that had the focus are told to be the same application's by it.
//
// Main thread only; installed on the running QGuiApplication for the
// watch's lifetime.
class X11ClipboardRequestWatch final : public QAbstractNativeEventFilter {
public:
    // The answered requests for one written content, by client. The
    // content keeps it (it may outlive the watch).
    struct Answers {
        QHash<quint32, int> byClient;
        // The client whose request Qt is answering now, if any.
        std::optional<quint32> answering;
        // Called as the content's data is handed out.
        void answered()
        {
            if (answering)
                ++byClient[*std::exchange(answering, std::nullopt)];
        }
    };

    X11ClipboardRequestWatch();
    ~X11ClipboardRequestWatch() override;
    X11ClipboardRequestWatch(const X11ClipboardRequestWatch&) = delete;
    X11ClipboardRequestWatch& operator=(const X11ClipboardRequestWatch&) = delete;

    // Starts counting for a new written content; what it returns is the
    // count that content's data reports to.
    std::shared_ptr<Answers> restart();
    // Data requests answered since the restart for the client that created
    // `window`.
    int dataRequestsFrom(quint64 window) const;
    // Whether `window` was created on this application's own connection.
    bool isOwnWindow(quint64 window) const;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    quint32 clientOf(quint64 window) const { return quint32(window) & ~m_resourceMask; }

    quint32 m_resourceMask = 0;
    quint32 m_ownBase = 0;
    quint32 m_clipboard = 0;
    quint32 m_targets = 0;
    quint32 m_timestamp = 0;
    std::shared_ptr<Answers> m_answers = std::make_shared<Answers>();
};

} // namespace qrv
