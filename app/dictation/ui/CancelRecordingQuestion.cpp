// SPDX-License-Identifier: MIT
#include "dictation/ui/CancelRecordingQuestion.h"

#include "core/Localizer.h"

#include <QPushButton>

namespace qrv {

CancelRecordingQuestion::~CancelRecordingQuestion()
{
    delete m_box.data();
}

CancelRecordingAnswer CancelRecordingQuestion::ask(InterfaceLanguage language)
{
    if (m_box)
        return CancelRecordingAnswer::keepRecording;
    const auto text = [language](const char* key) { return localizedString(QString::fromLatin1(key), language); };
    // The question is the box's text; the title bar names the app (a title
    // equal to the text would show the question twice).
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), text("recording.cancel_confirm_title"));
    box->setInformativeText(text("recording.cancel_confirm_message"));
    QPushButton* keep = box->addButton(text("recording.continue_dictation"), QMessageBox::RejectRole);
    QPushButton* cancel = box->addButton(text("recording.cancel_recording"), QMessageBox::DestructiveRole);
    box->setEscapeButton(keep);
    box->setDefaultButton(keep);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    m_box = box;
    box->exec();
    const bool cancelled = box->clickedButton() == cancel;
    box->deleteLater();
    return cancelled ? CancelRecordingAnswer::cancelRecording : CancelRecordingAnswer::keepRecording;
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
