// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>
#include <QString>

namespace qrv {

// An input device the user can pick: `id` is the sound server's name of the
// source ("" for the entry that stands for the system default input), `name`
// what the user reads.
struct MicrophoneDevice {
    QString id;
    QString name;

    friend bool operator==(const MicrophoneDevice&, const MicrophoneDevice&) = default;
};

} // namespace qrv

Q_DECLARE_METATYPE(qrv::MicrophoneDevice)
