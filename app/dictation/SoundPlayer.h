// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv {

// Plays one copy of a named short sound ("Pop", "Tink", "insertion-09") at a
// volume in 0...1; copies may overlap. Returns false when the sound cannot
// be found or read (the copy is skipped).
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual bool play(const QString& name, float volume) = 0;
};

} // namespace qrv
