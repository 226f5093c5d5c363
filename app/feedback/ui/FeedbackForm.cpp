// SPDX-License-Identifier: MIT
#include "feedback/ui/FeedbackForm.h"

#include "core/AppSettings.h"
#include "core/LocalizedText.h"
#include "core/Localizer.h"
#include "feedback/FeedbackService.h"
#include "widgets/Palette.h"
#include "widgets/ScreenFit.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextFieldChrome.h"
#include "widgets/TinyLoadingSpinner.h"
#include "widgets/TypeScale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qrv {

namespace {

constexpr int kSideMargin = 40; // 20 of the column and 20 around it
constexpr int kTopMargin = 20;
// The form's title and the result's, a little larger than the desktop's text.
constexpr TextStyle kHeadline = TextStyle::scaled(1.1).semibold();

QLabel* captionLabel(QWidget* parent, bool semibold)
{
    auto* label = new QLabel(parent);
    const TextStyle caption = TextStyle::scaled(0.9);
    applyTextStyle(label, semibold ? caption.semibold() : caption);
    return label;
}

QLabel* noteLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    applyTextStyle(label, TextStyle::scaled(0.82));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::secondary(parent));
    label->setPalette(palette);
    return label;
}

QWidget* block(QWidget* parent, int spacing, std::initializer_list<QWidget*> children)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children)
        layout->addWidget(child);
    return widget;
}

} // namespace

FeedbackForm::FeedbackForm(FeedbackFormParts parts, FeedbackInitialContext context, QWidget* parent)
    : QWidget(parent, Qt::Window), m_parts(std::move(parts)),
      m_state(new FeedbackFormState(FeedbackFormStateParts{*m_parts.settings, *m_parts.service, m_parts.machine,
                                                           m_parts.apiKey, m_parts.homeFolder, m_parts.locale,
                                                           m_parts.runAfter},
                                    std::move(context), this))
{
    setObjectName(QStringLiteral("qrv-feedback-form"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The title is read once, when the window opens.
    setWindowTitle(text("feedback.title"));
    build();
    connect(m_parts.settings, &AppSettings::interfaceLanguageChanged, this, [this] { retranslate(); });
    connect(m_state, &FeedbackFormState::changed, this, &FeedbackForm::refresh);
    retranslate();
}

FeedbackForm::~FeedbackForm() = default;

QString FeedbackForm::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_parts.settings->interfaceLanguage());
}

void FeedbackForm::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("feedbackScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);

    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("feedbackColumn"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(kSideMargin, kTopMargin, kSideMargin, kTopMargin);
    column->setSpacing(16);
    m_scroll->setWidget(m_column);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_headerIcon = new QLabel(m_column);
    m_headerIcon->setPixmap(symbolPixmap(QStringLiteral("envelope"), Palette::accent(this), 20, devicePixelRatioF()));
    m_headerTitle = new QLabel(m_column);
    applyTextStyle(m_headerTitle, kHeadline);
    header->addWidget(m_headerIcon);
    header->addWidget(m_headerTitle);
    header->addStretch(1);
    column->addLayout(header);

    // The form.
    m_formPanel = new QWidget(m_column);
    auto* form = new QVBoxLayout(m_formPanel);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);

    m_notice = new QLabel(m_formPanel);
    m_notice->setObjectName(QStringLiteral("notConfiguredNotice"));
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(10, 8, 10, 8);
    m_notice->setStyleSheet(QStringLiteral("QLabel#notConfiguredNotice { background: %1; border: 1px solid %2; "
                                           "border-radius: 6px; }")
                                .arg(Palette::css(Palette::withAlpha(Palette::orange(), 0.14)),
                                     Palette::css(Palette::withAlpha(Palette::orange(), 0.6))));
    form->addWidget(m_notice);

    m_typeLabel = captionLabel(m_formPanel, true);
    m_type = new QComboBox(m_formPanel);
    m_type->setObjectName(QStringLiteral("feedbackType"));
    for (FeedbackType type : kAllFeedbackTypes)
        m_type->addItem(QString(), feedbackTypeRawValue(type));
    m_type->setEnabled(!m_state->context().isRecognition());
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_refreshing || index < 0)
            return;
        m_state->setType(kAllFeedbackTypes[std::size_t(index)]);
    });
    auto* typeRow = new QHBoxLayout;
    typeRow->setSpacing(8);
    typeRow->addWidget(m_typeLabel);
    typeRow->addWidget(m_type);
    typeRow->addStretch(1);
    form->addLayout(typeRow);

    m_emailLabel = captionLabel(m_formPanel, true);
    m_email = new QLineEdit;
    m_email->setObjectName(QStringLiteral("feedbackEmail"));
    m_emailLabel->setBuddy(m_email); // assistive tools read the field by its label
    m_email->setPlaceholderText(QStringLiteral("name@example.com"));
    m_emailChrome = new TextFieldChrome(m_email, m_formPanel);
    m_emailHelp = noteLabel(m_formPanel);
    connect(m_email, &QLineEdit::textEdited, this, &FeedbackForm::onEmailEdited);
    form->addWidget(block(m_formPanel, 5, {m_emailLabel, m_emailChrome, m_emailHelp}));

    m_titleLabel = captionLabel(m_formPanel, true);
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("feedbackTitle"));
    m_titleLabel->setBuddy(m_title);
    m_title->setText(m_state->draft().title);
    auto* titleChrome = new TextFieldChrome(m_title, m_formPanel);
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& value) { m_state->editTitle(value); });
    form->addWidget(block(m_formPanel, 5, {m_titleLabel, titleChrome}));

    m_messageLabel = captionLabel(m_formPanel, true);
    m_message = new QPlainTextEdit(m_formPanel);
    m_message->setObjectName(QStringLiteral("feedbackMessage"));
    m_messageLabel->setBuddy(m_message);
    m_message->setMinimumHeight(110);
    m_message->setMaximumHeight(160);
    m_message->setTabChangesFocus(true);
    applyTextStyle(m_message, TypeScale::body);
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        if (m_refreshing)
            return;
        m_state->editMessage(m_message->toPlainText());
    });
    auto* helpRow = new QWidget(m_formPanel);
    auto* helpLayout = new QHBoxLayout(helpRow);
    helpLayout->setContentsMargins(0, 0, 0, 0);
    m_messageHelp = noteLabel(helpRow);
    m_messageHelp->setWordWrap(false);
    m_counter = noteLabel(helpRow);
    m_counter->setObjectName(QStringLiteral("feedbackCounter"));
    m_counter->setWordWrap(false);
    helpLayout->addWidget(m_messageHelp);
    helpLayout->addStretch(1);
    helpLayout->addWidget(m_counter);
    form->addWidget(block(m_formPanel, 5, {m_messageLabel, m_message, helpRow}));

    m_toggles = new QWidget(m_formPanel);
    auto* toggles = new QVBoxLayout(m_toggles);
    toggles->setContentsMargins(0, 0, 0, 0);
    toggles->setSpacing(8);
    m_includeAppLog = new QCheckBox(m_toggles);
    m_includeAppLog->setObjectName(QStringLiteral("includeAppLog"));
    m_includeDiagnostics = new QCheckBox(m_toggles);
    m_includeDiagnostics->setObjectName(QStringLiteral("includeRecognitionDiagnostics"));
    m_includeTranscript = new QCheckBox(m_toggles);
    m_includeTranscript->setObjectName(QStringLiteral("includeTranscript"));
    const FeedbackInitialContext& context = m_state->context();
    const bool recognition = context.isRecognition();
    m_includeAppLog->setVisible(!recognition);
    m_includeDiagnostics->setVisible(recognition);
    m_includeTranscript->setVisible(recognition);
    m_includeTranscript->setEnabled(recognition && context.recognitionContext()->transcript().has_value());
    toggles->addWidget(m_includeAppLog);
    toggles->addWidget(m_includeDiagnostics);
    toggles->addWidget(m_includeTranscript);
    connect(m_includeAppLog, &QCheckBox::toggled, this, [this](bool on) {
        if (m_refreshing)
            return;
        m_state->setIncludeAppLog(on);
    });
    connect(m_includeDiagnostics, &QCheckBox::toggled, this, [this](bool on) {
        if (m_refreshing)
            return;
        m_state->setIncludeRecognitionDiagnostics(on);
    });
    connect(m_includeTranscript, &QCheckBox::toggled, this, &FeedbackForm::onTranscriptToggled);
    form->addWidget(m_toggles);

    m_previewLabel = captionLabel(m_formPanel, true);
    m_preview = new QPlainTextEdit(m_formPanel);
    m_preview->setObjectName(QStringLiteral("feedbackPreview"));
    m_previewLabel->setBuddy(m_preview);
    m_preview->setReadOnly(true);
    m_preview->setFixedHeight(130);
    applyTextStyle(m_preview, TextStyle::scaled(0.85).asMonospaced());
    m_previewBlock = block(m_formPanel, 6, {m_previewLabel, m_preview});
    form->addWidget(m_previewBlock);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    m_send = new QPushButton(m_formPanel);
    m_send->setObjectName(QStringLiteral("feedbackSend"));
    m_send->setDefault(true);
    // While sending, the button shows a spinner in place of its text.
    m_spinner = new TinyLoadingSpinner(Palette::secondary(this), 14, 2, m_send);
    m_spinner->setObjectName(QStringLiteral("feedbackSpinner"));
    m_spinner->hide();
    m_privacy = noteLabel(m_formPanel);
    connect(m_send, &QPushButton::clicked, m_state, &FeedbackFormState::submit);
    m_formClose = new QPushButton(m_formPanel);
    m_formClose->setObjectName(QStringLiteral("feedbackFormClose"));
    connect(m_formClose, &QPushButton::clicked, this, &FeedbackForm::closeRequested);
    footer->addWidget(m_send, 0, Qt::AlignTop);
    footer->addWidget(m_privacy, 1);
    footer->addWidget(m_formClose, 0, Qt::AlignTop);
    form->addLayout(footer);
    column->addWidget(m_formPanel);

    // The result panel, which replaces the form.
    m_resultPanel = new QWidget(m_column);
    m_resultPanel->setObjectName(QStringLiteral("feedbackResult"));
    auto* result = new QVBoxLayout(m_resultPanel);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(12);
    auto* resultHeader = new QHBoxLayout;
    resultHeader->setSpacing(8);
    m_resultIcon = new QLabel(m_resultPanel);
    m_resultTitle = new QLabel(m_resultPanel);
    applyTextStyle(m_resultTitle, kHeadline);
    m_resultTitle->setWordWrap(true);
    resultHeader->addWidget(m_resultIcon, 0, Qt::AlignTop);
    resultHeader->addWidget(m_resultTitle, 1);
    result->addLayout(resultHeader);
    m_resultMessage = new QLabel(m_resultPanel);
    m_resultMessage->setObjectName(QStringLiteral("feedbackResultMessage"));
    m_resultMessage->setWordWrap(true);
    m_resultMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette secondary = m_resultMessage->palette();
    secondary.setColor(QPalette::WindowText, Palette::secondary(this));
    m_resultMessage->setPalette(secondary);
    result->addWidget(m_resultMessage);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    m_close = new QPushButton(m_resultPanel);
    m_close->setObjectName(QStringLiteral("feedbackClose"));
    connect(m_close, &QPushButton::clicked, this, &FeedbackForm::closeRequested);
    closeRow->addWidget(m_close);
    result->addLayout(closeRow);
    m_resultPanel->hide();
    column->addWidget(m_resultPanel);
    column->addStretch(1);
}

void FeedbackForm::retranslate()
{
    m_refreshing = true;
    m_headerTitle->setText(text("feedback.title"));
    m_notice->setText(text("feedback.not_configured_notice"));
    m_typeLabel->setText(text("feedback.type_label"));
    for (int i = 0; i < m_type->count(); ++i)
        m_type->setItemText(i, feedbackTypeTitle(kAllFeedbackTypes[std::size_t(i)],
                                                 m_parts.settings->interfaceLanguage()));
    m_emailLabel->setText(text("feedback.email_label"));
    m_email->setAccessibleName(text("feedback.email_label"));
    m_emailHelp->setText(text("feedback.email_help"));
    m_titleLabel->setText(text("feedback.title_label"));
    m_title->setAccessibleName(text("feedback.title_label"));
    m_title->setPlaceholderText(text("feedback.title_placeholder"));
    m_messageLabel->setText(text("feedback.message_label"));
    m_messageHelp->setText(text("feedback.message_help"));
    m_includeAppLog->setText(text("feedback.include_app_log"));
    m_includeDiagnostics->setText(text("feedback.include_recognition_diagnostics"));
    m_includeTranscript->setText(text("feedback.include_transcript"));
    m_previewLabel->setText(text("feedback.preview_header"));
    m_send->setText(text("feedback.send"));
    // Named also while its spinner stands in for the text.
    m_send->setAccessibleName(text("feedback.send"));
    m_send->setMinimumWidth(0);
    m_send->setMinimumWidth(m_send->sizeHint().width()); // keeps its width while the spinner shows
    m_privacy->setText(text("feedback.privacy_note"));
    m_close->setText(text("close"));
    m_formClose->setText(text("close"));
    m_refreshing = false;
    refresh();
}

void FeedbackForm::refresh()
{
    m_refreshing = true;
    const FeedbackFormState& state = *m_state;
    const FeedbackDraft& draft = state.draft();
    const std::optional<FeedbackFormState::Result>& result = state.result();
    const bool showResult = result.has_value();
    m_formPanel->setVisible(!showResult);
    m_resultPanel->setVisible(showResult);
    if (showResult) {
        m_resultIcon->setPixmap(symbolPixmap(result->isSuccess ? QStringLiteral("checkmark.circle.fill")
                                                               : QStringLiteral("exclamationmark.triangle.fill"),
                                             result->isSuccess ? Palette::green() : Palette::orange(), 18,
                                             devicePixelRatioF()));
        m_resultTitle->setText(result->title);
        m_resultMessage->setText(result->message);
    }

    m_notice->setVisible(!state.canSend());
    m_type->setCurrentIndex(draft.type == FeedbackType::bugReport ? 0 : 1);

    m_emailChrome->setError(state.showsEmailError());
    const QString outline = state.showsMessageError()
                                ? QStringLiteral("2px solid %1").arg(Palette::css(Palette::red()))
                                : QStringLiteral("1px solid %1").arg(Palette::css(Palette::separator(this)));
    // Set only when the outline changes: a new style sheet restyles the
    // field, which would cost every keystroke.
    const QString messageStyle =
        QStringLiteral("QPlainTextEdit#feedbackMessage { border: %1; border-radius: 6px; padding: 4px; }").arg(outline);
    if (m_message->styleSheet() != messageStyle)
        m_message->setStyleSheet(messageStyle);
    m_counter->setText(QString::number(draft.messageLength()) + QStringLiteral("/10000"));
    // An empty form is not yet wrong: the counter turns red once the message
    // has been typed in or a send was refused.
    QPalette counter = m_counter->palette();
    counter.setColor(QPalette::WindowText, state.showsMessageError() ? Palette::red() : Palette::secondary(this));
    m_counter->setPalette(counter);

    m_toggles->setVisible(draft.type == FeedbackType::bugReport);
    m_includeAppLog->setChecked(draft.attachments.includeAppLog);
    m_includeDiagnostics->setChecked(draft.attachments.includeRecognitionDiagnostics);
    m_includeTranscript->setChecked(draft.attachments.includeTranscript);

    const QString logs = state.attachedLogs();
    m_previewBlock->setVisible(!logs.isEmpty());
    if (m_preview->toPlainText() != logs)
        m_preview->setPlainText(logs);

    m_send->setEnabled(state.canSend() && !state.isSubmitting());
    m_send->setText(state.isSubmitting() ? QString() : text("feedback.send"));
    m_spinner->setVisible(state.isSubmitting());
    if (state.isSubmitting()) {
        const QSize spinner = m_spinner->sizeHint();
        m_spinner->setGeometry(
            QRect(QPoint((m_send->width() - spinner.width()) / 2, (m_send->height() - spinner.height()) / 2), spinner));
    }
    const bool editable = state.isEditable();
    m_email->setReadOnly(!editable);
    m_title->setReadOnly(!editable);
    m_message->setReadOnly(!editable);
    m_toggles->setEnabled(editable);
    m_type->setEnabled(editable && !state.context().isRecognition());
    // Without a service nothing typed here could go anywhere: the fields are
    // greyed out, and Close is the one thing to do.
    const bool sendable = state.canSend();
    for (QWidget* field : std::initializer_list<QWidget*>{m_email, m_title, m_message})
        field->setEnabled(sendable);
    m_privacy->setVisible(sendable);
    m_formClose->setVisible(!sendable);
    m_refreshing = false;
    fitHeight();
}

void FeedbackForm::fitHeight()
{
    // The panels are laid out before the column that holds them: a new text
    // in a panel's label (a result's message) is then sized in this pass,
    // not in a later one, and no frame shows it cut to one line.
    for (QWidget* panel : {m_formPanel, m_resultPanel}) {
        if (panel->isVisibleTo(this))
            panel->layout()->activate();
    }
    QLayout* layout = m_column->layout();
    layout->activate();
    const int width = kWidth;
    const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                   : layout->totalSizeHint().height();
    // No taller than the available area of its screen: the form scrolls
    // inside, and a form that grew (diagnostics attached) is moved back
    // onto the screen.
    const QRect area = ScreenFit::availableAreaAt(isVisible() ? frameGeometry().center() : QCursor::pos());
    const int limit = std::min(kMaxHeight, area.height() - ScreenFit::kFrameAllowance.height());
    setFixedSize(width, std::max(std::min(wanted, limit), kMinHeight));
    if (isVisible())
        ScreenFit::keepOnScreen(this);
}

void FeedbackForm::onEmailEdited(const QString& value)
{
    const int cursor = m_email->cursorPosition();
    const QString normalized = m_state->editEmail(value);
    if (normalized != value) {
        m_email->setText(normalized);
        m_email->setCursorPosition(std::min<int>(cursor, int(normalized.size())));
    }
}

void FeedbackForm::onTranscriptToggled(bool checked)
{
    if (m_refreshing)
        return;
    if (!checked) {
        m_state->setIncludeTranscript(false);
        return;
    }
    // Turning it on asks first; the box stays off until the answer is yes.
    m_refreshing = true;
    m_includeTranscript->setChecked(false);
    m_refreshing = false;
    QPointer<FeedbackForm> self(this);
    Confirmation question;
    question.title = text("feedback.include_transcript_confirm_title");
    question.message = text("feedback.include_transcript_confirm_message");
    question.cancelTitle = text("no");
    question.destructiveTitle = text("yes");
    question.onConfirm = [self] {
        if (self)
            self->m_state->setIncludeTranscript(true);
    };
    question.onCancel = [self] {
        if (self)
            self->m_state->setIncludeTranscript(false);
    };
    m_parts.confirm(this, std::move(question));
}

void FeedbackForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_formPanel)
        refresh();
}

} // namespace qrv

#include "moc_FeedbackForm.cpp"
