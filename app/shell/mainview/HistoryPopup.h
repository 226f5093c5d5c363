// SPDX-License-Identifier: MIT
#pragma once

#include "history/ui/TranscriptionHistoryView.h"

#include <QObject>
#include <QPointer>

class QFrame;
class QWidget;

namespace qrv {

// The history list of the main window as a popup above the history button.
// One popup at a time; `hidden` fires once for each popup that goes away, by
// any means (a click outside, close(), a recording that closes it).
class HistoryPopup final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryPopup)
public:
    explicit HistoryPopup(QWidget* host);
    ~HistoryPopup() override;

    // Opens the popup with a new list made of `parts`, its bottom edge just
    // above `anchor`, and returns the list: the caller connects its
    // requests.
    TranscriptionHistoryView* open(HistoryViewParts parts, QWidget* anchor);
    void close();
    // The list while the popup is open, else null.
    TranscriptionHistoryView* view() const;

signals:
    void hidden();

private:
    QWidget* m_host;
    QPointer<QFrame> m_popup;
};

} // namespace qrv
