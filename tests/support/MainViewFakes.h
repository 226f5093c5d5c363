// SPDX-License-Identifier: MIT
#pragma once
// Fakes of what the main window is handed: the local models, the rework of
// a history item, the utility windows and the dialogs. Each records what it
// was asked and answers from fields the test sets.

#include "shell/mainview/LocalModelCatalog.h"
#include "shell/mainview/MainViewDialogs.h"
#include "shell/mainview/TranscriptionRework.h"
#include "shell/mainview/UtilityWindowHost.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <map>

namespace qrv::test {

// Models by stored id; an unknown id is not installed.
class FakeLocalModelCatalog final : public LocalModelCatalog {
public:
    LocalModelStatus status(const QString& modelId) const override { return statuses.value(modelId); }
    void select(const QString& modelId) override { selected.append(modelId); }

    QHash<QString, LocalModelStatus> statuses;
    QStringList selected;
};

// Records the items; the work ends when the test runs its `done` from
// pendingWork.
class FakeTranscriptionRework final : public TranscriptionRework {
public:
    void retry(const TranscriptionHistoryItem& item, std::function<void()> done) override
    {
        retries.append(item.id);
        pendingWork.append(std::move(done));
    }
    void improve(const TranscriptionHistoryItem& item, std::function<void()> done) override
    {
        improvements.append(item.id);
        pendingWork.append(std::move(done));
    }

    QList<QUuid> retries;
    QList<QUuid> improvements;
    QList<std::function<void()>> pendingWork;
};

// Open windows with their close callbacks; closing one runs it, as the
// app's window host does.
class FakeUtilityWindowHost final : public UtilityWindowHost {
public:
    void present(AppWindow id, std::function<void()> onClose) override { open[id] = std::move(onClose); }
    void presentPermissions(std::function<void()> onDone, std::function<void()> onClose) override
    {
        permissionsDone = std::move(onDone);
        present(AppWindow::permissionsSheet, std::move(onClose));
    }
    void close(AppWindow id) override
    {
        const auto it = open.find(id);
        if (it == open.end())
            return;
        std::function<void()> onClose = std::move(it->second);
        open.erase(it);
        if (onClose)
            onClose();
    }
    void openRecognitionFeedback(const TranscriptionHistoryItem& item) override
    {
        if (onReport)
            onReport(item);
        reports.append(item.id);
    }
    void closeFeedback() override { ++feedbackClosed; }

    std::map<AppWindow, std::function<void()>> open;
    // The Done button of the permissions window last presented.
    std::function<void()> permissionsDone;
    QList<QUuid> reports;
    int feedbackClosed = 0;
    // Runs first at each report (a test looks at the app at that moment).
    std::function<void(const TranscriptionHistoryItem&)> onReport;
};

// Answers the save dialog with saveTarget and records every question.
class FakeMainViewDialogs final : public MainViewDialogs {
public:
    QString chooseSaveFile(QWidget*, const QString&, const QString& suggestedName) override
    {
        suggestedNames.append(suggestedName);
        return saveTarget;
    }
    void showFileError(QWidget*, const QString& message) override { fileErrors.append(message); }
    void confirm(QWidget*, Confirmation confirmation) override { confirmations.append(std::move(confirmation)); }
    void showToast(const QString& message) override { (sharedToasts ? *sharedToasts : toasts).append(message); }

    QStringList suggestedNames;
    QString saveTarget;
    QStringList fileErrors;
    QList<Confirmation> confirmations;
    QStringList toasts;
    // Where the toasts go instead, when the test keeps one list for them all.
    QStringList* sharedToasts = nullptr;
};

} // namespace qrv::test
