// SPDX-License-Identifier: MIT
#include "shell/mainview/HistoryPopup.h"

#include "widgets/ScreenFit.h"

#include <QEvent>
#include <QFrame>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

namespace qrv {
namespace {

// Runs `onHide` once, when the popup is hidden by any means.
class PopupHideWatcher final : public QObject {
public:
    PopupHideWatcher(QObject* popup, std::function<void()> onHide) : QObject(popup), m_onHide(std::move(onHide))
    {
        popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && m_onHide) {
            auto onHide = std::move(m_onHide);
            m_onHide = nullptr;
            onHide();
        }
        return false;
    }

private:
    std::function<void()> m_onHide;
};

} // namespace

HistoryPopup::HistoryPopup(QWidget* host) : QObject(host), m_host(host) {}

HistoryPopup::~HistoryPopup()
{
    // Its receivers may be half destroyed already (the host deletes this
    // object among its children): the popup's last hide is not announced.
    disconnect(this, &HistoryPopup::hidden, nullptr, nullptr);
    if (m_popup)
        delete m_popup.data();
}

TranscriptionHistoryView* HistoryPopup::view() const
{
    return m_popup ? m_popup->findChild<TranscriptionHistoryView*>() : nullptr;
}

TranscriptionHistoryView* HistoryPopup::open(HistoryViewParts parts, QWidget* anchor)
{
    auto* popup = new QFrame(m_host, Qt::Popup);
    popup->setObjectName(QStringLiteral("historyPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* view = new TranscriptionHistoryView(std::move(parts), popup);
    layout->addWidget(view);
    m_popup = popup;
    // The watcher belongs to the popup: it cannot outlive this object.
    new PopupHideWatcher(popup, [this] { emit hidden(); });
    // Above the history button, so its arrow edge faces the button; below
    // it when the screen has no room above (a main window under a top
    // tray), and always inside the screen.
    const QPointer<QWidget> anchorWidget(anchor);
    const auto place = [popup, anchorWidget] {
        if (!anchorWidget)
            return;
        const QRect button(anchorWidget->mapToGlobal(QPoint(0, 0)), anchorWidget->size());
        popup->move(ScreenFit::besideAnchor(button, popup->size(), ScreenFit::availableAreaAt(button.center()), 4));
    };
    popup->adjustSize();
    place();
    connect(view, &TranscriptionHistoryView::historyWidthChanged, popup, [popup, place] {
        popup->adjustSize();
        place();
    });
    popup->show();
    return view;
}

void HistoryPopup::close()
{
    if (m_popup)
        m_popup->close();
    m_popup = nullptr;
}

} // namespace qrv

#include "moc_HistoryPopup.cpp"
