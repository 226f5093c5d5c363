// SPDX-License-Identifier: MIT
#pragma once

#include "settings/ui/HoverHighlightButton.h"

#include <QFrame>
#include <QPointer>

namespace qrv {

// A question-mark icon (24 × 24) that shows a help text, already in the
// interface language, as its tooltip and, when clicked, in a small popup
// beside it (280 px wide, the text wrapped). A second click, or a click
// elsewhere, closes the popup.
class TooltipHelpIcon final : public HoverHighlightButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TooltipHelpIcon)

public:
    static constexpr int kPopupWidth = 280;

    explicit TooltipHelpIcon(const QString& help, QWidget* parent = nullptr);
    ~TooltipHelpIcon() override;

    QString help() const { return m_help; }
    bool isShowingHelp() const { return m_popup != nullptr; }
    // The open popup (for tests), or null.
    QFrame* popup() const { return m_popup; }

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintContent(QPainter& painter) override;

private:
    void toggleHelp();

    QString m_help;
    QPointer<QFrame> m_popup;
};

} // namespace qrv
