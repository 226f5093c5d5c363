// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "history/TranscriptionHistoryItem.h"

#include <QString>

#include <functional>

class QWidget;

namespace qrv {

// The name proposed for a saved copy of a recording: "Quorvellantis-", the
// dictation's local creation time as "yyyy-MM-dd-HH-mm-ss", and the
// recording's extension ("wav" when it has none).
QString suggestedRecordingFileName(const TranscriptionHistoryItem& item);

// Where the user wants the copy (a save dialog in the app); empty = cancelled.
using ChooseSaveFile = std::function<QString(const QString& title, const QString& suggestedName)>;
// Shows a file error to the user (an error box in the app).
using ShowFileError = std::function<void(const QString& message)>;

// A save dialog in `language`: its texts, dates and file types.
ChooseSaveFile dialogSaveFileChooser(QWidget* parent, InterfaceLanguage language);
ShowFileError messageBoxFileError(QWidget* parent);

enum class RecordingDownloadOutcome {
    NoRecording, // the item names no recording, or the file is gone
    Cancelled,
    Saved,
    SameFile, // the user picked the kept recording itself: left as it is
    Failed,   // the error was shown
};

// Saves a copy of the item's recording where the user chooses, replacing a
// file already there. The history item and its recording are never changed.
RecordingDownloadOutcome downloadAudioRecording(const TranscriptionHistoryItem& item, InterfaceLanguage language,
                                                const ChooseSaveFile& choose, const ShowFileError& showError);

} // namespace qrv
