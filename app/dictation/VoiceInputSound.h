// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

class QString;

namespace qrv {
class SoundPlayer;
}

namespace qrv::VoiceInputSound {

// How a sound is played for a volume multiplier: how many copies at once
// and at what volume each (one copy plays at most at 1.0, so louder takes
// several). Nothing: play nothing (a negative or zero multiplier).
struct Copies {
    int count = 0;
    float volume = 0.0f;
};

// The multiplier used when the stored one is not a finite number.
inline constexpr double kDefaultMultiplier = 1.0;

std::optional<Copies> copiesFor(double multiplier);

// Plays the named sound as loud as the multiplier says; nothing without a
// player.
void play(SoundPlayer* player, const QString& name, double multiplier);

} // namespace qrv::VoiceInputSound
