// SPDX-License-Identifier: MIT
#include "dictation/VoiceInputSound.h"

#include "dictation/SoundPlayer.h"

#include <algorithm>
#include <cmath>

namespace qrv::VoiceInputSound {

std::optional<Copies> copiesFor(double multiplier)
{
    // A stored multiplier that is not a number would make every volume NaN
    // (or infinite); such a value falls back to the default loudness.
    if (!std::isfinite(multiplier))
        multiplier = kDefaultMultiplier;
    double loudness = 0.0;
    if (multiplier >= 10.0) {
        loudness = 10.0 * 0.28;
    } else {
        if (multiplier < 0.0)
            return std::nullopt;
        loudness = multiplier * 0.28;
        if (loudness == 0.0)
            return std::nullopt;
    }
    const int count = std::max(1, static_cast<int>(std::ceil(loudness)));
    return Copies{count, static_cast<float>(std::min(loudness / count, 1.0))};
}

void play(SoundPlayer* player, const QString& name, double multiplier)
{
    if (!player)
        return;
    const auto copies = copiesFor(multiplier);
    if (!copies)
        return;
    for (int i = 0; i < copies->count; ++i)
        player->play(name, copies->volume);
}

} // namespace qrv::VoiceInputSound
