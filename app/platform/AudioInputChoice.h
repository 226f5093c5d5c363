// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AudioSourceBackend.h"

#include <QString>

namespace qrv {

// Which input the app records for the user's choice of microphone: the one
// decision that a press, its microphone check, the permission row, the
// warm-up and the settings' level meter all take, so that none of them opens
// one input while another says a different one is used.
struct AudioInputChoice {
    // Why nothing is opened: None when `source` is to be opened, else
    // ServerUnreachable or ServerNotAnswering (the sources could not be
    // listed), NoMicrophone (the server has no microphone) or
    // DefaultInputIsMonitor (the system default was asked for, and it is an
    // output's monitor while a microphone is there).
    CaptureOpenFailure refusal = CaptureOpenFailure::None;
    // The source to open: the chosen microphone by its name, or "" for the
    // server's default input.
    QString source;
    QString detail; // the reason's text when refused, for logs and error texts
};

// The decision over a listing of the server's sources. `chosen` is the
// source the user chose in the settings ("" for the system default): a
// chosen microphone that is listed is recorded, whatever the default is; one
// that is not (unplugged) counts as the system default. The system default
// is recorded unless it is an output's monitor; with no microphone at all
// nothing is.
AudioInputChoice chooseInput(const AudioSourceList& list, const QString& chosen);

// Lists the backend's sources, decides with chooseInput() and opens the
// source it chose. A refusal comes back as the open's failure; a stream
// that lands on an output's monitor all the same (the default changed
// meanwhile) fails as chooseInput() would have refused it. `source`, when
// given, receives the source that was asked for. Blocks as the backend's
// calls do; any thread but the backend's own.
CaptureOpenResult openChosenInput(AudioSourceBackend& backend, const QString& chosen, const CaptureFormat& format,
                                  CaptureCallbacks callbacks, QString* source = nullptr);

} // namespace qrv
