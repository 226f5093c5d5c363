// SPDX-License-Identifier: MIT
#include "core/TranscriptionState.h"

namespace qrv {

TranscriptionState TranscriptionState::result(const QString& original, const std::optional<QString>& translated)
{
    TranscriptionState state(Kind::result);
    state.m_original = original;
    state.m_translated = translated;
    return state;
}

} // namespace qrv
