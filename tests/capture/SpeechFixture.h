// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv::test {

// Speaks `text` with espeak-ng and converts it with sox to the recording
// format (16 kHz, mono, 16-bit WAV) at `path`. Returns false when either
// program fails.
bool writeSpeechWav(const QString& path, const QString& text);

// Seconds of audio in a 16 kHz mono 16-bit WAV made by writeSpeechWav.
double speechWavSeconds(const QString& path);

} // namespace qrv::test
