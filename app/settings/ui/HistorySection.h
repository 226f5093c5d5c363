// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "widgets/DelayedWork.h"

#include <QWidget>

#include <chrono>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qrv {

class AppSettings;
class TranscriptionHistoryStore;

// The history section of the speech-recognition page: how many dictations
// the history keeps (1–50) and whether a result thrown away by an exclusion
// rule is announced.
//
// A smaller limit deletes the dictations beyond it, recordings included, so
// it is never applied on the first step down. A limit that would delete
// nothing is stored at once; one that would delete something waits: a line
// says what will go, with "Delete now" and "Keep them", and the value is
// stored when the user confirms or once it has stayed unchanged for
// kSettleDelay. Stepping on restarts the wait, so a run of clicks deletes
// once, to where it stopped; stepping back up to the stored limit, "Keep
// them", or closing the window before the wait ends deletes nothing.
// Main thread only; the settings and the history outlive the section.
class HistorySection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistorySection)

public:
    static constexpr std::chrono::milliseconds kSettleDelay{2000};

    HistorySection(AppSettings& settings, TranscriptionHistoryStore& history, RunAfter runAfter,
                   InterfaceLanguage language, QWidget* parent = nullptr);

    QSpinBox* limit() const { return m_limit; }
    QCheckBox* exclusionNotifications() const { return m_notifications; }
    // The line that tells of a pending deletion, and its two answers.
    QWidget* pendingNote() const { return m_pending; }
    QPushButton* deleteNow() const { return m_deleteNow; }
    QPushButton* keep() const { return m_keep; }
    std::optional<int> pendingLimit() const { return m_pendingLimit; }

private:
    void limitEdited(int value);
    void apply();
    void cancelPending();
    void showPending();

    AppSettings& m_settings;
    TranscriptionHistoryStore& m_history;
    RunAfter m_runAfter;
    InterfaceLanguage m_interfaceLanguage;
    QSpinBox* m_limit = nullptr;
    QCheckBox* m_notifications = nullptr;
    QWidget* m_pending = nullptr;
    QLabel* m_pendingText = nullptr;
    QPushButton* m_deleteNow = nullptr;
    QPushButton* m_keep = nullptr;
    std::optional<int> m_pendingLimit;
    // Tells a wait that a later edit or answer replaced it.
    quint64 m_generation = 0;
};

} // namespace qrv
