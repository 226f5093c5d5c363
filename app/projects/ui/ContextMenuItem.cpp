// SPDX-License-Identifier: MIT
#include "projects/ui/ContextMenuItem.h"

#include "core/Localizer.h"

#include <QMenu>

namespace qrv {

QAction* addContextMenuItem(QMenu& menu, const QString& key, InterfaceLanguage language)
{
    const QString title = localizedString(key, language);
    QAction* item = menu.addAction(title);
    item->setToolTip(title);
    return item;
}

} // namespace qrv
