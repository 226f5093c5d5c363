// SPDX-License-Identifier: MIT
#include "projects/ui/ContextMenuItem.h"

#include "core/Localizer.h"

#include <QAction>
#include <QMenu>

namespace qrv {

QAction* addContextMenuItem(QMenu& menu, const QString& key, InterfaceLanguage language, const QObject* receiver,
                            std::function<void()> action)
{
    const QString title = localizedString(key, language);
    QAction* item = menu.addAction(title);
    item->setToolTip(title);
    QObject::connect(item, &QAction::triggered, receiver, [action = std::move(action)] {
        if (action)
            action();
    });
    return item;
}

} // namespace qrv
