// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qrv {

class OpenAIKeyEntry;
class TextFieldChrome;
class TinyLoadingSpinner;

// The OpenAI key rows of the speech-recognition page: the masked key field,
// the delete, help and save buttons with the spinner of a running check, and
// the status line (the problem in red, or the stored mark in green). All the
// state is the entry's; the section only shows it and forwards the clicks.
// The help button asks for the key help (helpRequested).
class OpenAIKeySection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpenAIKeySection)

public:
    OpenAIKeySection(OpenAIKeyEntry& entry, InterfaceLanguage language, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* helpButton() const { return m_help; }
    QPushButton* saveButton() const { return m_save; }
    TinyLoadingSpinner* spinner() const { return m_spinner; }
    // The shown status text ("" when none).
    QString statusText() const;

signals:
    void helpRequested();

private:
    void refresh();

    OpenAIKeyEntry& m_entry;
    InterfaceLanguage m_language;
    TextFieldChrome* m_chrome;
    QLineEdit* m_field;
    QPushButton* m_delete;
    QPushButton* m_help;
    QPushButton* m_save;
    TinyLoadingSpinner* m_spinner;
    QWidget* m_problemRow;
    QLabel* m_problemText;
    QWidget* m_storedRow;
};

} // namespace qrv
