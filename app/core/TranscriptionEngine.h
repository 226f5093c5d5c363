// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace qrv {

// Which recognition back-end turns speech into text. Stored by the settings
// under their own key as the raw value; never written into JSON records.
enum class TranscriptionEngine {
    local,  // "local": the on-device Whisper engine
    openai, // "openai": the OpenAI transcription API
};

inline constexpr std::array<TranscriptionEngine, 2> kAllTranscriptionEngines{TranscriptionEngine::local,
                                                                             TranscriptionEngine::openai};

QString rawValue(TranscriptionEngine engine);

// Exactly "local" or "openai", with case; nothing otherwise.
std::optional<TranscriptionEngine> transcriptionEngineFromRawValue(QStringView raw);

} // namespace qrv
