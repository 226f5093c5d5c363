// SPDX-License-Identifier: MIT
#include "shell/mainview/CurrentResultActions.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "dictation/DictationCoordinator.h"
#include "history/TranscriptionHistoryStore.h"
#include "history/ui/DeleteHistoryItemConfirmation.h"
#include "history/ui/RecordingDownload.h"
#include "shell/mainview/MainViewDialogs.h"
#include "shell/mainview/TranscriptionRework.h"
#include "shell/mainview/UtilityWindowHost.h"

namespace qrv {

CurrentResultActions::CurrentResultActions(const AppSettings& settings, DictationCoordinator& coordinator,
                                           TranscriptionHistoryStore& history, TranscriptionRework& rework,
                                           UtilityWindowHost& windows, MainViewDialogs& dialogs, QWidget* dialogParent)
    : QObject(dialogParent), m_settings(settings), m_coordinator(coordinator), m_history(history), m_rework(rework),
      m_windows(windows), m_dialogs(dialogs), m_dialogParent(dialogParent)
{}

CurrentResultActions::~CurrentResultActions() = default;

void CurrentResultActions::start(ResultActivity activity)
{
    m_activity = activity;
    emit activityChanged();
}

void CurrentResultActions::retry(const TranscriptionHistoryItem& item)
{
    if (!item.hasAudioFile() || m_activity != ResultActivity::none)
        return;
    start(ResultActivity::retrying);
    std::weak_ptr<bool> alive = m_lifetime;
    m_rework.retry(item, [this, alive] {
        if (!alive.expired())
            start(ResultActivity::none);
    });
}

void CurrentResultActions::improve(const TranscriptionHistoryItem& item)
{
    if (m_activity != ResultActivity::none)
        return;
    if (item.text.trimmed().isEmpty() && item.rawText.trimmed().isEmpty())
        return;
    start(ResultActivity::improving);
    std::weak_ptr<bool> alive = m_lifetime;
    m_rework.improve(item, [this, alive] {
        if (!alive.expired())
            start(ResultActivity::none);
    });
}

void CurrentResultActions::download(const TranscriptionHistoryItem& item)
{
    downloadAudioRecording(
        item, m_settings.interfaceLanguage(),
        [this](const QString& title, const QString& suggestedName) {
            return m_dialogs.chooseSaveFile(m_dialogParent, title, suggestedName);
        },
        [this](const QString& message) { m_dialogs.showFileError(m_dialogParent, message); });
}

void CurrentResultActions::report(const TranscriptionHistoryItem& item)
{
    m_windows.openRecognitionFeedback(item);
}

void CurrentResultActions::requestDelete(const QUuid& id)
{
    m_pendingDeleteID = id;
    m_dialogs.confirm(m_dialogParent, deleteHistoryItemConfirmation(
                                          m_settings.interfaceLanguage(), m_lifetime,
                                          [this] { confirmPendingDelete(); }, [this] { cancelPendingDelete(); }));
}

void CurrentResultActions::confirmPendingDelete()
{
    if (!m_pendingDeleteID)
        return;
    const QUuid id = *m_pendingDeleteID;
    const bool deleted = m_history.deleteItem(id);
    if (m_coordinator.currentHistoryItemID() == id)
        m_coordinator.resetToIdle();
    if (!deleted)
        m_dialogs.showToast(
            localizedString(QStringLiteral("history_delete_failed"), m_settings.interfaceLanguage()).left(60));
    m_pendingDeleteID.reset();
}

void CurrentResultActions::cancelPendingDelete()
{
    m_pendingDeleteID.reset();
}

} // namespace qrv

#include "moc_CurrentResultActions.cpp"
