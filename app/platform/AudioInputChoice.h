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
    // ChosenMicrophoneMissing when a chosen microphone is not connected and
    // the default input cannot stand in for it.
    CaptureOpenFailure refusal = CaptureOpenFailure::None;
    // The source to open: the chosen microphone by its name, or "" for the
    // server's default input.
    QString source;
    // The reason's text when refused, for logs and error texts; the chosen
    // microphone's name when it is the one missing.
    QString detail;
    // A microphone was chosen and the server does not list it now (it is
    // unplugged): it stays the choice, and is called by chosenName.
    bool chosenNotConnected = false;
    // The chosen microphone's name as people read it: the server's
    // description, also of one that went meanwhile when this process saw
    // it listed, else its identifier. Empty for the system default.
    QString chosenName;
    // The name people read of the microphone a recording opens when nothing
    // is refused: the chosen one, or the default input when it is chosen or
    // stands in for a chosen one that is not connected. Empty when refused or
    // when the server did not say which its default input is.
    QString recordedName;
    // The microphones the server lists, the ones a choice can be made from
    // (none when the server could not be asked).
    std::vector<AudioInputSource> microphones;
};

// The decision over a listing of the server's sources. `chosen` is the
// source the user chose in the settings ("" for the system default): a
// chosen microphone that is listed is recorded, whatever the default is; one
// that is not (unplugged) stays the choice and the system default stands in
// for it while the default is a microphone, else nothing is recorded and the
// missing microphone is named (ChosenMicrophoneMissing). The system default
// is recorded unless it is an output's monitor; with no microphone at all
// nothing is. The descriptions of the listed sources are remembered for the
// life of the process, so a microphone that goes is still called by its name.
AudioInputChoice chooseInput(const AudioSourceList& list, const QString& chosen);

// Lists the backend's sources, decides with chooseInput() and opens the
// source it chose. A refusal comes back as the open's failure; a stream
// that lands on an output's monitor all the same (the default changed
// meanwhile) fails as chooseInput() would have refused it. `choice`, when
// given, receives the decision (the source that was asked for, the listed
// microphones). Blocks as the backend's calls do; any thread but the
// backend's own.
CaptureOpenResult openChosenInput(AudioSourceBackend& backend, const QString& chosen, const CaptureFormat& format,
                                  CaptureCallbacks callbacks, AudioInputChoice* choice = nullptr);

} // namespace qrv
