// SPDX-License-Identifier: MIT
#include "shell/MainContent.h"

#include "shell/MainPopover.h"

#include <QWidget>

namespace qrv {

QWidget* makeMainContent(AppDelegate& delegate)
{
    Q_UNUSED(delegate);
    // The main view takes this place; until then the window is empty.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("qrv-main-content"));
    content->setFixedSize(MainPopover::kWidth, MainPopover::kHeight);
    return content;
}

} // namespace qrv
