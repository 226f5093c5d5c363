// SPDX-License-Identifier: MIT
#include "settings/ui/WhisperModelsSection.h"

#include "capture/LocalWhisperService.h"
#include "capture/WhisperModelStore.h"
#include "core/AppSettings.h"
#include "core/ByteCountText.h"
#include "core/LocalizedText.h"
#include "core/Localizer.h"
#include "core/ModelDownloadFailureText.h"
#include "settings/ui/HoverHighlightButton.h"
#include "settings/ui/ModelMarks.h"
#include "settings/ui/SettingsSection.h"
#include "widgets/ForeignName.h"
#include "widgets/Palette.h"
#include "widgets/SeparatorRule.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include <cmath>

namespace qrv {

namespace {

// The radio mark of a row: a painted circle with the hover tint.
class RadioMarkButton final : public HoverHighlightButton {
public:
    explicit RadioMarkButton(QWidget* parent) : HoverHighlightButton(5, HoverTint::primary, parent)
    {
        setCheckable(true);
        setFixedSize(22, 22);
    }

protected:
    void paintContent(QPainter& painter) override
    {
        const QRectF ring = QRectF(3, 3, 16, 16).adjusted(1.5, 1.5, -1.5, -1.5);
        if (isChecked()) {
            painter.setPen(QPen(Palette::accent(this), 1.6));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(ring);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::accent(this));
            painter.drawEllipse(ring.adjusted(3, 3, -3, -3));
        } else {
            painter.setPen(QPen(Palette::secondary(this), 1.4));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(ring);
        }
    }
};

// A progress value as the bar shows it: clamped to 0..1, nothing for a value
// that is not finite.
int progressPermille(double progress)
{
    if (!std::isfinite(progress))
        return 0;
    return int(std::lround(std::clamp(progress, 0.0, 1.0) * kProgressSteps));
}

} // namespace

const std::array<WhisperModelsSection::ModelInfo, 6>& WhisperModelsSection::models()
{
    static const std::array<ModelInfo, 6> list{{
        {WhisperModel::tiny, "Whisper Tiny", 75'000'000},
        {WhisperModel::base, "Whisper Base", 150'000'000},
        {WhisperModel::small, "Whisper Small", 500'000'000},
        {WhisperModel::medium, "Whisper Medium", 1'500'000'000},
        {WhisperModel::turbo, "Whisper Turbo", 1'500'000'000},
        {WhisperModel::largeV3, "Whisper Large v3", 3'000'000'000},
    }};
    return list;
}

WhisperModelsSection::WhisperModelsSection(Parts parts, InterfaceLanguage language, QWidget* parent)
    : QWidget(parent), m_parts(std::move(parts)), m_language(language)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    if (!m_parts.profile.supportsLocalModels()) {
        QWidget* note = SettingsLabels::symbolCaption(QStringLiteral("info.circle"),
                                                      text("local_whisper_requires_apple_silicon"),
                                                      Palette::secondary(this), this);
        note->setObjectName(QStringLiteral("qrv-local-models-unsupported"));
        layout->addWidget(note);
        return;
    }
    // The section's title already names the list.
    setToolTip(text("whisper_model"));
    m_warning = SettingsLabels::symbolCaption(QStringLiteral("exclamationmark.triangle.fill"),
                                              text("selected_model_warning"), Palette::orange(), this);
    m_warning->setObjectName(QStringLiteral("qrv-selected-model-warning"));
    layout->addWidget(m_warning);
    for (size_t i = 0; i < m_rows.size(); ++i)
        buildRow(i, this);

    auto* divider = makeSeparatorRule(this);
    layout->addWidget(divider);

    auto* footer = new QHBoxLayout;
    m_total = SettingsLabels::caption(QString(), Palette::secondary(this), this);
    m_total->setWordWrap(false);
    m_total->setObjectName(QStringLiteral("qrv-models-total"));
    footer->addWidget(m_total);
    // The status line takes the rest of the row, right-aligned: a line that
    // fits is not wrapped to half the room.
    m_status = SettingsLabels::caption(QString(), Palette::orange(), this);
    m_status->setObjectName(QStringLiteral("qrv-models-status"));
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_status->setMaximumWidth(440);
    footer->addWidget(m_status, 1);
    layout->addLayout(footer);

    connect(&m_parts.store, &WhisperModelStore::modelStatesChanged, this, &WhisperModelsSection::refresh);
    connect(&m_parts.store, &WhisperModelStore::downloadProgressChanged, this, &WhisperModelsSection::refresh);
    connect(&m_parts.store, &WhisperModelStore::missingOnHubChanged, this, &WhisperModelsSection::refresh);
    connect(&m_parts.service, &LocalWhisperService::statusChanged, this, &WhisperModelsSection::refresh);
    connect(&m_parts.settings, &AppSettings::whisperModelChanged, this, &WhisperModelsSection::refresh);
    refresh();
}

QString WhisperModelsSection::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_language);
}

QString WhisperModelsSection::compatibilityHelp(WhisperModel model) const
{
    return ModelCompatibility::help(model, m_parts.profile, m_language);
}

void WhisperModelsSection::buildRow(size_t index, QWidget* list)
{
    const ModelInfo& info = models()[index];
    Row& row = m_rows[index];
    row.row = new QWidget(list);
    row.row->setObjectName(QStringLiteral("qrv-model-row-") + info.model.rawValue());
    auto* rowLayout = new QVBoxLayout(row.row);
    rowLayout->setContentsMargins(0, 3, 0, 3);
    rowLayout->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    const QString help = compatibilityHelp(info.model);

    auto* radio = new RadioMarkButton(row.row);
    radio->setToolTip(help);
    radio->setAccessibleName(QString::fromLatin1(info.displayName));
    connect(radio, &QAbstractButton::toggled, this, [this, model = info.model, radio](bool on) {
        // The mark follows the setting, not the click (nor Space, nor an
        // assistive tool's toggle): it springs back, and a mark set asks
        // for its model, which may ask first.
        const bool selected = currentSelection() == model;
        if (on == selected)
            return;
        {
            const QSignalBlocker blocker(radio);
            radio->setChecked(selected);
        }
        if (on)
            selectModel(model);
    });
    row.radio = radio;
    line->addWidget(radio);

    auto* name = new QLabel(QString::fromLatin1(info.displayName), row.row);
    name->setFixedWidth(170);
    line->addWidget(name);

    auto* badge = new FitnessBadge(ModelCompatibility::evaluate(info.model, m_parts.profile), row.row);
    badge->setToolTip(help);
    row.badge = badge;
    line->addWidget(badge);

    QLabel* size = SettingsLabels::caption(byteCountText(info.approximateBytes, m_language), Palette::secondary(this),
                                           row.row);
    size->setWordWrap(false);
    size->setFixedWidth(74);
    line->addWidget(size);
    line->addStretch(1);
    line->addSpacing(12);

    row.action = new QPushButton(row.row);
    row.action->setObjectName(QStringLiteral("qrv-model-action-") + info.model.rawValue());
    row.action->setFixedWidth(128);
    row.action->setAutoDefault(false);
    connect(row.action, &QPushButton::clicked, this, [this, model = info.model] { onAction(model); });
    line->addWidget(row.action);
    row.notOnServer = SettingsLabels::symbolCaption(QStringLiteral("exclamationmark.triangle.fill"),
                                                    text("model.not_on_server"), Palette::orange(), row.row);
    row.notOnServer->setObjectName(QStringLiteral("qrv-model-not-on-server-") + info.model.rawValue());
    row.notOnServer->setMinimumWidth(row.action->minimumWidth()); // in the buttons' column
    row.notOnServer->setToolTip(text("model.download.not_on_server.speech"));
    row.notOnServer->setAccessibleName(text("model.download.not_on_server.speech"));
    row.notOnServer->hide();
    line->addWidget(row.notOnServer);
    rowLayout->addLayout(line);

    row.progress = new QProgressBar(row.row);
    row.progress->setRange(0, kProgressSteps);
    row.progress->setTextVisible(false);
    row.progress->setFixedHeight(6);
    rowLayout->addWidget(row.progress);
    list->layout()->addWidget(row.row);
}

WhisperModel WhisperModelsSection::currentSelection() const
{
    return WhisperModel::fromModelName(m_parts.settings.whisperModel()).value_or(WhisperModel::base);
}

void WhisperModelsSection::refresh()
{
    if (!isListShown())
        return;
    const WhisperModel selected = currentSelection();
    m_warning->setVisible(ModelCompatibility::evaluate(selected, m_parts.profile)
                          == ModelCompatibility::notRecommended);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const WhisperModel model = models()[i].model;
        Row& row = m_rows[i];
        {
            const QSignalBlocker blocker(row.radio);
            row.radio->setChecked(model == selected);
        }
        const LocalWhisperModelState state = m_parts.store.modelState(model.rawValue());
        QString key;
        switch (state.kind()) {
        case LocalWhisperModelState::Kind::downloading:
            key = QStringLiteral("model.cancel_download");
            break;
        case LocalWhisperModelState::Kind::installed:
            key = QStringLiteral("model.delete");
            break;
        case LocalWhisperModelState::Kind::notDownloaded:
            key = QStringLiteral("download");
            break;
        }
        row.action->setText(localizedString(key, m_language));
        row.action->setToolTip(row.action->text());
        row.action->setProperty("modelAction", key);
        row.action->setDefault(state.kind() == LocalWhisperModelState::Kind::notDownloaded);
        const bool notOnServer = state.kind() == LocalWhisperModelState::Kind::notDownloaded
                                 && m_parts.store.isMissingOnHub(model.rawValue());
        row.action->setVisible(!notOnServer);
        row.notOnServer->setVisible(notOnServer);
        const bool downloading = state.kind() == LocalWhisperModelState::Kind::downloading;
        row.progress->setVisible(downloading);
        row.progress->setValue(downloading ? progressPermille(state.progress()) : 0);
    }
    m_total->setText(
        modelDownloadedSizeText(byteCountText(m_parts.store.downloadedModelsSizeBytes(), m_language), m_language));
    // Only trouble is shown; the ordinary states stay quiet.
    const ModelStatus& status = m_parts.service.status();
    const ModelDownloader::Failure& failure = m_parts.store.lastDownloadFailure();
    // A download that left its partial file unwritten or unmoved is a
    // failed download too: the failure says why.
    const bool downloadFailed = (status.kind == ModelStatus::Kind::failed
                                 || status.kind == ModelStatus::Kind::cacheCorrupted)
                                && failure.kind != ModelDownloader::FailureKind::None;
    // The model the failed download was for: a line about a file the server
    // lacked names it (the list shows several), and goes once the server
    // says it has the file after all.
    std::optional<WhisperModel> failedModel;
    for (const WhisperModel model : WhisperModel::allCases()) {
        if (downloadFailed && model.ggmlFileName() == failure.fileName)
            failedModel = model;
    }
    const bool notOnServer = downloadFailed && failure.isNotOnServer();
    const bool stale = notOnServer && failedModel && !m_parts.store.isMissingOnHub(failedModel->rawValue());
    m_status->setVisible(status.isTrouble() && !stale);
    if (status.isTrouble() && !stale) {
        // The line says it in the interface language, as the setup words it;
        // a failure with no download behind it is a model that would not load.
        if (status.kind != ModelStatus::Kind::failed && !downloadFailed)
            m_status->setText(localizedModelStatus(status, m_language));
        else if (notOnServer && failedModel)
            m_status->setText(localizedString(QStringLiteral("model.download.not_on_server.speech_named"), m_language)
                                  .arg(failedModel->displayName()));
        else if (downloadFailed)
            m_status->setText(modelDownloadFailureLine(failure, DownloadedModelKind::speech, m_language,
                                                       failedModel ? failedModel->displayName() : QString()));
        else
            m_status->setText(text("settings.models.failed"));
        // The tooltip says why, in the interface language: what the server
        // answered, or the file or folder the app could not write, move or
        // remove. Without a download, the line says it all for a damaged
        // cache, a model not deleted names what is left, and the system's
        // own detail is all the tooltip adds otherwise.
        m_status->setToolTip(downloadFailed ? plainToolTip(modelDownloadFailureTooltip(failure, m_language))
                             : status.kind == ModelStatus::Kind::cacheCorrupted ? QString()
                             : status.kind == ModelStatus::Kind::clearCacheFailed
                                 ? plainToolTip(localizedClearCacheFailure(status, m_language))
                                 : plainToolTip(status.detail));
    }
}

void WhisperModelsSection::onAction(WhisperModel model)
{
    const QString name = model.rawValue();
    switch (m_parts.store.modelState(name).kind()) {
    case LocalWhisperModelState::Kind::downloading:
        // Cancels the download and drops its partial file.
        m_parts.store.deleteModel(name);
        break;
    case LocalWhisperModelState::Kind::installed:
        // The service keeps a model a recognition is using until it ends.
        m_parts.service.deleteModel(name);
        break;
    case LocalWhisperModelState::Kind::notDownloaded:
        m_parts.store.download(name);
        break;
    }
}

void WhisperModelsSection::selectModel(WhisperModel model)
{
    if (model == currentSelection())
        return;
    if (ModelCompatibility::evaluate(model, m_parts.profile) != ModelCompatibility::notRecommended) {
        applySelection(model);
        return;
    }
    QString chosen;
    QString recommended;
    const WhisperModel recommendedModel = m_parts.profile.recommendedWhisperModel();
    for (const ModelInfo& info : models()) {
        if (info.model == model)
            chosen = QString::fromLatin1(info.displayName);
        if (info.model == recommendedModel)
            recommended = QString::fromLatin1(info.displayName);
    }
    Confirmation question;
    question.title = text("slow_model_alert_title");
    question.message = text("slow_model_alert_message")
                           .arg(chosen, ModelCompatibility::processorName(m_parts.profile, m_language),
                                QLocale(rawValue(m_language)).toString(m_parts.profile.memoryGB), recommended);
    question.cancelTitle = text("cancel");
    question.destructiveTitle = text("use_anyway");
    QPointer<WhisperModelsSection> self(this);
    question.onConfirm = [self, model] {
        if (self)
            self->applySelection(model);
    };
    question.onCancel = [] {};
    m_parts.confirm(window(), std::move(question));
}

void WhisperModelsSection::applySelection(WhisperModel model)
{
    m_parts.settings.setWhisperModel(model.rawValue());
    m_parts.service.selectModel(model.rawValue());
    refresh();
}

HoverHighlightButton* WhisperModelsSection::radioButton(WhisperModel model) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (models()[i].model == model)
            return m_rows[i].radio;
    return nullptr;
}

QPushButton* WhisperModelsSection::actionButton(WhisperModel model) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (models()[i].model == model)
            return m_rows[i].action;
    return nullptr;
}

QWidget* WhisperModelsSection::notOnServerMark(WhisperModel model) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (models()[i].model == model)
            return m_rows[i].notOnServer;
    return nullptr;
}

QProgressBar* WhisperModelsSection::progressBar(WhisperModel model) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (models()[i].model == model)
            return m_rows[i].progress;
    return nullptr;
}

QWidget* WhisperModelsSection::badge(WhisperModel model) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (models()[i].model == model)
            return m_rows[i].badge;
    return nullptr;
}

} // namespace qrv

#include "moc_WhisperModelsSection.cpp"
