// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QString>

#include <functional>

class QAction;
class QMenu;
class QObject;

namespace qrv {

// Adds to `menu` an item titled by the string `key` in `language`, with the
// same text as its tooltip (the menu must show tooltips). Triggering it calls
// `action`, if set, only while `receiver` lives: a row's menu has no parent
// and may outlive the row. Main thread only.
QAction* addContextMenuItem(QMenu& menu, const QString& key, InterfaceLanguage language, const QObject* receiver,
                            std::function<void()> action);

} // namespace qrv
