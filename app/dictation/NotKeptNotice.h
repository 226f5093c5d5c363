// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clipboard.h"

#include <QList>
#include <QString>

#include <functional>

namespace qrv {

// What a paste says when it could not keep `losses` (not empty) of the
// user's clipboard, each kind with its reason, in the words `localize`
// gives. Everything lost is told alone; an earlier copy put back in place
// of the latest one is told as such, with what it lacked itself.
QString notKeptNotice(const QList<ClipboardLoss>& losses, const std::function<QString(const QString& key)>& localize);

} // namespace qrv
