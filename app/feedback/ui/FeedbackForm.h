// SPDX-License-Identifier: MIT
#pragma once

#include "feedback/FeedbackAttachments.h"
#include "feedback/FeedbackFormState.h"
#include "widgets/Confirmation.h"
#include "widgets/DelayedWork.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace qrv {

class AppSettings;
class FeedbackService;
class TextFieldChrome;
class TinyLoadingSpinner;

// What the feedback form is built with; all of it outlives the form.
struct FeedbackFormParts {
    AppSettings* settings = nullptr;
    FeedbackService* service = nullptr;
    FeedbackMachine machine;
    // The stored OpenAI key, so that attachments never carry it.
    std::function<QString()> apiKey;
    QString homeFolder;
    // The user's locale, as the report names it ("uk_UA").
    QString locale;
    RunAfter runAfter = timerRunAfter();
    PresentConfirmation confirm = messageBoxConfirmation();
};

// The feedback form in a window of its own: a problem report about one
// dictation, or a general report or feature request. It draws its
// FeedbackFormState (the draft, the fields in error, the attachments as they
// will be sent, the submission and its result) and hands it what the user
// does; it asks before the transcript is attached, and replaces itself with
// the result.
//
// The window is 560 wide and follows its content's height up to 720; taller
// content scrolls. Without a service address it says so before anything is
// typed, and its send button stays off. Main thread only.
class FeedbackForm final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedbackForm)
public:
    static constexpr int kWidth = 560;
    static constexpr int kMaxHeight = 720;
    static constexpr int kMinHeight = 320;

    FeedbackForm(FeedbackFormParts parts, FeedbackInitialContext context, QWidget* parent = nullptr);
    ~FeedbackForm() override;

    FeedbackFormState& state() { return *m_state; }
    const FeedbackFormState& state() const { return *m_state; }

signals:
    // The user closed the form from its result panel.
    void closeRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void retranslate();
    void refresh();
    void fitHeight();
    void onEmailEdited(const QString& text);
    void onTranscriptToggled(bool checked);
    QString text(const char* key) const;

    FeedbackFormParts m_parts;
    FeedbackFormState* m_state;
    bool m_refreshing = false;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QLabel* m_headerIcon = nullptr;
    QLabel* m_headerTitle = nullptr;
    QWidget* m_formPanel = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_typeLabel = nullptr;
    QComboBox* m_type = nullptr;
    QLabel* m_emailLabel = nullptr;
    QLineEdit* m_email = nullptr;
    TextFieldChrome* m_emailChrome = nullptr;
    QLabel* m_emailHelp = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLineEdit* m_title = nullptr;
    QLabel* m_messageLabel = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QLabel* m_messageHelp = nullptr;
    QLabel* m_counter = nullptr;
    QWidget* m_toggles = nullptr;
    QCheckBox* m_includeAppLog = nullptr;
    QCheckBox* m_includeDiagnostics = nullptr;
    QCheckBox* m_includeTranscript = nullptr;
    QWidget* m_previewBlock = nullptr;
    QLabel* m_previewLabel = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    QPushButton* m_send = nullptr;
    TinyLoadingSpinner* m_spinner = nullptr;
    QLabel* m_privacy = nullptr;
    QWidget* m_resultPanel = nullptr;
    QLabel* m_resultIcon = nullptr;
    QLabel* m_resultTitle = nullptr;
    QLabel* m_resultMessage = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_formClose = nullptr; // the form's own way out when nothing can be sent
};

} // namespace qrv
