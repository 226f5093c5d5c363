// SPDX-License-Identifier: MIT
#include "settings/ui/SettingsReset.h"

#include "capture/LocalWhisperService.h"
#include "capture/WhisperModelStore.h"
#include "core/AppSettings.h"
#include "history/TranscriptionHistoryStore.h"
#include "processing/TranscriptionFilterStore.h"
#include "processing/TranslationModelStore.h"

namespace qrv {

void SettingsReset::run()
{
    if (const auto downloading = m_parts.whisperModels.downloadingModelName())
        m_parts.whisperModels.deleteModel(*downloading); // cancels it
    if (m_parts.translation.downloadingModel())
        m_parts.translation.cancelDownload();

    m_parts.history.clearAll();
    m_parts.rules.setRules(TranscriptionFilterStore::defaultRules());
    m_parts.rules.save();

    m_parts.settings.resetAll();

    m_parts.whisperService.selectModel(m_parts.settings.whisperModel());
    m_parts.whisperModels.refreshModelStates();
    m_parts.translation.refreshModelStates();
}

} // namespace qrv
