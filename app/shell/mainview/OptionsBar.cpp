// SPDX-License-Identifier: MIT
#include "shell/mainview/OptionsBar.h"

#include "core/AppSettings.h"
#include "core/KeyDisplayName.h"
#include "core/LocalizedText.h"
#include "dictation/DictationCoordinator.h"
#include "shell/mainview/LocalModelCatalog.h"
#include "shell/mainview/MainViewText.h"
#include "shell/mainview/ProjectMenuClickArea.h"
#include "shell/mainview/StateArea.h"
#include "widgets/Motion.h"
#include "widgets/Palette.h"
#include "widgets/PillButton.h"
#include "widgets/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace qrv {
namespace {

QIcon checkIcon(bool checked, const QWidget* widget)
{
    if (!checked) {
        QPixmap empty(16, 16);
        empty.fill(Qt::transparent);
        return QIcon(empty);
    }
    return symbolIcon(QStringLiteral("checkmark"), Palette::primary(widget), 16);
}

int displayRank(WhisperModel model)
{
    switch (model) {
    case WhisperModel::tiny:
        return 1;
    case WhisperModel::base:
        return 2;
    case WhisperModel::small:
        return 3;
    case WhisperModel::medium:
        return 4;
    case WhisperModel::largeV3:
        return 5;
    case WhisperModel::turbo:
        return 4;
    }
    return 0;
}

// Lets the local-engine submenu entry itself be chosen with a click, as the
// engine menu asks, besides opening its submenu on hover.
class SubmenuClickFilter final : public QObject {
public:
    SubmenuClickFilter(QMenu* menu, QAction* submenuAction, std::function<void()> onClick)
        : QObject(menu), m_menu(menu), m_action(submenuAction), m_onClick(std::move(onClick))
    {
        menu->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_menu->actionAt(mouse->position().toPoint()) != m_action)
            return false;
        m_onClick();
        m_menu->close();
        return true;
    }

private:
    QMenu* m_menu;
    QAction* m_action;
    std::function<void()> m_onClick;
};

} // namespace

OptionsBar::OptionsBar(AppSettings& settings, DictationCoordinator& coordinator, const LocalModelCatalog& localModels,
                       bool supportsLocalModels, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_coordinator(coordinator), m_localModels(localModels),
      m_supportsLocalModels(supportsLocalModels), m_record(new PillButton(this)),
      m_projectSegment(new PillButton(this)),
      m_recordingLook(new AnimatedFlag(m_record, kSegmentSwitchMilliseconds, QEasingCurve::InOutQuad)),
      m_history(new PillButton(this)), m_engine(new PillButton(this)), m_format(new PillButton(this)),
      m_language(new PillButton(this)), m_translation(new PillButton(this))
{
    setObjectName(QStringLiteral("optionsBar"));
    connect(m_recordingLook, &AnimatedFlag::valueChanged, m_projectSegment, qOverload<>(&QWidget::update));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);

    auto* pill = new QHBoxLayout();
    pill->setSpacing(1);
    m_record->setObjectName(QStringLiteral("recordButton"));
    connect(m_record, &QAbstractButton::clicked, this, &OptionsBar::recordToggleRequested);
    m_projectSegment->setObjectName(QStringLiteral("projectDictationSegment"));
    m_projectArea = new ProjectMenuClickArea(QString(), {}, {}, m_projectSegment);
    m_projectArea->setGeometry(0, 0, 24, 32);
    // The pointer opens the segment's one-item menu through the area on top
    // of it; a key press or an assistive tool presses the segment itself,
    // which starts what that item starts.
    connect(m_projectSegment, &QAbstractButton::clicked, this, [this] {
        if (!m_projectArea->testAttribute(Qt::WA_TransparentForMouseEvents))
            emit projectFileDictationRequested();
    });
    pill->addWidget(m_record);
    pill->addWidget(m_projectSegment);
    row->addLayout(pill);
    m_history->setObjectName(QStringLiteral("historyButton"));
    connect(m_history, &QAbstractButton::clicked, this, &OptionsBar::historyToggleRequested);
    row->addWidget(m_history);
    m_engine->setObjectName(QStringLiteral("engineMenuButton"));
    connect(m_engine, &QAbstractButton::clicked, this, [this] { popUp(m_engine, &OptionsBar::buildEngineMenu); });
    row->addWidget(m_engine);
    m_format->setObjectName(QStringLiteral("formatMenuButton"));
    connect(m_format, &QAbstractButton::clicked, this, [this] { popUp(m_format, &OptionsBar::buildFormatMenu); });
    row->addWidget(m_format);
    m_language->setObjectName(QStringLiteral("languageMenuButton"));
    connect(m_language, &QAbstractButton::clicked, this, [this] { popUp(m_language, &OptionsBar::buildLanguageMenu); });
    row->addWidget(m_language);
    m_translation->setObjectName(QStringLiteral("translationToggle"));
    // A switch: its checked state is the preference, whether a click, Space
    // or an assistive tool's toggle changes it.
    m_translation->setCheckable(true);
    connect(m_translation, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != m_settings.translateToEnglish())
            toggleTranslation();
    });
    row->addWidget(m_translation);
    row->addStretch(1);
}

QString OptionsBar::text(const char* key) const
{
    return mainViewText(m_settings, key);
}

void OptionsBar::setProjectMenuPressed(bool pressed)
{
    m_isProjectMenuPressed = pressed;
    refresh();
}

QString OptionsBar::languageLabel(RecognitionLanguage language)
{
    switch (language) {
    case RecognitionLanguage::automatic:
        return QStringLiteral("Auto");
    case RecognitionLanguage::russian:
        return QStringLiteral("Ru");
    case RecognitionLanguage::english:
        return QStringLiteral("En");
    case RecognitionLanguage::ukrainian:
        return QStringLiteral("Uk");
    }
    return QString();
}

bool OptionsBar::isRecordingUnavailable() const
{
    if (m_coordinator.state().isRecording())
        return false;
    return mainViewEngineMessage(m_coordinator, m_settings).has_value();
}

QString OptionsBar::recordButtonHelp() const
{
    if (m_coordinator.state().isRecording())
        return text("stop");
    if (const auto message = mainViewEngineMessage(m_coordinator, m_settings))
        return *message;
    return text("record") + QStringLiteral(" (")
           + keyDisplayName(m_settings.toggleHotkey(), m_settings.interfaceLanguage()) + QStringLiteral(")");
}

void OptionsBar::refresh()
{
    const TranscriptionState& state = m_coordinator.state();
    const bool recording = state.isRecording();
    const bool transcribing = state.isTranscribing();
    const bool idleOrResult = state.isIdle() || state.isResult();
    const bool unavailable = isRecordingUnavailable();
    // The segment's colours cross-fade between the idle and the recording
    // look as the recording flag's animation runs.
    m_recordingLook->setOn(recording);
    const AnimatedFlag* recordingLook = m_recordingLook;
    auto segmentFill = [recordingLook, unavailable](const QWidget* w) {
        const QColor idle = Palette::withAlpha(Palette::control(w), unavailable ? 0.55 : 1.0);
        return Palette::mix(idle, Palette::red(), recordingLook->value());
    };
    auto symbolInk = [recordingLook, unavailable](const QWidget* w) {
        const QColor idle = unavailable ? Palette::secondary(w) : Palette::primary(w);
        return Palette::mix(idle, Palette::inkOnColor(), recordingLook->value());
    };

    {
        PillButton::Look look;
        look.symbol = recording ? QStringLiteral("stop.fill") : QStringLiteral("mic.fill");
        look.symbolSize = 15;
        look.fill = segmentFill;
        look.ink = symbolInk;
        look.fixedSize = QSize(38, 32);
        look.corners = PillButton::Corners::Leading;
        m_record->setLook(look);
    }
    m_record->setEnabled(!transcribing && !unavailable);
    m_record->setToolTip(recordButtonHelp());
    // The symbol-only buttons are read by assistive tools under these names;
    // the pickers under what they choose and the choice they show.
    m_record->setAccessibleName(text(recording ? "stop" : "record"));

    {
        PillButton::Look look;
        look.symbol = QStringLiteral("chevron.down");
        look.symbolSize = 8;
        look.fill = segmentFill;
        look.ink = symbolInk;
        look.fixedSize = QSize(24, 32);
        look.corners = PillButton::Corners::Trailing;
        look.opacity = (recording || transcribing) ? 0.55 : 1.0;
        look.pressedOverlay = m_isProjectMenuPressed;
        m_projectSegment->setLook(look);
    }
    const QString projectTitle = text("projects.start_file_dictation");
    m_projectArea->update(
        projectTitle, [this](bool pressed) { setProjectMenuPressed(pressed); },
        [this] { emit projectFileDictationRequested(); });
    m_projectArea->setToolTip(projectTitle + QStringLiteral(" (")
                              + keyDisplayName(m_settings.projectFileHotkey(), m_settings.interfaceLanguage())
                              + QStringLiteral(")"));
    m_projectArea->setAttribute(Qt::WA_TransparentForMouseEvents, !idleOrResult);
    m_projectSegment->setAccessibleName(projectTitle);

    auto neutralFill = [](const QWidget* w) { return Palette::control(w); };
    auto accentFill = [](const QWidget* w) { return Palette::accent(w); };
    auto white = [](const QWidget*) { return Palette::inkOnColor(); };
    auto primary = [](const QWidget* w) { return Palette::primary(w); };

    {
        PillButton::Look look;
        look.symbol = QStringLiteral("clock.arrow.circlepath");
        look.symbolSize = 14;
        look.fill = neutralFill;
        look.ink = primary;
        look.fixedSize = QSize(34, 32);
        look.disabledOpacity = 0.55;
        m_history->setLook(look);
    }
    m_history->setEnabled(idleOrResult);
    m_history->setToolTip(text("history"));
    m_history->setAccessibleName(text("history"));

    m_engine->setVisible(m_supportsLocalModels);
    {
        PillButton::Look look;
        look.text = text(m_settings.transcriptionEngine() == TranscriptionEngine::openai ? "engine.cloud_label"
                                                                                         : "engine.local_label");
        look.fill = accentFill;
        look.ink = white;
        look.minimumSize = QSize(64, 28);
        look.disabledOpacity = 0.55;
        m_engine->setLook(look);
    }
    m_engine->setEnabled(idleOrResult);
    m_engine->setToolTip(text("engine"));
    m_engine->setAccessibleName(text("engine") + QStringLiteral(": ") + m_engine->look().text);

    const MarkdownFormattingMode mode = m_settings.markdownFormattingMode();
    const bool plain = mode == MarkdownFormattingMode::plain;
    {
        PillButton::Look look;
        look.text = localizedShortTitle(mode, m_settings.interfaceLanguage());
        look.fill = plain ? std::function<QColor(const QWidget*)>(neutralFill) : accentFill;
        look.ink = plain ? std::function<QColor(const QWidget*)>(primary) : white;
        look.minimumSize = QSize(64, 28);
        look.disabledOpacity = 0.55;
        m_format->setLook(look);
    }
    m_format->setEnabled(idleOrResult);
    m_format->setToolTip(text("markdown_formatting"));
    m_format->setAccessibleName(text("markdown_formatting") + QStringLiteral(": ")
                                + localizedTitle(mode, m_settings.interfaceLanguage()));

    {
        PillButton::Look look;
        look.text = languageLabel(m_settings.recognitionLanguage());
        look.fill = accentFill;
        look.ink = white;
        look.minimumSize = QSize(54, 28);
        look.disabledOpacity = 0.55;
        m_language->setLook(look);
    }
    m_language->setEnabled(idleOrResult);
    m_language->setToolTip(text("source_language"));
    m_language->setAccessibleName(text("source_language") + QStringLiteral(": ")
                                  + text(recognitionLanguageKey(m_settings.recognitionLanguage())));

    const bool translate = m_settings.translateToEnglish();
    {
        PillButton::Look look;
        look.symbol = QStringLiteral("character.bubble");
        look.symbolSize = 13;
        look.text = QStringLiteral("EN");
        look.textPixelSize = 11;
        look.fill = translate ? accentFill : std::function<QColor(const QWidget*)>(neutralFill);
        look.ink = translate ? white : std::function<QColor(const QWidget*)>(primary);
        look.spacing = 4;
        look.minimumSize = QSize(48, 28);
        look.disabledOpacity = 0.55;
        m_translation->setLook(look);
    }
    m_translation->setEnabled(idleOrResult);
    m_translation->setToolTip(text("translate_to_english"));
    m_translation->setAccessibleName(text("translate_to_english"));
    m_translation->setChecked(translate);
}

void OptionsBar::popUp(PillButton* button, void (OptionsBar::*build)(QMenu&))
{
    QMenu menu(this);
    (this->*build)(menu);
    menu.exec(button->mapToGlobal(QPoint(0, button->height())));
}

WhisperModel OptionsBar::selectedModel() const
{
    return WhisperModel::fromModelName(m_settings.whisperModel()).value_or(WhisperModel::base);
}

QList<WhisperModel> OptionsBar::installedWhisperModels() const
{
    const auto all = WhisperModel::allCases();
    QList<WhisperModel> models(all.begin(), all.end());
    std::stable_sort(models.begin(), models.end(),
                     [](WhisperModel a, WhisperModel b) { return displayRank(a) < displayRank(b); });
    QList<WhisperModel> installed;
    for (WhisperModel model : models)
        if (m_localModels.status(model.rawValue()).installed)
            installed.append(model);
    return installed;
}

void OptionsBar::buildEngineMenu(QMenu& menu)
{
    const bool cloud = m_settings.transcriptionEngine() == TranscriptionEngine::openai;
    // After a tab the menu draws the provider in its own column at the
    // right edge, so the label and the provider stand apart at any width.
    QAction* cloudItem = menu.addAction(checkIcon(cloud, this),
                                        text("engine.cloud_label") + QStringLiteral("\t(OpenAI)"));
    cloudItem->setObjectName(QStringLiteral("engineCloud"));
    connect(cloudItem, &QAction::triggered, this, [this] { selectCloudEngine(); });

    auto* local = menu.addMenu(checkIcon(!cloud, this), text("engine.local_label") + QStringLiteral(" (")
                                                            + selectedModel().displayName() + QStringLiteral(")"));
    local->menuAction()->setObjectName(QStringLiteral("engineLocal"));
    new SubmenuClickFilter(&menu, local->menuAction(), [this] { selectLocalEngine(); });
    const QList<WhisperModel> installed = installedWhisperModels();
    if (installed.isEmpty()) {
        QAction* none = local->addAction(text("local_models.no_installed"));
        none->setEnabled(false);
    }
    const WhisperModel selected = selectedModel();
    for (WhisperModel model : installed) {
        QAction* item = local->addAction(checkIcon(model == selected, this), model.displayName());
        item->setObjectName(QStringLiteral("model:") + model.rawValue());
        connect(item, &QAction::triggered, this, [this, model] { selectLocalModel(model); });
    }
    local->addSeparator();
    QAction* settings = local->addAction(checkIcon(false, this), text("settings"));
    settings->setObjectName(QStringLiteral("engineSettings"));
    connect(settings, &QAction::triggered, this, [this] { openSpeechRecognitionSettings(); });
}

void OptionsBar::buildFormatMenu(QMenu& menu)
{
    const MarkdownFormattingMode current = m_settings.markdownFormattingMode();
    for (MarkdownFormattingMode mode : kAllMarkdownFormattingModes) {
        QAction* item = menu.addAction(checkIcon(mode == current, this),
                                       localizedTitle(mode, m_settings.interfaceLanguage()));
        item->setObjectName(QStringLiteral("format:") + rawValue(mode));
        connect(item, &QAction::triggered, this, [this, mode] { setFormattingMode(mode); });
    }
}

const char* OptionsBar::recognitionLanguageKey(RecognitionLanguage language)
{
    switch (language) {
    case RecognitionLanguage::automatic:
        return "automatic";
    case RecognitionLanguage::russian:
        return "recognition.russian";
    case RecognitionLanguage::english:
        return "recognition.english";
    case RecognitionLanguage::ukrainian:
        return "recognition.ukrainian";
    }
    return "automatic";
}

void OptionsBar::buildLanguageMenu(QMenu& menu)
{
    const RecognitionLanguage current = m_settings.recognitionLanguage();
    for (const RecognitionLanguage language : {RecognitionLanguage::automatic, RecognitionLanguage::russian,
                                               RecognitionLanguage::english, RecognitionLanguage::ukrainian}) {
        QAction* item = menu.addAction(checkIcon(language == current, this), text(recognitionLanguageKey(language)));
        item->setObjectName(QStringLiteral("language:") + rawValue(language));
        connect(item, &QAction::triggered, this, [this, language] { setRecognitionLanguage(language); });
    }
}

void OptionsBar::selectCloudEngine()
{
    m_settings.setTranscriptionEngine(TranscriptionEngine::openai);
    m_coordinator.refreshEngineAvailabilityError(TranscriptionEngine::openai);
}

void OptionsBar::selectLocalEngine()
{
    m_settings.setTranscriptionEngine(TranscriptionEngine::local);
    m_coordinator.refreshEngineAvailabilityError(TranscriptionEngine::local);
}

void OptionsBar::selectLocalModel(WhisperModel model)
{
    m_settings.setWhisperModel(model.rawValue());
    emit localModelChosen(model.rawValue());
    m_settings.setTranscriptionEngine(TranscriptionEngine::local);
    m_coordinator.refreshEngineAvailabilityError(TranscriptionEngine::local);
}

void OptionsBar::openSpeechRecognitionSettings()
{
    emit speechRecognitionSettingsRequested();
}

void OptionsBar::setFormattingMode(MarkdownFormattingMode mode)
{
    m_settings.setMarkdownFormattingMode(mode);
}

void OptionsBar::setRecognitionLanguage(RecognitionLanguage language)
{
    m_settings.setRecognitionLanguage(language);
}

void OptionsBar::toggleTranslation()
{
    m_settings.setTranslateToEnglish(!m_settings.translateToEnglish());
}

} // namespace qrv

#include "moc_OptionsBar.cpp"
