// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace qrv {

// One entry of the in-memory developer log. Identified by `id`; equality
// covers all three fields.
struct DeveloperLogEntry {
    QUuid id;
    QDateTime timestamp;
    // The title, then each detail line, joined by "\n".
    QString message;

    friend bool operator==(const DeveloperLogEntry&, const DeveloperLogEntry&) = default;
};

} // namespace qrv
