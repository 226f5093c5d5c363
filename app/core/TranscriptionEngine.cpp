// SPDX-License-Identifier: MIT
#include "core/TranscriptionEngine.h"

namespace qrv {

QString rawValue(TranscriptionEngine engine)
{
    switch (engine) {
    case TranscriptionEngine::local:
        return QStringLiteral("local");
    case TranscriptionEngine::openai:
        return QStringLiteral("openai");
    }
    return {};
}

std::optional<TranscriptionEngine> transcriptionEngineFromRawValue(QStringView raw)
{
    for (TranscriptionEngine engine : kAllTranscriptionEngines) {
        if (raw == rawValue(engine))
            return engine;
    }
    return std::nullopt;
}

} // namespace qrv
