// SPDX-License-Identifier: MIT
#pragma once

#include "history/TranscriptionHistoryItem.h"
#include "shell/mainview/ResultCard.h"

#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

class QWidget;

namespace qrv {

class AppSettings;
class DictationCoordinator;
class MainViewDialogs;
class TranscriptionHistoryStore;
class TranscriptionRework;
class UtilityWindowHost;

// What the result card's buttons do with the shown result: retry and
// improve it through `rework` (one at a time; activity() says which runs),
// save a copy of its recording, report it, and delete it once the user
// confirms. `activityChanged` follows every start and end of a retry or an
// improvement. Dialogs open over `dialogParent`.
class CurrentResultActions final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CurrentResultActions)
public:
    CurrentResultActions(const AppSettings& settings, DictationCoordinator& coordinator,
                         TranscriptionHistoryStore& history, TranscriptionRework& rework, UtilityWindowHost& windows,
                         MainViewDialogs& dialogs, QWidget* dialogParent);
    ~CurrentResultActions() override;

    ResultActivity activity() const { return m_activity; }
    const std::optional<QUuid>& pendingDeleteID() const { return m_pendingDeleteID; }

    // Only an item with a recording, and not while another action runs.
    void retry(const TranscriptionHistoryItem& item);
    // Only an item with some text, and not while another action runs.
    void improve(const TranscriptionHistoryItem& item);
    void download(const TranscriptionHistoryItem& item);
    void report(const TranscriptionHistoryItem& item);
    // Asks first; the answer confirms or cancels the pending deletion.
    void requestDelete(const QUuid& id);
    // Deletes the pending item; the coordinator leaves a result that was it.
    void confirmPendingDelete();
    void cancelPendingDelete();

signals:
    void activityChanged();

private:
    void start(ResultActivity activity);

    const AppSettings& m_settings;
    DictationCoordinator& m_coordinator;
    TranscriptionHistoryStore& m_history;
    TranscriptionRework& m_rework;
    UtilityWindowHost& m_windows;
    MainViewDialogs& m_dialogs;
    QWidget* m_dialogParent;
    ResultActivity m_activity = ResultActivity::none;
    std::optional<QUuid> m_pendingDeleteID;
    // The rework and the dialogs may answer after this object is gone.
    std::shared_ptr<bool> m_lifetime = std::make_shared<bool>(true);
};

} // namespace qrv
