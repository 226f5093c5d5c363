// SPDX-License-Identifier: MIT
#include "dictation/ui/CancelRecordingQuestion.h"

#include "core/Localizer.h"

#include <QPushButton>

namespace qrv {

CancelRecordingQuestion::~CancelRecordingQuestion()
{
    delete m_box.data();
}

void CancelRecordingQuestion::ask(InterfaceLanguage language, QWidget* sheetParent,
                                  std::function<void(CancelRecordingAnswer)> answered)
{
    if (m_box)
        return;
    const auto text = [language](const char* key) { return localizedString(QString::fromLatin1(key), language); };
    // The question is the box's text; the title bar names the app (a title
    // equal to the text would show the question twice).
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), text("recording.cancel_confirm_title"),
                                QMessageBox::NoButton, sheetParent);
    box->setObjectName(QStringLiteral("cancelRecordingQuestion"));
    box->setInformativeText(text("recording.cancel_confirm_message"));
    QPushButton* keep = box->addButton(text("recording.continue_dictation"), QMessageBox::RejectRole);
    QPushButton* cancel = box->addButton(text("recording.cancel_recording"), QMessageBox::DestructiveRole);
    box->setEscapeButton(keep);
    box->setDefaultButton(keep);
    m_box = box;
    const auto answerOf = [box, cancel] {
        return box->clickedButton() == cancel ? CancelRecordingAnswer::cancelRecording
                                              : CancelRecordingAnswer::keepRecording;
    };
    if (sheetParent) {
        // A sheet: modal to the panel only, so the user can still see what
        // the recording is for; the answer comes when the sheet closes.
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QDialog::finished, box, [this, answerOf, answered = std::move(answered)] {
            m_box = nullptr; // answered: a new question may be asked while this one is deleted
            answered(answerOf());
        });
        box->open();
        box->raise();
        box->activateWindow();
        return;
    }
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->exec();
    const CancelRecordingAnswer answer = answerOf();
    m_box = nullptr;
    box->deleteLater();
    answered(answer);
}

bool CancelRecordingQuestion::dismiss()
{
    if (!m_box)
        return false;
    QMessageBox* box = m_box;
    m_box = nullptr;
    box->reject(); // the first button: the recording goes on
    return true;
}

} // namespace qrv
