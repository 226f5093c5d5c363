// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "projects/ProjectFileMarker.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qrv {

// The record of the last paste into another application.
struct LastInjection {
    QString originalText; // after exclusion rules and aliases, before the AI steps
    QString currentText;  // what was pasted
    int charCount = 0;
    QDateTime timestamp;
    QDateTime lastActionTimestamp;
    std::optional<QString> targetAppId; // the target's application id
    RecognitionLanguage language = RecognitionLanguage::automatic;
    ProjectFileMarkers projectFileMarkers;

    friend bool operator==(const LastInjection&, const LastInjection&) = default;
};

} // namespace qrv
