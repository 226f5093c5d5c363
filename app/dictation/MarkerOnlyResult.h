// SPDX-License-Identifier: MIT
#pragma once

#include "projects/ProjectFileMarker.h"

#include <QString>

#include <chrono>

namespace qrv {

class DictationCoordinator;

// The end of a recording that holds too little speech but has markers: the
// markers' texts, in time order and one per line, are the result. It gets
// the markdown pass only (no recognition, rules, AI step or translation),
// becomes a history item that keeps the recording (so it can be retried),
// and is pasted into the remembered application or copied like any result.
// A cancel of the coordinator during the paste's wait is honoured: no
// keystroke follows it.
class MarkerOnlyResult final {
public:
    static inline const QString kLabel = QStringLiteral("marker-only recording");
    // The remembered application is brought back and given this long to settle.
    static constexpr std::chrono::milliseconds kActivationDelay{180};

    // `markers` sorted by time and not empty.
    static void finish(DictationCoordinator& owner, const QString& audioPath, const ProjectFileMarkers& markers);

    // The developer-log record "Marker-only recording assembled".
    static QStringList assemblyLines(const ProjectFileMarkers& markers, const QString& resultText);
};

} // namespace qrv
