// SPDX-License-Identifier: MIT
#include "dictation/InsertionsDuringRecording.h"

#include "core/AppSettings.h"
#include "core/TranscriptionState.h"
#include "dictation/InsertionText.h"
#include "dictation/QuickInsertPanel.h"
#include "dictation/RecordingInsertions.h"
#include "dictation/VoiceInputSound.h"

#include <QPointer>
#include <QUuid>

namespace qrv {

InsertionsDuringRecording::InsertionsDuringRecording(const AppSettings& settings, const TranscriptionState& state,
                                                     RecordingInsertions& insertions, SoundPlayer* sounds,
                                                     QuickInsertPanel* panel, QObject* parent)
    : QObject(parent), m_settings(settings), m_state(state), m_insertions(insertions), m_sounds(sounds), m_panel(panel)
{
    connect(&m_insertions, &RecordingInsertions::inserted, this, &InsertionsDuringRecording::showFeedback);
}

void InsertionsDuringRecording::insertClipboard()
{
    if (m_state.isRecording())
        m_insertions.insertClipboard();
}

void InsertionsDuringRecording::showQuickInsertPanel()
{
    if (!m_panel)
        return;
    if (!m_projectFileMode || !m_panel->hasActiveProject()) {
        m_panel->close();
        return;
    }
    QPointer<InsertionsDuringRecording> self(this);
    m_panel->show(m_settings.interfaceLanguage(), [self](const PinnedProjectFile& file, bool insertPath) {
        if (self)
            self->insertProjectFile(file, insertPath);
    });
}

void InsertionsDuringRecording::closeQuickInsertPanel()
{
    if (m_panel)
        m_panel->close();
}

void InsertionsDuringRecording::insertProjectFile(const PinnedProjectFile& file, bool insertPath)
{
    if (m_projectFileMode && m_state.isRecording())
        m_insertions.insertProjectFile(file, insertPath);
}

void InsertionsDuringRecording::showFeedback(const QString& text)
{
    const QString preview = InsertionText::insertionPreview(text);
    if (preview.isEmpty())
        return;
    // The insertion sound has its own switch in the settings; the bubble
    // always shows.
    if (m_settings.insertionFeedbackSoundEnabled())
        VoiceInputSound::play(m_sounds, QStringLiteral("insertion-09"),
                              m_settings.insertionFeedbackSoundVolumeMultiplier());
    m_feedbackEvent = InsertionFeedbackEvent{QUuid::createUuid(), preview};
    emit insertionFeedbackEventChanged();
}

} // namespace qrv

#include "moc_InsertionsDuringRecording.cpp"
