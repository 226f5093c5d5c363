// SPDX-License-Identifier: MIT
// The coordinator's insertions during a recording (clipboard snippets and
// project files, each confirmed by a sound and a bubble) and its sounds.
#include "dictation/DictationCoordinator.h"

#include "core/AppSettings.h"
#include "core/Clock.h"
#include "dictation/DictationHost.h"
#include "dictation/InsertionText.h"
#include "dictation/QuickInsertPanel.h"
#include "dictation/RecordingInsertions.h"
#include "dictation/SoundPlayer.h"
#include "dictation/VoiceInputSound.h"

namespace qrv {

// --- Insertions during recording ----------------------------------------------

void DictationCoordinator::insertClipboardDuringRecording()
{
    if (m_state.isRecording())
        m_insertions->insertClipboard();
}

void DictationCoordinator::showProjectQuickInsertPanel()
{
    if (!m_parts.quickInsertPanel)
        return;
    if (!m_isTemporaryProjectFileMode || !m_parts.quickInsertPanel->hasActiveProject()) {
        m_parts.quickInsertPanel->close();
        return;
    }
    QPointer<DictationCoordinator> self(this);
    m_parts.quickInsertPanel->show(m_settings.interfaceLanguage(),
                                   [self](const PinnedProjectFile& file, bool insertPath) {
                                       if (self)
                                           self->insertProjectFileMarker(file, insertPath);
                                   });
}

void DictationCoordinator::insertProjectFileMarker(const PinnedProjectFile& file, bool insertPath)
{
    if (m_isTemporaryProjectFileMode && m_state.isRecording())
        m_insertions->insertProjectFile(file, insertPath);
}

void DictationCoordinator::showInsertionFeedback(const QString& text)
{
    const QString preview = InsertionText::insertionPreview(text);
    if (preview.isEmpty())
        return;
    // The insertion sound has its own switch in the settings; the bubble
    // always shows.
    if (m_settings.insertionFeedbackSoundEnabled())
        playVoiceInputSound(QStringLiteral("insertion-09"), m_settings.insertionFeedbackSoundVolumeMultiplier());
    m_insertionFeedbackEvent = InsertionFeedbackEvent{QUuid::createUuid(), preview};
    emit insertionFeedbackEventChanged();
}

void DictationCoordinator::playVoiceInputSound(const QString& name, double multiplier)
{
    if (!m_parts.sounds)
        return;
    const auto copies = VoiceInputSound::copiesFor(multiplier);
    if (!copies)
        return;
    for (int i = 0; i < copies->count; ++i)
        m_parts.sounds->play(name, copies->volume);
}

} // namespace qrv
