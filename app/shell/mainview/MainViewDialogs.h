// SPDX-License-Identifier: MIT
#pragma once

#include "widgets/Confirmation.h"

#include <QString>

class QWidget;

namespace qrv {

// The small dialogs and messages of the main window and its history list:
// the save dialog for a recording, the file error box, the delete
// confirmation and the toast. The app shows real dialogs over `parent`
// (MessageBoxDialogs); tests record what was asked and answer it. Main
// thread only.
class MainViewDialogs {
public:
    virtual ~MainViewDialogs() = default;

    // Where the user wants the copy; empty when cancelled.
    virtual QString chooseSaveFile(QWidget* parent, const QString& title, const QString& suggestedName) = 0;
    virtual void showFileError(QWidget* parent, const QString& message) = 0;
    // Asks the question; the confirmation's own actions run on the answer.
    virtual void confirm(QWidget* parent, Confirmation confirmation) = 0;
    // A short message that goes away by itself.
    virtual void showToast(const QString& message) = 0;

protected:
    MainViewDialogs() = default;
    MainViewDialogs(const MainViewDialogs&) = default;
    MainViewDialogs& operator=(const MainViewDialogs&) = default;
};

} // namespace qrv
