// SPDX-License-Identifier: MIT
#include "onboarding/ui/SetupTranslationPage.h"

#include "core/ByteCountText.h"
#include "core/Localizer.h"
#include "onboarding/FirstRunSetup.h"
#include "onboarding/ui/SetupPieces.h"
#include "widgets/ForeignName.h"
#include "widgets/Palette.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qrv {

using namespace SetupPieces;

SetupTranslationPage::SetupTranslationPage(const SetupPageState& state, FirstRunSetup& actions)
    : SetupPage(state, actions)
{}

QWidget* SetupTranslationPage::build()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = pageColumn(14, &layout);
    layout->addWidget(pageHeader(text("setup.translation.title"), text("setup.translation.body")));
    auto* enable = new QCheckBox(text("setup.translation.enable"));
    enable->setObjectName(QStringLiteral("enableTranslation"));
    enable->setToolTip(enable->text());
    enable->setChecked(m_state.wantsLocalTranslation);
    FirstRunSetup* setup = &m_actions;
    QObject::connect(enable, &QCheckBox::toggled, enable, [setup](bool on) { setup->setWantsLocalTranslation(on); });
    layout->addWidget(enable);
    if (!m_state.wantsLocalTranslation)
        return page;

    const InterfaceLanguage language = m_state.language;
    for (qsizetype index = 0; index < qsizetype(kAllLocalTranslationModels.size()); ++index) {
        const LocalTranslationModel model = kAllLocalTranslationModels[size_t(index)];
        const LocalTranslationModelState::Kind kind = m_state.translationModels.value(index);
        // What the server said of this model when its download failed.
        const auto failure = m_state.translationFailure && m_state.translationFailure->model == model
                                 ? m_state.translationFailure
                                 : std::nullopt;
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("translationModel.") + rawValue(model));
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        const bool installed = kind == LocalTranslationModelState::Kind::installed;
        const bool downloading = kind == LocalTranslationModelState::Kind::downloading;
        line->addWidget(symbolLabel(downloading ? QStringLiteral("arrow.down.circle.fill")
                                    : installed ? QStringLiteral("checkmark.circle.fill")
                                                : QStringLiteral("circle"),
                                    downloading ? Palette::accent(nullptr)
                                    : installed ? Palette::green()
                                                : Palette::secondary(nullptr),
                                    16));
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(
            new QLabel(localizedString(QStringLiteral("setup.translation.model.") + rawValue(model), language)));
        auto* size = new QLabel(byteCountText(approximateSizeBytes(model), language));
        applyTextStyle(size, TypeScale::Stepped::caption);
        setTextColor(size, Palette::secondary(nullptr));
        names->addWidget(size);
        line->addLayout(names);
        line->addStretch(1);
        auto* trailing = new QWidget;
        trailing->setFixedWidth(124);
        auto* trailingLayout = new QHBoxLayout(trailing);
        trailingLayout->setContentsMargins(0, 0, 0, 0);
        trailingLayout->addStretch(1);
        if (installed) {
            trailingLayout->addWidget(statusLabel(text("whisper.status.installed"),
                                                  QStringLiteral("checkmark.circle.fill"), Palette::green(),
                                                  TypeScale::Stepped::caption));
        } else if (downloading) {
            trailingLayout->addWidget(smallButton(text("model.cancel_download"), false,
                                                  [setup] { setup->cancelTranslationModelDownload(); }));
        } else if (!m_state.translationModelsMissing.value(index)) {
            // Downloading again cannot bring a model the server does not
            // have: no button offers it.
            trailingLayout->addWidget(
                smallButton(text("download"), true, [setup, model] { setup->startTranslationModelDownload(model); }));
        }
        line->addWidget(trailing);
        rowColumn->addLayout(line);
        if (downloading) {
            auto* bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("translationProgress.") + rawValue(model));
            bar->setRange(0, 1000);
            // Its value follows the download (SetupPages::updateProgress).
            bar->setTextVisible(false);
            bar->setFixedHeight(6);
            rowColumn->addWidget(bar);
        } else if (failure && !installed) {
            QWidget* error = statusLabel(failure->text, QStringLiteral("exclamationmark.triangle.fill"), Palette::red(),
                                         TypeScale::Stepped::caption);
            error->setObjectName(QStringLiteral("translationDownloadError"));
            error->setToolTip(plainToolTip(failure->detail));
            rowColumn->addWidget(error);
            QLabel* wayOn = wrappingLabel(failure->wayOn, TypeScale::Stepped::caption);
            wayOn->setObjectName(QStringLiteral("translationDownloadWayOn"));
            rowColumn->addWidget(wayOn);
        }
        layout->addWidget(row);
    }
    return page;
}

} // namespace qrv
