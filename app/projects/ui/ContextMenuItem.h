// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QAction>
#include <QString>

class QMenu;

namespace qrv {

// Adds to `menu` an item titled by the string `key` in `language`, with the
// same text as its tooltip (the menu must show tooltips). Main thread only.
QAction* addContextMenuItem(QMenu& menu, const QString& key, InterfaceLanguage language);

// The same item, which emits the row's `signal` when triggered, only while
// the row lives: a row's menu has no parent and may outlive the row.
template <typename Row>
QAction* addContextMenuItem(QMenu& menu, const QString& key, InterfaceLanguage language, Row* row,
                            void (Row::*signal)())
{
    QAction* item = addContextMenuItem(menu, key, language);
    QObject::connect(item, &QAction::triggered, row, signal);
    return item;
}

} // namespace qrv
