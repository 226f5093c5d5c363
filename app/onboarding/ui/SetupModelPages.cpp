// SPDX-License-Identifier: MIT
#include "onboarding/ui/SetupModelPages.h"

#include "capture/ModelCompatibility.h"
#include "core/ByteCountText.h"
#include "core/LocalizedText.h"
#include "core/Localizer.h"
#include "onboarding/FirstRunSetup.h"
#include "onboarding/ui/SetupPieces.h"
#include "widgets/ForeignName.h"
#include "widgets/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qrv {

using namespace SetupPieces;

SetupModelPages::SetupModelPages(const SetupPageState& state, FirstRunSetup& actions) : SetupPage(state, actions) {}

QWidget* SetupModelPages::localModelPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = pageColumn(14, &layout);
    layout->addWidget(pageHeader(text("setup.local.title"), text("setup.local.body")));

    const InterfaceLanguage language = m_state.language;
    const HardwareProfile& profile = m_state.profile;
    FirstRunSetup* setup = &m_actions;
    const auto all = WhisperModel::allCases();
    for (const WhisperModel model : WhisperModel::byQualityAscending()) {
        const qsizetype index = std::find(all.begin(), all.end(), model) - all.begin();
        const bool selected = model == m_state.selectedWhisperModel;
        auto* row = new ClickableCard;
        QObject::connect(row, &ClickableCard::clicked, row, [setup, model] { setup->selectWhisperModel(model); });
        row->setObjectName(QStringLiteral("model.") + model.rawValue());
        row->setToolTip(model.displayName());
        row->setAccessibleName(model.displayName());
        row->setChosen(selected);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(symbolLabel(selected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                                    selected ? Palette::accent(nullptr) : Palette::secondary(nullptr), 16));
        auto* name = new QWidget;
        name->setFixedWidth(205);
        auto* nameLayout = new QHBoxLayout(name);
        nameLayout->setContentsMargins(0, 0, 0, 0);
        nameLayout->setSpacing(6);
        nameLayout->addWidget(new QLabel(model.displayName()));
        if (model == WhisperModel::medium) {
            auto* badge = new QLabel(text("setup.recommended"));
            applyTextStyle(badge, TypeScale::Stepped::caption2);
            setTextColor(badge, Palette::accent(nullptr));
            nameLayout->addWidget(badge);
        }
        nameLayout->addStretch(1);
        line->addWidget(name);
        const ModelCompatibility compatibility = ModelCompatibility::evaluate(model, profile);
        // Green, yellow or red, drawn (no emoji font is needed).
        auto* markHolder = new QWidget;
        auto* markLayout = new QHBoxLayout(markHolder);
        markLayout->setContentsMargins(0, 0, 0, 0);
        QLabel* mark = dotLabel(compatibility == ModelCompatibility::recommended ? Palette::green()
                                : compatibility == ModelCompatibility::workable  ? Palette::yellow()
                                                                                 : Palette::red(),
                                12);
        markLayout->addWidget(mark);
        markLayout->addStretch(1);
        mark->setObjectName(QStringLiteral("compatibility"));
        mark->setProperty("compatibility", compatibility.rawValue());
        mark->setToolTip(ModelCompatibility::help(model, profile, language));
        markHolder->setFixedWidth(28);
        line->addWidget(markHolder);
        auto* size = new QLabel(byteCountText(model.approximateSizeBytes(), language));
        applyTextStyle(size, TypeScale::Stepped::caption);
        setTextColor(size, Palette::secondary(nullptr));
        size->setFixedWidth(78);
        line->addWidget(size);
        line->addStretch(1);
        const bool installed = m_state.whisperModels.value(index) == LocalWhisperModelState::Kind::installed;
        // A model the server said it lacks is marked, so that it is not
        // chosen for a download that cannot come.
        const bool missing = !installed && m_state.whisperModelsMissing.value(index);
        if (installed) {
            line->addWidget(statusLabel(text("whisper.status.installed"), QStringLiteral("checkmark.circle.fill"),
                                        Palette::green(), TypeScale::Stepped::caption));
        } else if (missing) {
            QWidget* mark = statusLabel(text("model.not_on_server"), QStringLiteral("exclamationmark.triangle.fill"),
                                        Palette::orange(), TypeScale::Stepped::caption);
            mark->setObjectName(QStringLiteral("notOnServer"));
            mark->setToolTip(text("model.download.not_on_server.speech"));
            line->addWidget(mark);
        }
        // What the row shows beside the name, read out after it: the badge,
        // the mark's meaning, the size, the state.
        QStringList description;
        if (model == WhisperModel::medium)
            description << text("setup.recommended");
        description << ModelCompatibility::help(model, profile, language) << size->text();
        if (installed)
            description << text("whisper.status.installed");
        else if (missing)
            description << text("model.not_on_server");
        row->setAccessibleDescription(description.join(QStringLiteral(". ")));
        layout->addWidget(row);
    }
    QLabel* total = wrappingLabel(modelDownloadedSizeText(byteCountText(m_state.downloadedModelsSizeBytes, language),
                                                          language),
                                  TypeScale::Stepped::caption);
    setTextColor(total, Palette::secondary(nullptr));
    layout->addWidget(total);
    return page;
}

QWidget* SetupModelPages::localDownloadPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = pageColumn(14, &layout);
    layout->addWidget(pageHeader(text("setup.local_download.title"), text("setup.local_download.body")));

    const InterfaceLanguage language = m_state.language;
    const WhisperModel model = m_state.selectedWhisperModel;
    const LocalWhisperModelState::Kind kind = m_state.whisperModels.value(0,
                                                                          LocalWhisperModelState::Kind::notDownloaded);
    const bool installed = kind == LocalWhisperModelState::Kind::installed;
    const bool downloading = kind == LocalWhisperModelState::Kind::downloading;
    FirstRunSetup* setup = &m_actions;

    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("selectedModelCard"));
    auto* cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(10);
    cardLayout->addWidget(
        symbolLabel(installed ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("arrow.down.circle.fill"),
                    installed ? Palette::green() : Palette::accent(nullptr), 22));
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    auto* name = new QLabel(model.displayName());
    applyTextStyle(name, TypeScale::Stepped::headline);
    names->addWidget(name);
    auto* size = new QLabel(byteCountText(model.approximateSizeBytes(), language));
    applyTextStyle(size, TypeScale::Stepped::caption);
    setTextColor(size, Palette::secondary(nullptr));
    names->addWidget(size);
    cardLayout->addLayout(names);
    cardLayout->addStretch(1);
    if (installed) {
        auto* done = new QLabel(text("whisper.status.installed"));
        applyTextStyle(done, TypeScale::Stepped::caption);
        setTextColor(done, Palette::green());
        cardLayout->addWidget(done);
    } else if (downloading) {
        auto* cancel = smallButton(text("model.cancel_download"), false,
                                   [setup] { setup->requestLocalDownloadCancel(); });
        cancel->setObjectName(QStringLiteral("cancelDownload"));
        cardLayout->addWidget(cancel);
    } else if (!m_state.selectedModelNotOnServer) {
        // Downloading again cannot bring a model the server does not have:
        // no button offers it.
        auto* download = smallButton(text("download"), true, [setup] { setup->restartSelectedModelDownload(); });
        download->setObjectName(QStringLiteral("download"));
        cardLayout->addWidget(download);
    }
    layout->addWidget(card);
    const bool failed = m_state.whisperFailure && !installed && !downloading;
    if (failed) {
        QWidget* error = statusLabel(*m_state.whisperFailure, QStringLiteral("exclamationmark.triangle.fill"),
                                     Palette::red(), TypeScale::Stepped::caption);
        error->setObjectName(QStringLiteral("downloadError"));
        // It may name a path: shown as it stands.
        error->setToolTip(plainToolTip(m_state.whisperFailureDetail));
        layout->addWidget(error);
        QLabel* wayOn = wrappingLabel(m_state.whisperWayOn.value_or(QString()), TypeScale::Stepped::caption);
        wayOn->setObjectName(QStringLiteral("downloadWayOn"));
        layout->addWidget(wayOn);
        // While the server is asked for a model to offer instead, a bar that
        // moves by itself says that something is going on.
        if (m_state.lookingForModelInstead) {
            auto* busy = new QProgressBar;
            busy->setObjectName(QStringLiteral("lookingForModel"));
            busy->setRange(0, 0);
            busy->setTextVisible(false);
            busy->setFixedHeight(8);
            busy->setAccessibleName(m_state.whisperWayOn.value_or(QString()));
            layout->addWidget(busy);
        }
        // The model offered in place of one the server does not have.
        if (m_state.modelInstead) {
            auto* instead = smallButton(text("setup.local_download.use_model").arg(m_state.modelInstead->displayName()),
                                        true, [setup] { setup->downloadModelInstead(); });
            instead->setObjectName(QStringLiteral("downloadInstead"));
            auto* row = new QHBoxLayout;
            row->addWidget(instead);
            row->addStretch(1);
            layout->addLayout(row);
        }
    }

    if (downloading) {
        // Its value follows the download (SetupPages::updateProgress).
        auto* frame = new RequirementFrame(m_state.highlight == SetupRequirement::localModelInstalled, 3);
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("downloadProgress"));
        bar->setRange(0, 1000);
        bar->setTextVisible(false);
        bar->setFixedHeight(8);
        frame->contentLayout()->addWidget(bar);
        layout->addWidget(frame);
    }
    // "It goes on in the background" holds only while a download runs: not
    // once the model is there, nor once it was stopped, nor beside a
    // failure, which says what to do instead.
    if (downloading) {
        QLabel* note = wrappingLabel(text("setup.local_download.note"), TypeScale::Stepped::caption);
        note->setObjectName(QStringLiteral("downloadNote"));
        setTextColor(note, Palette::secondary(nullptr));
        layout->addWidget(note);
    }
    if (!installed) {
        auto* skip = smallButton(text("setup.skip_download"), true, [setup] { setup->goToNextStep(); });
        skip->setObjectName(QStringLiteral("skipDownload"));
        auto* row = new QHBoxLayout;
        row->addWidget(skip);
        row->addStretch(1);
        layout->addLayout(row);
    }
    if (m_state.highlight == SetupRequirement::localModelInstalled)
        layout->addWidget(statusLabel(text("setup.local_download.required"),
                                      QStringLiteral("exclamationmark.triangle.fill"), Palette::orange(),
                                      TypeScale::Stepped::caption));
    return page;
}

} // namespace qrv
