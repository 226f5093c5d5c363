// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUuid>

namespace qrv {

// The trigger of the "inserted" bubble of the recording indicator: a new
// value for every insertion during a recording.
struct InsertionFeedbackEvent {
    QUuid id;
    QString preview; // one line, at most 180 characters

    friend bool operator==(const InsertionFeedbackEvent&, const InsertionFeedbackEvent&) = default;
};

} // namespace qrv
