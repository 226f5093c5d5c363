// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv {

// One exported time slice of a recording: its own file, and where it lies
// in the source, in seconds.
struct AudioSegment {
    QString url;
    double start = 0.0;
    double end = 0.0;
};

} // namespace qrv
