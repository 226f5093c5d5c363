// SPDX-License-Identifier: MIT
#include "onboarding/ui/SetupPages.h"

#include "capture/ModelCompatibility.h"
#include "capture/WhisperModelStore.h"
#include "core/AppSettings.h"
#include "core/ByteCountText.h"
#include "core/LocalizedText.h"
#include "core/Localizer.h"
#include "onboarding/FirstRunSetup.h"
#include "onboarding/ui/SetupPieces.h"
#include "permissions/PermissionKind.h"
#include "permissions/PermissionsService.h"
#include "permissions/ui/PermissionRow.h"
#include "processing/TranslationModelStore.h"
#include "widgets/Palette.h"
#include "widgets/TinyLoadingSpinner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace qrv {

using namespace SetupPieces;

namespace {

QWidget* column(int spacing, QVBoxLayout** layout)
{
    auto* page = new QWidget;
    *layout = new QVBoxLayout(page);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return page;
}

int progressPermille(double progress)
{
    if (!std::isfinite(progress))
        return 0;
    return int(std::lround(std::clamp(progress, 0.0, 1.0) * 1000));
}

QPushButton* smallButton(const QString& title, bool prominent, std::function<void()> action)
{
    auto* button = new QPushButton(title);
    button->setToolTip(title);
    applyTextStyle(button, TypeScale::Stepped::caption);
    if (prominent)
        SetupPieces::stylePrimaryButton(button, true);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

} // namespace

SetupPages::SetupPages(FirstRunSetup& setup, QLineEdit& keyField, std::function<void()> openNotices)
    : m_setup(setup), m_keyField(keyField), m_openNotices(std::move(openNotices))
{}

QString SetupPages::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_setup.parts().settings.interfaceLanguage());
}

SetupPageState SetupPages::state(SetupStep step) const
{
    SetupPageState state;
    state.step = step;
    state.language = m_setup.parts().settings.interfaceLanguage();
    state.highlight = m_setup.highlightedRequirement();
    const WhisperModelStore& whisperModels = m_setup.parts().whisperModels;
    const TranslationModelStore& translationModels = m_setup.parts().translationModels;
    switch (step) {
    case SetupStep::welcome:
    case SetupStep::permissions:
        break;
    case SetupStep::license:
        state.acceptedLicenseAgreement = m_setup.acceptedLicenseAgreement();
        break;
    case SetupStep::mode:
        state.selectedMode = m_setup.selectedMode();
        state.supportsLocalModels = m_setup.supportsLocalModels();
        break;
    case SetupStep::offerCloud:
    case SetupStep::offerLocal:
        state.supportsLocalModels = m_setup.supportsLocalModels();
        break;
    case SetupStep::localModel:
        state.profile = m_setup.hardwareProfile();
        state.selectedWhisperModel = m_setup.selectedWhisperModel();
        for (const WhisperModel model : WhisperModel::allCases())
            state.whisperModels << whisperModels.modelState(model.rawValue()).kind();
        state.downloadedModelsSizeBytes = whisperModels.downloadedModelsSizeBytes();
        break;
    case SetupStep::localDownload:
        state.selectedWhisperModel = m_setup.selectedWhisperModel();
        state.whisperModels << whisperModels.modelState(state.selectedWhisperModel.rawValue()).kind();
        state.whisperFailure = m_setup.selectedModelFailure();
        break;
    case SetupStep::translation:
        state.wantsLocalTranslation = m_setup.wantsLocalTranslation();
        for (const LocalTranslationModel model : kAllLocalTranslationModels) {
            state.translationModels << translationModels.modelState(model).kind;
            if (m_setup.translationDownloadFailure(model))
                state.failedTranslationModel = model;
        }
        state.translationFailure = translationModels.lastDownloadFailure();
        break;
    case SetupStep::cloudKey:
        state.unopenedAddress = m_setup.unopenedAddress();
        state.isValidatingOpenAIKey = m_setup.isValidatingOpenAIKey();
        state.isStoredKeyShown = m_setup.isStoredKeyShown();
        state.keyProblem = m_setup.openAIKeyProblem();
        break;
    case SetupStep::finish:
        state.selectedMode = m_setup.selectedMode();
        break;
    }
    return state;
}

void SetupPages::updateProgress(QWidget* page) const
{
    const LocalWhisperModelState whisper = m_setup.parts().whisperModels.modelState(
        m_setup.selectedWhisperModel().rawValue());
    if (auto* bar = page->findChild<QProgressBar*>(QStringLiteral("downloadProgress")))
        bar->setValue(progressPermille(whisper.progress()));
    for (const LocalTranslationModel model : kAllLocalTranslationModels) {
        if (auto* bar = page->findChild<QProgressBar*>(QStringLiteral("translationProgress.") + rawValue(model)))
            bar->setValue(progressPermille(m_setup.parts().translationModels.modelState(model).progress));
    }
}

QWidget* SetupPages::build(SetupStep step)
{
    switch (step) {
    case SetupStep::welcome:
        return welcomePage();
    case SetupStep::license:
        return licensePage();
    case SetupStep::permissions:
        return permissionsPage();
    case SetupStep::mode:
        return modePage();
    case SetupStep::localModel:
        return localModelPage();
    case SetupStep::localDownload:
        return localDownloadPage();
    case SetupStep::offerCloud:
    case SetupStep::offerLocal:
        return offerPage(step);
    case SetupStep::translation:
        return translationPage();
    case SetupStep::cloudKey:
        return cloudKeyPage();
    case SetupStep::finish:
        return finishPage();
    }
    return new QWidget;
}

// ---- welcome, agreement, permissions ----

QWidget* SetupPages::welcomePage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = column(28, &layout);
    layout->addWidget(wrappingLabel(text("setup.welcome.title"), TypeScale::Stepped::title3));

    auto* items = new QWidget;
    auto* itemsLayout = new QVBoxLayout(items);
    itemsLayout->setContentsMargins(0, 0, 0, 0);
    itemsLayout->setSpacing(14);
    const std::pair<const char*, const char*> features[] = {
        {"setup.welcome.item1", "mic.badge.plus"}, {"setup.welcome.item2", "keyboard"},
        {"setup.welcome.item3", "folder"},         {"setup.welcome.item4", "text.badge.checkmark"},
        {"setup.welcome.item5", "wifi.slash"},
    };
    for (const auto& [key, symbol] : features)
        itemsLayout->addWidget(featureItem(text(key), QString::fromLatin1(symbol)));
    layout->addWidget(items);

    auto* languageRow = new QWidget;
    auto* rowLayout = new QHBoxLayout(languageRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(text("interface_language"));
    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("interfaceLanguage"));
    picker->setToolTip(text("interface_language"));
    AppSettings& settings = m_setup.parts().settings;
    for (const InterfaceLanguage language : kAllInterfaceLanguages) {
        // Each language is named in itself.
        picker->addItem(localizedString(QStringLiteral("language.") + rawValue(language), language),
                        rawValue(language));
        if (language == settings.interfaceLanguage())
            picker->setCurrentIndex(picker->count() - 1);
    }
    QObject::connect(picker, &QComboBox::activated, picker, [picker, &settings](int index) {
        if (const auto language = interfaceLanguageFromRawValue(picker->itemData(index).toString()))
            settings.setInterfaceLanguage(*language);
    });
    rowLayout->addWidget(label);
    rowLayout->addWidget(picker);
    rowLayout->addStretch(1);
    layout->addWidget(languageRow);
    return page;
}

QWidget* SetupPages::licensePage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = column(10, &layout);
    layout->addWidget(wrappingLabel(text("setup.license.title"), TypeScale::Stepped::title3));

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("agreementBox"));
    box->setStyleSheet(QStringLiteral("QFrame#agreementBox { background: %1; border-radius: 8px; }")
                           .arg(Palette::css(Palette::controlBackground(nullptr))));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    QLabel* agreement = wrappingLabel(text("setup.license.text"), TypeScale::Stepped::body);
    agreement->setObjectName(QStringLiteral("agreementText"));
    applyTextStyle(agreement, TextStyle::stepped(2));
    setTextColor(agreement, Palette::secondary(nullptr));
    agreement->setTextInteractionFlags(Qt::TextSelectableByMouse);
    agreement->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(agreement);
    boxLayout->addWidget(scroll);
    box->setFixedHeight(320 + 16);
    layout->addWidget(box);

    auto* noticesRow = new QWidget;
    // The sentence over its link, the sentence wrapping: in no language does
    // the row make the page wider than the window.
    auto* rowLayout = new QVBoxLayout(noticesRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(2);
    auto* intro = new QLabel(text("setup.license.third_party_intro"));
    intro->setWordWrap(true);
    applyTextStyle(intro, TypeScale::Stepped::caption);
    setTextColor(intro, Palette::secondary(nullptr));
    auto* link = new QPushButton(text("setup.license.third_party_button"));
    link->setObjectName(QStringLiteral("thirdPartyNotices"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(link->text());
    applyTextStyle(link, TypeScale::Stepped::caption);
    link->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-decoration: underline; }")
            .arg(Palette::css(Palette::accent(nullptr))));
    QObject::connect(link, &QPushButton::clicked, link, [open = m_openNotices] { open(); });
    rowLayout->addWidget(intro);
    rowLayout->addWidget(link, 0, Qt::AlignLeft);
    layout->addWidget(noticesRow);

    auto* frame = new RequirementFrame(m_setup.highlightedRequirement() == SetupRequirement::licenseAgreement, 6);
    auto* accept = new QCheckBox(text("setup.license.accept"));
    accept->setObjectName(QStringLiteral("acceptAgreement"));
    accept->setChecked(m_setup.acceptedLicenseAgreement());
    FirstRunSetup* setup = &m_setup;
    QObject::connect(accept, &QCheckBox::toggled, accept, [setup](bool on) { setup->setAcceptedLicenseAgreement(on); });
    frame->contentLayout()->addWidget(accept);
    layout->addWidget(frame);
    return page;
}

QWidget* SetupPages::permissionsPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = column(14, &layout);
    layout->addWidget(pageHeader(text("setup.permissions.title"), text("setup.permissions.body")));

    auto* frame = new RequirementFrame(m_setup.highlightedRequirement() == SetupRequirement::permissions, 6);
    for (PermissionKind kind : kAllPermissionKinds) {
        auto* row = new PermissionRow(kind, m_setup.parts().permissions, m_setup.parts().settings,
                                      PermissionRow::Style::compact);
        applyTextStyle(row, TypeScale::Stepped::body);
        frame->contentLayout()->addWidget(row);
    }
    layout->addWidget(frame);

    auto* recheckRow = new QHBoxLayout;
    auto* recheck = new QPushButton(text("check_again"));
    recheck->setObjectName(QStringLiteral("checkAgain"));
    recheck->setToolTip(recheck->text());
    applyTextStyle(recheck, TypeScale::Stepped::caption);
    FirstRunSetup* setup = &m_setup;
    QObject::connect(recheck, &QPushButton::clicked, recheck, [setup] { setup->recheckPermissions(); });
    recheckRow->addWidget(recheck);
    recheckRow->addStretch(1);
    layout->addLayout(recheckRow);
    return page;
}

// ---- mode and offers ----

QWidget* SetupPages::modePage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = column(14, &layout);
    layout->addWidget(pageHeader(text("setup.mode.title"), text("setup.mode.body")));

    auto* frame = new RequirementFrame(m_setup.highlightedRequirement() == SetupRequirement::usageMode, 3);
    const bool supported = m_setup.supportsLocalModels();
    struct Card {
        SetupMode mode;
        const char* symbol;
        const char* title;
        const char* body;
        bool enabled;
    };
    const Card cards[] = {
        {SetupMode::local, "desktopcomputer", "setup.mode.local.title",
         supported ? "setup.mode.local.body" : "setup.mode.local.unsupported", supported},
        {SetupMode::cloud, "cloud", "setup.mode.cloud.title", "setup.mode.cloud.body", true},
    };
    FirstRunSetup* setup = &m_setup;
    for (const Card& card : cards) {
        const bool selected = m_setup.selectedMode() == card.mode;
        auto* widget = new ClickableCard;
        QObject::connect(widget, &ClickableCard::clicked, widget,
                         [setup, mode = card.mode] { setup->selectMode(mode); });
        widget->setObjectName(card.mode == SetupMode::local ? QStringLiteral("modeCardLocal")
                                                            : QStringLiteral("modeCardCloud"));
        widget->setEnabled(card.enabled);
        widget->setToolTip(card.mode == SetupMode::local ? text(card.title) + u'\n' + text(card.body)
                                                         : text(card.title));
        widget->setAccessibleName(text(card.title));
        widget->setAccessibleDescription(text(card.body));
        widget->setChosen(selected);
        const QColor outline = selected ? Palette::accent(nullptr)
                                        : Palette::withAlpha(Palette::secondary(nullptr), 0.25);
        widget->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 8px; }")
                                  .arg(widget->objectName(), Palette::css(outline)));
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        row->addWidget(symbolLabel(selected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                                   selected ? Palette::accent(nullptr) : Palette::secondary(nullptr), 18),
                       0, Qt::AlignTop);
        row->addWidget(symbolLabel(QString::fromLatin1(card.symbol), Palette::accent(nullptr), 22), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(wrappingLabel(text(card.title), TypeScale::Stepped::headline));
        QLabel* body = wrappingLabel(text(card.body), TypeScale::Stepped::caption);
        setTextColor(body, Palette::secondary(nullptr));
        texts->addWidget(body);
        row->addLayout(texts, 1);
        frame->contentLayout()->addWidget(widget);
    }
    layout->addWidget(frame);
    return page;
}

QWidget* SetupPages::offerPage(SetupStep step)
{
    const bool cloud = step == SetupStep::offerCloud;
    const QByteArray prefix = cloud ? "setup.offer_cloud." : "setup.offer_local.";
    auto key = [this, &prefix](const char* name) { return text((prefix + name).constData()); };
    const std::array<const char*, 3> symbols = cloud ? std::array<const char*, 3>{"cloud", "text.badge.checkmark",
                                                                                  "globe"}
                                                     : std::array<const char*, 3>{"wifi.slash", "lock.shield",
                                                                                  "internaldrive"};
    QVBoxLayout* layout = nullptr;
    QWidget* page = column(14, &layout);
    layout->addWidget(pageHeader(key("title"), key("body")));
    layout->addWidget(featureItem(key("item1"), QString::fromLatin1(symbols[0])));
    layout->addWidget(featureItem(key("item2"), QString::fromLatin1(symbols[1])));
    layout->addWidget(featureItem(key("item3"), QString::fromLatin1(symbols[2])));
    FirstRunSetup* setup = &m_setup;
    auto* accept = smallButton(key("primary"), true, [setup, cloud] {
        if (cloud)
            setup->acceptCloudOffer();
        else
            setup->acceptLocalOffer();
    });
    accept->setObjectName(QStringLiteral("acceptOffer"));
    accept->setEnabled(cloud || m_setup.supportsLocalModels());
    applyTextStyle(accept, TypeScale::Stepped::body);
    auto* row = new QHBoxLayout;
    row->addWidget(accept);
    row->addStretch(1);
    layout->addLayout(row);
    return page;
}

// ---- local model and download ----

QWidget* SetupPages::localModelPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = column(14, &layout);
    layout->addWidget(pageHeader(text("setup.local.title"), text("setup.local.body")));

    const InterfaceLanguage language = m_setup.parts().settings.interfaceLanguage();
    WhisperModelStore& store = m_setup.parts().whisperModels;
    const HardwareProfile profile = m_setup.hardwareProfile();
    FirstRunSetup* setup = &m_setup;
    for (const WhisperModel model : WhisperModel::byQualityAscending()) {
        const bool selected = model == m_setup.selectedWhisperModel();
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
        mark->setToolTip(m_setup.modelCompatibilityHelp(model));
        markHolder->setFixedWidth(28);
        line->addWidget(markHolder);
        auto* size = new QLabel(byteCountText(model.approximateSizeBytes(), language));
        applyTextStyle(size, TypeScale::Stepped::caption);
        setTextColor(size, Palette::secondary(nullptr));
        size->setFixedWidth(78);
        line->addWidget(size);
        line->addStretch(1);
        const bool installed = store.modelState(model.rawValue()).kind() == LocalWhisperModelState::Kind::installed;
        if (installed)
            line->addWidget(statusLabel(text("whisper.status.installed"), QStringLiteral("checkmark.circle.fill"),
                                        Palette::green(), TypeScale::Stepped::caption));
        // What the row shows beside the name, read out after it: the badge,
        // the mark's meaning, the size, the state.
        QStringList description;
        if (model == WhisperModel::medium)
            description << text("setup.recommended");
        description << m_setup.modelCompatibilityHelp(model) << size->text();
        if (installed)
            description << text("whisper.status.installed");
        row->setAccessibleDescription(description.join(QStringLiteral(". ")));
        layout->addWidget(row);
    }
    QLabel* total = wrappingLabel(modelDownloadedSizeText(byteCountText(store.downloadedModelsSizeBytes(), language),
                                                          language),
                                  TypeScale::Stepped::caption);
    setTextColor(total, Palette::secondary(nullptr));
    layout->addWidget(total);
    return page;
}

QWidget* SetupPages::localDownloadPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = column(14, &layout);
    layout->addWidget(pageHeader(text("setup.local_download.title"), text("setup.local_download.body")));

    const InterfaceLanguage language = m_setup.parts().settings.interfaceLanguage();
    const WhisperModel model = m_setup.selectedWhisperModel();
    const LocalWhisperModelState state = m_setup.parts().whisperModels.modelState(model.rawValue());
    const bool installed = state.kind() == LocalWhisperModelState::Kind::installed;
    FirstRunSetup* setup = &m_setup;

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
    } else if (state.kind() == LocalWhisperModelState::Kind::downloading) {
        auto* cancel = smallButton(text("model.cancel_download"), false,
                                   [setup] { setup->requestLocalDownloadCancel(); });
        cancel->setObjectName(QStringLiteral("cancelDownload"));
        cardLayout->addWidget(cancel);
    } else {
        auto* download = smallButton(text("download"), true, [setup] { setup->restartSelectedModelDownload(); });
        download->setObjectName(QStringLiteral("download"));
        cardLayout->addWidget(download);
    }
    layout->addWidget(card);
    const auto failure = m_setup.selectedModelDownloadFailure();
    const bool failed = failure && !installed && state.kind() != LocalWhisperModelState::Kind::downloading;
    if (failed) {
        QWidget* error = statusLabel(*failure, QStringLiteral("exclamationmark.triangle.fill"), Palette::red(),
                                     TypeScale::Stepped::caption);
        error->setObjectName(QStringLiteral("downloadError"));
        error->setToolTip(m_setup.selectedModelDownloadFailureDetail());
        layout->addWidget(error);
        QLabel* wayOn = wrappingLabel(text("setup.local_download.failed_way_on"), TypeScale::Stepped::caption);
        wayOn->setObjectName(QStringLiteral("downloadWayOn"));
        layout->addWidget(wayOn);
    }

    if (state.kind() == LocalWhisperModelState::Kind::downloading) {
        auto* frame = new RequirementFrame(m_setup.highlightedRequirement() == SetupRequirement::localModelInstalled,
                                           3);
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("downloadProgress"));
        bar->setRange(0, 1000);
        bar->setValue(progressPermille(state.progress()));
        bar->setTextVisible(false);
        bar->setFixedHeight(8);
        frame->contentLayout()->addWidget(bar);
        layout->addWidget(frame);
    }
    // "It goes on in the background" holds only while a download is to come
    // or runs: not once the model is there, nor beside a failure, which says
    // what to do instead.
    if (!installed && !failed) {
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
    if (m_setup.highlightedRequirement() == SetupRequirement::localModelInstalled)
        layout->addWidget(statusLabel(text("setup.local_download.required"),
                                      QStringLiteral("exclamationmark.triangle.fill"), Palette::orange(),
                                      TypeScale::Stepped::caption));
    return page;
}

// ---- translation, key, finish ----

QWidget* SetupPages::translationPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = column(14, &layout);
    layout->addWidget(pageHeader(text("setup.translation.title"), text("setup.translation.body")));
    auto* enable = new QCheckBox(text("setup.translation.enable"));
    enable->setObjectName(QStringLiteral("enableTranslation"));
    enable->setToolTip(enable->text());
    enable->setChecked(m_setup.wantsLocalTranslation());
    FirstRunSetup* setup = &m_setup;
    QObject::connect(enable, &QCheckBox::toggled, enable, [setup](bool on) { setup->setWantsLocalTranslation(on); });
    layout->addWidget(enable);
    if (!m_setup.wantsLocalTranslation())
        return page;

    const InterfaceLanguage language = m_setup.parts().settings.interfaceLanguage();
    TranslationModelStore& service = m_setup.parts().translationModels;
    for (const LocalTranslationModel model : kAllLocalTranslationModels) {
        const LocalTranslationModelState state = service.modelState(model);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("translationModel.") + rawValue(model));
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        const bool installed = state.kind == LocalTranslationModelState::Kind::installed;
        const bool downloading = state.kind == LocalTranslationModelState::Kind::downloading;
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
        } else {
            trailingLayout->addWidget(
                smallButton(text("download"), true, [setup, model] { setup->startTranslationModelDownload(model); }));
        }
        line->addWidget(trailing);
        rowColumn->addLayout(line);
        if (downloading) {
            auto* bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("translationProgress.") + rawValue(model));
            bar->setRange(0, 1000);
            bar->setValue(progressPermille(state.progress));
            bar->setTextVisible(false);
            bar->setFixedHeight(6);
            rowColumn->addWidget(bar);
        } else if (const auto failure = m_setup.translationDownloadFailure(model); failure && !installed) {
            QWidget* error = statusLabel(*failure, QStringLiteral("exclamationmark.triangle.fill"), Palette::red(),
                                         TypeScale::Stepped::caption);
            error->setObjectName(QStringLiteral("translationDownloadError"));
            error->setToolTip(m_setup.parts().translationModels.downloadFailureMessage());
            rowColumn->addWidget(error);
            QLabel* wayOn = wrappingLabel(m_setup.translationDownloadWayOn(model).value_or(QString()),
                                          TypeScale::Stepped::caption);
            wayOn->setObjectName(QStringLiteral("translationDownloadWayOn"));
            rowColumn->addWidget(wayOn);
        }
        layout->addWidget(row);
    }
    return page;
}

QWidget* SetupPages::cloudKeyPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = column(14, &layout);
    layout->addWidget(pageHeader(text("setup.cloud.title"), text("setup.cloud.body")));
    FirstRunSetup* setup = &m_setup;

    auto* links = new QHBoxLayout;
    links->setSpacing(10);
    auto* signup = new QPushButton(text("openai_key_help.signup_link"));
    signup->setToolTip(signup->text());
    QObject::connect(signup, &QPushButton::clicked, signup,
                     [setup] { setup->openExternalURL(FirstRunSetup::kSignupUrl); });
    auto* keys = new QPushButton(text("openai_key_help.api_keys_link"));
    keys->setToolTip(keys->text());
    QObject::connect(keys, &QPushButton::clicked, keys,
                     [setup] { setup->openExternalURL(FirstRunSetup::kApiKeysUrl); });
    links->addWidget(signup);
    links->addWidget(keys);
    links->addStretch(1);
    layout->addLayout(links);
    // No browser opened the link: the address, as text to copy.
    if (const auto address = m_setup.unopenedAddress()) {
        QLabel* why = wrappingLabel(text("setup.cloud.link_not_opened"), TypeScale::Stepped::caption);
        why->setObjectName(QStringLiteral("linkNotOpened"));
        layout->addWidget(why);
        auto* shown = new QLabel(*address);
        shown->setObjectName(QStringLiteral("unopenedAddress"));
        shown->setTextFormat(Qt::PlainText);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        shown->setCursor(Qt::IBeamCursor);
        applyTextStyle(shown, TypeScale::Stepped::caption);
        layout->addWidget(shown);
    }

    const bool highlighted = m_setup.highlightedRequirement() == SetupRequirement::openAIKey;
    m_keyField.setStyleSheet(
        highlighted ? QStringLiteral("QLineEdit { border: 2px solid %1; border-radius: 5px; padding: 3px; }")
                          .arg(Palette::css(Palette::orange()))
                    : QString());
    m_keyField.setPlaceholderText(QStringLiteral("sk-..."));
    m_keyField.setAccessibleName(text("setup.cloud.title"));
    if (m_keyField.text() != m_setup.apiKeyInput())
        m_keyField.setText(m_setup.apiKeyInput());
    layout->addWidget(&m_keyField);

    const bool storedShown = m_setup.isStoredKeyShown();
    if (m_setup.isValidatingOpenAIKey() || storedShown) {
        auto* actions = new QHBoxLayout;
        if (m_setup.isValidatingOpenAIKey())
            actions->addWidget(new TinyLoadingSpinner(Palette::secondary(nullptr), 14, 2));
        if (storedShown) {
            auto* remove = smallButton(text("delete_key"), false, [setup] { setup->deleteStoredOpenAIKey(); });
            remove->setObjectName(QStringLiteral("deleteKey"));
            remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(Palette::css(Palette::red())));
            actions->addWidget(remove);
        }
        actions->addStretch(1);
        layout->addLayout(actions);
    }
    if (const auto error = m_setup.openAIKeyValidationError()) {
        QWidget* status = statusLabel(*error, QStringLiteral("exclamationmark.triangle.fill"), Palette::red(),
                                      TypeScale::Stepped::caption);
        status->setObjectName(QStringLiteral("keyError"));
        layout->addWidget(status);
    } else if (storedShown) {
        QWidget* status = statusLabel(text("key_stored"), QStringLiteral("lock.fill"), Palette::green(),
                                      TypeScale::Stepped::caption);
        status->setObjectName(QStringLiteral("keyStored"));
        layout->addWidget(status);
    }
    return page;
}

QWidget* SetupPages::finishPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = column(14, &layout);
    layout->addWidget(pageHeader(text("setup.finish.title"), text("setup.finish.body")));
    layout->addWidget(
        featureItem(text(m_setup.selectedMode() == SetupMode::local ? "setup.finish.local" : "setup.finish.cloud"),
                    QStringLiteral("checkmark.circle.fill")));
    layout->addWidget(featureItem(text("setup.finish.settings"), QStringLiteral("gear")));
    return page;
}

} // namespace qrv
