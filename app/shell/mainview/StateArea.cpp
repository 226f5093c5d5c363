// SPDX-License-Identifier: MIT
#include "shell/mainview/StateArea.h"

#include "core/AppSettings.h"
#include "core/KeyDisplayName.h"
#include "core/LocalizedText.h"
#include "dictation/DictationCoordinator.h"
#include "shell/mainview/LocalModelCatalog.h"
#include "shell/mainview/MainViewText.h"
#include "shell/mainview/RecordingIndicatorView.h"
#include "shell/mainview/ResultCard.h"
#include "widgets/ForeignName.h"
#include "widgets/Palette.h"
#include "widgets/PillButton.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TinyLoadingSpinner.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace qrv {
namespace {

QLabel* symbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbolPixmap(symbol, color, size, parent->devicePixelRatioF()));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* captionLabel(const QString& text, const QColor& color, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setText(withLongRunsElided(text, label->fontMetrics(), kLongestCaptionRunWidth));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(color)));
    return label;
}

} // namespace

StateArea::StateArea(AppSettings& settings, DictationCoordinator& coordinator, const TranscriptionHistoryStore& history,
                     const LocalModelCatalog& localModels, AudioRecorder* recorder, Clipboard* clipboard,
                     RunAfter runAfter, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_coordinator(coordinator), m_history(history), m_localModels(localModels),
      m_recorder(recorder), m_clipboard(clipboard), m_runAfter(std::move(runAfter)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("stateArea"));
    m_layout->setContentsMargins(12, 12, 12, 12);
    setMinimumHeight(92);
}

QString StateArea::text(const char* key) const
{
    return mainViewText(m_settings, key);
}

std::optional<QString> StateArea::engineMessage() const
{
    return mainViewEngineMessage(m_coordinator, m_settings);
}

double StateArea::clampedProgress(double progress)
{
    if (!std::isfinite(progress))
        return 0.0;
    return std::clamp(progress, 0.0, 1.0);
}

std::optional<std::pair<WhisperModel, double>> StateArea::downloadingModel() const
{
    if (m_settings.transcriptionEngine() != TranscriptionEngine::local)
        return std::nullopt;
    const auto model = WhisperModel::fromModelName(m_settings.whisperModel());
    if (!model)
        return std::nullopt;
    const LocalModelStatus status = m_localModels.status(model->rawValue());
    if (!status.downloadProgress)
        return std::nullopt;
    return std::make_pair(*model, *status.downloadProgress);
}

StateArea::Content StateArea::decide() const
{
    const TranscriptionState& state = m_coordinator.state();
    // A recording or recognition in progress keeps its indicator and its
    // Cancel button even when the engine became unusable meanwhile.
    if (state.isRecording())
        return Content::recording;
    if (state.isTranscribing())
        return Content::transcribing;
    if (m_coordinator.isStartingRecording())
        return Content::starting;
    const bool engineNotReady = engineMessage().has_value();
    if (!engineNotReady && state.isResult())
        return Content::result;
    if (downloadingModel())
        return Content::download;
    if (engineNotReady)
        return Content::engineNotReady;
    if (m_coordinator.errorMessage())
        return Content::error;
    return Content::hint;
}

void StateArea::refresh()
{
    const Content content = decide();
    if (content == Content::result) {
        const TranscriptionState& state = m_coordinator.state();
        const QString shown = state.translated() ? *state.translated() : state.original();
        if (m_content != Content::result || !m_resultCard)
            rebuild(content);
        m_resultCard->refresh(shown, m_resultActivity);
        return;
    }
    if (content == Content::recording) {
        if (m_content != Content::recording || !m_indicator)
            rebuild(content);
        return;
    }
    // The idle panels and the spinner are cheap: rebuilt when what they show
    // changes.
    QString signature = QString::number(static_cast<int>(content)) + QLatin1Char('|')
                        + QString::number(static_cast<int>(m_settings.interfaceLanguage()));
    if (content == Content::download) {
        const auto download = downloadingModel();
        signature += QString::number(download->first) + QLatin1Char('|')
                     + QString::number(clampedProgress(download->second), 'f', 4);
    } else if (content == Content::engineNotReady) {
        signature += *engineMessage() + QString::number(static_cast<int>(m_settings.transcriptionEngine()));
    } else if (content == Content::error) {
        signature += *m_coordinator.errorMessage() + QString::number(static_cast<int>(m_coordinator.errorRemedy()));
    } else if (content == Content::hint) {
        signature += keyDisplayName(m_settings.toggleHotkey(), m_settings.interfaceLanguage());
    }
    if (content != m_content || signature != m_signature || !m_current)
        rebuild(content);
    m_signature = signature;
}

void StateArea::rebuild(Content content)
{
    if (m_current) {
        m_layout->removeWidget(m_current);
        delete m_current;
    }
    m_current = nullptr;
    m_indicator = nullptr;
    m_resultCard = nullptr;
    m_content = content;
    switch (content) {
    case Content::recording: {
        m_indicator = new RecordingIndicatorView(m_recorder, m_settings.interfaceLanguage(), m_runAfter, this);
        connect(&m_coordinator, &DictationCoordinator::insertionFeedbackEventChanged, m_indicator,
                [indicator = m_indicator, &vm = m_coordinator] {
                    indicator->insertionFeedbackEventChanged(vm.insertionFeedbackEvent());
                });
        m_current = m_indicator;
        break;
    }
    case Content::transcribing:
        m_current = makeWorkingView(text("transcribing"), true);
        break;
    case Content::starting:
        m_current = makeWorkingView(text("starting_recording"), false);
        break;
    case Content::result:
        m_resultCard = new ResultCard(m_settings, m_coordinator, m_history, m_clipboard, m_runAfter, this);
        connect(m_resultCard, &ResultCard::retryRequested, this, &StateArea::retryRequested);
        connect(m_resultCard, &ResultCard::improveRequested, this, &StateArea::improveRequested);
        connect(m_resultCard, &ResultCard::downloadRequested, this, &StateArea::downloadRequested);
        connect(m_resultCard, &ResultCard::reportRequested, this, &StateArea::reportRequested);
        connect(m_resultCard, &ResultCard::deleteRequested, this, &StateArea::deleteRequested);
        m_current = m_resultCard;
        break;
    default:
        m_current = makeIdlePanel(content);
        break;
    }
    // Centred vertically in the area, as tall as its content.
    m_layout->addWidget(m_current, 0);
    m_layout->setAlignment(m_current, content == Content::recording ? Qt::Alignment() : Qt::AlignVCenter);
}

QWidget* StateArea::makeIdlePanel(Content content)
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("idlePanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addStretch(1);
    const QColor secondary = Palette::secondary(this);
    switch (content) {
    case Content::download: {
        const auto download = downloadingModel();
        const double progress = clampedProgress(download->second);
        column->addWidget(symbolLabel(QStringLiteral("arrow.down.circle"), Palette::accent(this), 18, panel));
        column->addWidget(
            captionLabel(text("local_model_downloading").arg(download->first.displayName()), secondary, 11, panel));
        auto* bar = new QProgressBar(panel);
        bar->setObjectName(QStringLiteral("downloadProgress"));
        bar->setRange(0, 1000);
        bar->setValue(qRound(progress * 1000));
        bar->setTextVisible(false);
        bar->setMaximumWidth(240);
        bar->setFixedHeight(6);
        column->addWidget(bar, 0, Qt::AlignHCenter);
        auto* percent = captionLabel(text("download_percent").arg(static_cast<int>(progress * 100)), secondary, 10,
                                     panel);
        percent->setObjectName(QStringLiteral("downloadPercent"));
        column->addWidget(percent);
        break;
    }
    case Content::engineNotReady: {
        column->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle"), Palette::orange(), 18, panel));
        auto* message = captionLabel(*engineMessage(), secondary, 11, panel);
        message->setObjectName(QStringLiteral("engineMessage"));
        column->addWidget(message);
        const bool local = m_settings.transcriptionEngine() == TranscriptionEngine::local;
        auto* settings = new QPushButton(text(local ? "choose" : "go_to_settings"), panel);
        settings->setObjectName(QStringLiteral("settingsShortcut"));
        settings->setToolTip(text(local ? "whisper_model" : "openai_api"));
        settings->setDefault(true);
        connect(settings, &QPushButton::clicked, this, &StateArea::speechRecognitionSettingsRequested);
        column->addSpacing(4);
        column->addWidget(settings, 0, Qt::AlignHCenter);
        if (!local) {
            auto* link = new QPushButton(text("openai_key_help.title"), panel);
            link->setObjectName(QStringLiteral("openAIKeyHelpLink"));
            link->setFlat(true);
            link->setCursor(Qt::PointingHandCursor);
            link->setToolTip(link->text());
            QFont font = link->font();
            font.setPixelSize(11);
            link->setFont(font);
            link->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 6px; }"
                                               "QPushButton:hover { background: %2; border-radius: 4px; }")
                                    .arg(Palette::css(Palette::accent(this)),
                                         Palette::css(Palette::withAlpha(Palette::accent(this), 0.1))));
            connect(link, &QPushButton::clicked, this, &StateArea::openAIKeyHelpRequested);
            column->addSpacing(12);
            column->addWidget(link, 0, Qt::AlignHCenter);
        }
        break;
    }
    case Content::error: {
        column->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle"), Palette::orange(), 18, panel));
        auto* message = captionLabel(*m_coordinator.errorMessage(), secondary, 11, panel);
        message->setObjectName(QStringLiteral("errorMessage"));
        column->addWidget(message);
        if (m_coordinator.errorRemedy() == FailureRemedy::checkOpenAIKey) {
            // The refused key is mended where it is kept.
            auto* settings = new QPushButton(text("go_to_settings"), panel);
            settings->setObjectName(QStringLiteral("settingsShortcut"));
            settings->setToolTip(text("openai_api"));
            settings->setDefault(true);
            connect(settings, &QPushButton::clicked, this, &StateArea::speechRecognitionSettingsRequested);
            column->addSpacing(4);
            column->addWidget(settings, 0, Qt::AlignHCenter);
        }
        break;
    }
    default: {
        column->addWidget(
            symbolLabel(QStringLiteral("waveform.and.mic"), Palette::withAlpha(secondary, 0.5), 24, panel));
        auto* hint = captionLabel(resultPlaceholderText(keyDisplayName(m_settings.toggleHotkey(),
                                                                       m_settings.interfaceLanguage()),
                                                        m_settings.interfaceLanguage()),
                                  Palette::withAlpha(secondary, 0.7), 11, panel);
        hint->setObjectName(QStringLiteral("hintText"));
        column->addWidget(hint);
        break;
    }
    }
    column->addStretch(1);
    return panel;
}

QWidget* StateArea::makeWorkingView(const QString& caption, bool cancel)
{
    auto* view = new QWidget(this);
    view->setObjectName(cancel ? QStringLiteral("transcribingView") : QStringLiteral("startingView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addStretch(1);
    auto* spinner = new TinyLoadingSpinner(Palette::secondary(this), 18, 2, view);
    spinner->setObjectName(cancel ? QStringLiteral("transcribingSpinner") : QStringLiteral("startingSpinner"));
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* label = captionLabel(caption, Palette::secondary(this), 11, view);
    label->setObjectName(QStringLiteral("workingCaption"));
    column->addWidget(label);
    if (cancel) {
        auto* button = new QPushButton(text("cancel"), view);
        button->setObjectName(QStringLiteral("cancelTranscription"));
        button->setToolTip(button->text());
        connect(button, &QPushButton::clicked, this, [this] { m_coordinator.cancelTranscription(); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return view;
}

} // namespace qrv

#include "moc_StateArea.cpp"
