// SPDX-License-Identifier: MIT
#include "history/ui/RecordingDownload.h"

#include "core/Localizer.h"
#include "widgets/InterfaceFileDialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace qrv {

QString suggestedRecordingFileName(const TranscriptionHistoryItem& item)
{
    QString extension;
    if (item.audioFileURL)
        extension = QFileInfo(item.audioFileURL->toLocalFile()).suffix();
    if (extension.isEmpty())
        extension = QStringLiteral("wav");
    return QStringLiteral("Quorvellantis-%1.%2")
        .arg(item.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")), extension);
}

ChooseSaveFile dialogSaveFileChooser(QWidget* parent, InterfaceLanguage language)
{
    return [parent, language](const QString& title, const QString& suggestedName) {
        InterfaceFileDialog dialog(parent, title, QDir::homePath(), language);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.selectFile(suggestedName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
}

ShowFileError messageBoxFileError(QWidget* parent)
{
    return [parent](const QString& message) { QMessageBox::warning(parent, QString(), message); };
}

RecordingDownloadOutcome downloadAudioRecording(const TranscriptionHistoryItem& item, InterfaceLanguage language,
                                                const ChooseSaveFile& choose, const ShowFileError& showError)
{
    if (!item.hasAudioFile())
        return RecordingDownloadOutcome::NoRecording;
    const QString source = item.audioFileURL->toLocalFile();
    const QString destination = choose(localizedString(QStringLiteral("history.save_recording_title"), language),
                                       suggestedRecordingFileName(item));
    if (destination.isEmpty())
        return RecordingDownloadOutcome::Cancelled;
    // Replacing the kept recording by itself would first delete it; leave it.
    if (QFileInfo(destination).canonicalFilePath() == QFileInfo(source).canonicalFilePath())
        return RecordingDownloadOutcome::SameFile;
    // The system's reason goes into a sentence of the interface language.
    const auto failed = [&](const QString& reason) {
        showError(localizedString(QStringLiteral("history.save_recording_failed"), language)
                      .arg(QFileInfo(destination).fileName(), reason));
        return RecordingDownloadOutcome::Failed;
    };
    if (QFileInfo::exists(destination)) {
        QFile existing(destination);
        if (!existing.remove())
            return failed(existing.errorString());
    }
    QFile recording(source);
    if (!recording.copy(destination))
        return failed(recording.errorString());
    return RecordingDownloadOutcome::Saved;
}

} // namespace qrv
