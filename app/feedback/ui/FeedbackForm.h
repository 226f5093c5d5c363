// SPDX-License-Identifier: MIT
#pragma once

#include "feedback/FeedbackAttachments.h"
#include "feedback/FeedbackDraft.h"
#include "feedback/FeedbackSubmissionError.h"
#include "widgets/Confirmation.h"
#include "widgets/DelayedWork.h"

#include <QUuid>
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
// dictation, or a general report or feature request. It validates what the
// user typed, previews the attachments exactly as they will be sent, hands
// the report to the feedback service and replaces itself with the result.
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
    static constexpr std::chrono::milliseconds kValidationPulse{3000};

    struct Result {
        bool isSuccess = false;
        QString title;
        QString message;
    };

    FeedbackForm(FeedbackFormParts parts, FeedbackInitialContext context, QWidget* parent = nullptr);
    ~FeedbackForm() override;

    const FeedbackDraft& draft() const { return m_draft; }
    const FeedbackInitialContext& context() const { return m_draft.context; }
    bool isSubmitting() const { return m_isSubmitting; }
    const std::optional<Result>& result() const { return m_result; }
    // Whether closing the form would lose something: typed input not yet
    // sent, or a report on its way.
    bool hasUnsentInput() const;
    bool showsEmailError() const;
    bool showsMessageError() const;
    bool canSend() const;

    // The attachment text as the preview shows it and the report sends it.
    QString attachedLogs() const;

    // The send button's action.
    void submit();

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
    void triggerValidationPulse();
    void showResult(Result result);
    QString text(const char* key) const;
    FeedbackAttachments attachments() const;

    FeedbackFormParts m_parts;
    FeedbackDraft m_draft;
    bool m_isSubmitting = false;
    bool m_hasEditedEmail = false;
    bool m_hasEditedMessage = false;
    bool m_hasEditedTitle = false;
    bool m_showValidationPulse = false;
    QUuid m_validationPulseId;
    std::optional<Result> m_result;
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
};

} // namespace qrv
