// SPDX-License-Identifier: MIT
#include "settings/ui/SpeechRecognitionPage.h"

#include "core/AppSettings.h"
#include "core/ByteCountText.h"
#include "core/LocalizedText.h"
#include "core/Localizer.h"
#include "core/MarkdownFormattingMode.h"
#include "core/ModelDownloadFailureText.h"
#include "core/OpenAIKeyEntry.h"
#include "core/OpenAIKeyStorage.h"
#include "core/RecognitionLanguage.h"
#include "processing/LocalTranslationModel.h"
#include "processing/TranslationModelStore.h"
#include "settings/ui/DictionariesSection.h"
#include "settings/ui/ExclusionRulesSection.h"
#include "settings/ui/HistorySection.h"
#include "settings/ui/ModelMarks.h"
#include "settings/ui/OpenAIKeySection.h"
#include "settings/ui/SettingsSection.h"
#include "settings/ui/WhisperModelsSection.h"
#include "widgets/ForeignName.h"
#include "widgets/Palette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include <cmath>

namespace qrv {

namespace {

StateMark::Shape markFor(LocalTranslationModelState::Kind kind)
{
    switch (kind) {
    case LocalTranslationModelState::Kind::downloading:
        return StateMark::Shape::downloading;
    case LocalTranslationModelState::Kind::installed:
        return StateMark::Shape::installed;
    case LocalTranslationModelState::Kind::notDownloaded:
        return StateMark::Shape::notDownloaded;
    }
    return StateMark::Shape::notDownloaded;
}

QString recognitionLanguageKey(RecognitionLanguage language)
{
    switch (language) {
    case RecognitionLanguage::automatic:
        return QStringLiteral("automatic");
    case RecognitionLanguage::russian:
        return QStringLiteral("recognition.russian");
    case RecognitionLanguage::english:
        return QStringLiteral("recognition.english");
    case RecognitionLanguage::ukrainian:
        return QStringLiteral("recognition.ukrainian");
    }
    return QString();
}

} // namespace

SpeechRecognitionPage::SpeechRecognitionPage(Parts parts, InterfaceLanguage language, QWidget* parent)
    : QWidget(parent), m_parts(std::move(parts)), m_interfaceLanguage(language)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* key = new SettingsSection(text("openai_api"), this);
    key->setObjectName(QStringLiteral("qrv-section-openai_api"));
    m_keySection = new OpenAIKeySection(m_parts.keyEntry, language, key);
    connect(m_keySection, &OpenAIKeySection::helpRequested, this, &SpeechRecognitionPage::keyHelpRequested);
    key->addRow(m_keySection);
    layout->addWidget(key);

    auto* models = new SettingsSection(text("whisper_model"), this);
    models->setObjectName(QStringLiteral("qrv-section-whisper_model"));
    m_models = new WhisperModelsSection({m_parts.settings, m_parts.whisperModels, m_parts.whisperService,
                                         m_parts.profile, m_parts.confirm},
                                        language, models);
    models->addRow(m_models);
    layout->addWidget(models);

    layout->addWidget(translationSection());
    layout->addWidget(recognitionLanguageSection());
    layout->addWidget(aiCorrectionSection());
    layout->addWidget(markdownSection());
    m_dictionaries = new DictionariesSection(m_parts.settings, m_parts.analytics, language, this);
    layout->addWidget(m_dictionaries);
    if (m_parts.rules) {
        m_rules = new ExclusionRulesSection(*m_parts.rules, m_parts.confirm, language, this);
        layout->addWidget(m_rules);
    }
    if (m_parts.history) {
        m_history = new HistorySection(m_parts.settings, *m_parts.history, m_parts.runAfter, language, this);
        layout->addWidget(m_history);
    }
    layout->addStretch(1);
}

QString SpeechRecognitionPage::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_interfaceLanguage);
}

QWidget* SpeechRecognitionPage::translationSection()
{
    auto* section = new SettingsSection(text("setup.translation.title"), this);
    section->setObjectName(QStringLiteral("qrv-section-translate_to_english"));
    m_alwaysLocal = new QCheckBox(text("always_use_local_translation"), section);
    m_alwaysLocal->setObjectName(QStringLiteral("qrv-always-local-translation"));
    m_alwaysLocal->setToolTip(text("always_use_local_translation_help"));
    m_alwaysLocal->setChecked(m_parts.settings.alwaysUseLocalTranslation());
    connect(m_alwaysLocal, &QCheckBox::toggled, &m_parts.settings, &AppSettings::setAlwaysUseLocalTranslation);
    followSetting(m_alwaysLocal, m_parts.settings, &AppSettings::alwaysUseLocalTranslationChanged);
    section->addRow(m_alwaysLocal);
    section->addRow(SettingsLabels::headline(text("local_translation_models"), section));

    for (int i = 0; i < 2; ++i) {
        const LocalTranslationModel model = kAllLocalTranslationModels[size_t(i)];
        auto* row = new QWidget(section);
        row->setObjectName(QStringLiteral("qrv-translation-row-") + rawValue(model));
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 3, 0, 3);
        rowLayout->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* markHolder = new QWidget(row);
        markHolder->setFixedSize(16, 16);
        line->addWidget(markHolder);
        auto* titles = new QWidget(row);
        titles->setFixedWidth(214);
        auto* titleLayout = new QVBoxLayout(titles);
        titleLayout->setContentsMargins(0, 0, 0, 0);
        titleLayout->setSpacing(2);
        // The language pair in the interface language; the repository below
        // is a name and stays as it is.
        titleLayout->addWidget(
            new QLabel(localizedString(QStringLiteral("translation_model.") + rawValue(model), m_interfaceLanguage),
                       titles));
        QLabel* repository = SettingsLabels::caption(repositoryID(model), Palette::secondary(this), titles);
        repository->setWordWrap(false);
        titleLayout->addWidget(repository);
        line->addWidget(titles);
        QLabel* size = SettingsLabels::caption(byteCountText(approximateSizeBytes(model), m_interfaceLanguage),
                                               Palette::secondary(this), row);
        size->setWordWrap(false);
        size->setFixedWidth(74);
        line->addWidget(size);
        line->addStretch(1);
        line->addSpacing(12);
        auto* action = new QPushButton(row);
        action->setObjectName(QStringLiteral("qrv-translation-action-") + rawValue(model));
        action->setFixedWidth(128);
        action->setAutoDefault(false);
        connect(action, &QPushButton::clicked, this, [this, model] {
            TranslationModelStore& models = m_parts.translation;
            switch (models.modelState(model).kind) {
            case LocalTranslationModelState::Kind::downloading:
                models.cancelDownload();
                break;
            case LocalTranslationModelState::Kind::installed:
                models.deleteModel(model);
                break;
            case LocalTranslationModelState::Kind::notDownloaded:
                models.download(model);
                break;
            }
        });
        line->addWidget(action);
        // In place of the button for a model the server does not have.
        QWidget* notOnServer = SettingsLabels::symbolCaption(QStringLiteral("exclamationmark.triangle.fill"),
                                                             text("model.not_on_server"), Palette::orange(), row);
        notOnServer->setObjectName(QStringLiteral("qrv-translation-not-on-server-") + rawValue(model));
        notOnServer->setMinimumWidth(action->minimumWidth()); // in the buttons' column
        notOnServer->setToolTip(text("model.download.not_on_server.translation"));
        notOnServer->setAccessibleName(text("model.download.not_on_server.translation"));
        notOnServer->hide();
        line->addWidget(notOnServer);
        rowLayout->addLayout(line);
        auto* progress = new QProgressBar(row);
        progress->setRange(0, kProgressSteps);
        progress->setTextVisible(false);
        progress->setFixedHeight(6);
        rowLayout->addWidget(progress);
        m_translationRows[i] = {markHolder, action, notOnServer, progress};
        section->addRow(row);
    }

    auto* footnote = new QHBoxLayout;
    footnote->addWidget(SettingsLabels::caption(text("local_translation_runtime_note"), Palette::secondary(this),
                                                section),
                        1);
    m_translationStatus = SettingsLabels::caption(QString(), Palette::orange(), section);
    m_translationStatus->setObjectName(QStringLiteral("qrv-translation-status"));
    m_translationStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    footnote->addWidget(m_translationStatus, 1);
    section->addLayout(footnote);

    connect(&m_parts.translation, &TranslationModelStore::changed, this, &SpeechRecognitionPage::refreshTranslation);
    connect(&m_parts.translation, &TranslationModelStore::modelStatesChanged, this,
            &SpeechRecognitionPage::refreshTranslation);
    connect(&m_parts.translation, &TranslationModelStore::statusChanged, this,
            &SpeechRecognitionPage::refreshTranslation);
    refreshTranslation();
    return section;
}

void SpeechRecognitionPage::refreshTranslation()
{
    for (int i = 0; i < 2; ++i) {
        const LocalTranslationModel model = kAllLocalTranslationModels[size_t(i)];
        const LocalTranslationModelState state = m_parts.translation.modelState(model);
        TranslationRow& row = m_translationRows[i];
        // The mark is redrawn as a new shape.
        for (QWidget* old : row.mark->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete old;
        auto* mark = new StateMark(markFor(state.kind), row.mark);
        mark->show();
        QString key;
        switch (state.kind) {
        case LocalTranslationModelState::Kind::downloading:
            key = QStringLiteral("model.cancel_download");
            break;
        case LocalTranslationModelState::Kind::installed:
            key = QStringLiteral("model.delete");
            break;
        case LocalTranslationModelState::Kind::notDownloaded:
            key = QStringLiteral("download");
            break;
        }
        row.action->setText(localizedString(key, m_interfaceLanguage));
        row.action->setToolTip(row.action->text());
        row.action->setProperty("modelAction", key);
        row.action->setDefault(state.kind == LocalTranslationModelState::Kind::notDownloaded);
        // Downloading again cannot bring a model the server does not have.
        const bool notOnServer = state.kind == LocalTranslationModelState::Kind::notDownloaded
                                 && m_parts.translation.isMissingOnHub(model);
        row.action->setVisible(!notOnServer);
        row.notOnServer->setVisible(notOnServer);
        const bool downloading = state.kind == LocalTranslationModelState::Kind::downloading;
        row.progress->setVisible(downloading);
        const double progress = std::isfinite(state.progress) ? std::clamp(state.progress, 0.0, 1.0) : 0.0;
        row.progress->setValue(downloading ? int(std::lround(progress * kProgressSteps)) : 0);
    }
    // Only trouble is shown, in the interface language; the service's own
    // English words stay in the tooltip.
    const ModelStatus& status = m_parts.translation.status();
    m_translationStatus->setVisible(status.isTrouble());
    if (status.isTrouble()) {
        // Worded as the setup words it, naming the model as its row does: a
        // model the server does not have is said as such, with no "try
        // again" that cannot bring it.
        const std::optional<LocalTranslationModel> failed = m_parts.translation.failedModel();
        const QString failedName = failed ? localizedString(QStringLiteral("translation_model.") + rawValue(*failed),
                                                            m_interfaceLanguage)
                                          : QString();
        m_translationStatus->setText(status.kind == ModelStatus::Kind::clearCacheFailed
                                         ? localizedModelStatus(status, m_interfaceLanguage)
                                         : modelDownloadFailureLine(m_parts.translation.lastDownloadFailure(),
                                                                    DownloadedModelKind::translation,
                                                                    m_interfaceLanguage, failedName));
        // Why, in the interface language: what the server answered, or the
        // file or folder the app could not write, move or remove. A model
        // that could not be deleted: the folder left, named whole.
        m_translationStatus->setToolTip(plainToolTip(
            status.kind == ModelStatus::Kind::clearCacheFailed
                ? localizedClearCacheFailure(status, m_interfaceLanguage)
                : modelDownloadFailureTooltip(m_parts.translation.lastDownloadFailure(), m_interfaceLanguage)));
    }
}

QWidget* SpeechRecognitionPage::recognitionLanguageSection()
{
    auto* section = new SettingsSection(text("source_language"), this);
    section->setObjectName(QStringLiteral("qrv-section-source_language"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(text("language"), section));
    row->addStretch(1);
    m_language = new QComboBox(section);
    m_language->setToolTip(text("source_language"));
    for (RecognitionLanguage option : {RecognitionLanguage::automatic, RecognitionLanguage::russian,
                                       RecognitionLanguage::english, RecognitionLanguage::ukrainian})
        m_language->addItem(localizedString(recognitionLanguageKey(option), m_interfaceLanguage),
                            QVariant::fromValue(int(option)));
    auto show = [box = m_language](RecognitionLanguage value) {
        const int index = box->findData(QVariant::fromValue(int(value)));
        if (index >= 0 && box->currentIndex() != index)
            box->setCurrentIndex(index);
    };
    show(m_parts.settings.recognitionLanguage());
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        const auto chosen = RecognitionLanguage(m_language->itemData(index).toInt());
        // The same language again writes nothing.
        if (chosen != m_parts.settings.recognitionLanguage())
            m_parts.settings.setRecognitionLanguage(chosen);
    });
    connect(&m_parts.settings, &AppSettings::recognitionLanguageChanged, m_language, show);
    row->addWidget(m_language);
    section->addLayout(row);
    return section;
}

QWidget* SpeechRecognitionPage::aiCorrectionSection()
{
    auto* section = new SettingsSection(text("ai_correction"), this);
    section->setObjectName(QStringLiteral("qrv-section-ai_correction"));
    m_needsKey = SettingsLabels::symbolCaption(QStringLiteral("exclamationmark.triangle.fill"),
                                               text("ai_correction_needs_key"), Palette::orange(), section);
    m_needsKey->setObjectName(QStringLiteral("qrv-ai-needs-key"));
    section->addRow(m_needsKey);
    m_autoAIFix = new QCheckBox(text("auto_ai_fix_after_transcription"), section);
    m_autoAIFix->setObjectName(QStringLiteral("qrv-auto-ai-fix"));
    m_autoAIFix->setToolTip(text("auto_ai_fix_after_transcription"));
    m_autoAIFix->setChecked(m_parts.settings.autoAIFixAfterTranscription());
    connect(m_autoAIFix, &QCheckBox::toggled, &m_parts.settings, &AppSettings::setAutoAIFixAfterTranscription);
    followSetting(m_autoAIFix, m_parts.settings, &AppSettings::autoAIFixAfterTranscriptionChanged);
    section->addRow(m_autoAIFix);
    section->addRow(SettingsLabels::caption(text("ai_correction_cost_hint"), Palette::secondary(this), section));
    connect(&m_parts.openAIKey, &OpenAIKeyStorage::storedChanged, this, &SpeechRecognitionPage::refreshAIFix);
    connect(&m_parts.keyEntry, &OpenAIKeyEntry::changed, this, &SpeechRecognitionPage::refreshAIFix);
    refreshAIFix();
    return section;
}

void SpeechRecognitionPage::refreshAIFix()
{
    m_needsKey->setVisible(!m_parts.openAIKey.hasUsableKey());
}

QWidget* SpeechRecognitionPage::markdownSection()
{
    auto* section = new SettingsSection(text("markdown_formatting"), this);
    section->setObjectName(QStringLiteral("qrv-section-markdown_formatting"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(text("settings.output_format_label"), section));
    row->addStretch(1);
    m_markdown = new QComboBox(section);
    m_markdown->setToolTip(text("markdown_formatting.help"));
    for (MarkdownFormattingMode mode : kAllMarkdownFormattingModes)
        m_markdown->addItem(localizedTitle(mode, m_interfaceLanguage), QVariant::fromValue(int(mode)));
    auto show = [box = m_markdown](MarkdownFormattingMode mode) {
        const int index = box->findData(QVariant::fromValue(int(mode)));
        if (index >= 0 && box->currentIndex() != index)
            box->setCurrentIndex(index);
    };
    show(m_parts.settings.markdownFormattingMode());
    connect(m_markdown, &QComboBox::activated, this, [this](int index) {
        m_parts.settings.setMarkdownFormattingMode(MarkdownFormattingMode(m_markdown->itemData(index).toInt()));
    });
    connect(&m_parts.settings, &AppSettings::markdownFormattingModeChanged, m_markdown, show);
    row->addWidget(m_markdown);
    section->addLayout(row);
    return section;
}

QPushButton* SpeechRecognitionPage::translationAction(int index) const
{
    return m_translationRows[index].action;
}

QProgressBar* SpeechRecognitionPage::translationProgress(int index) const
{
    return m_translationRows[index].progress;
}

} // namespace qrv

#include "moc_SpeechRecognitionPage.cpp"
