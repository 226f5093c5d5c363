// SPDX-License-Identifier: MIT
#include "core/TranscriptionError.h"

namespace qrv {

QString TranscriptionError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::networkError:
        return QStringLiteral("Network error: ") + m_message;
    case Kind::noAPIKey:
        return QStringLiteral("OpenAI API key is missing. Add it in Settings.");
    case Kind::modelNotReady:
        return QStringLiteral("Whisper model is not ready. Wait for the download to finish.");
    case Kind::audioFileError:
        return QStringLiteral("Audio file error.");
    }
    return {};
}

} // namespace qrv
