// SPDX-License-Identifier: MIT
#include "onboarding/ui/SetupIntroPages.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "onboarding/FirstRunSetup.h"
#include "onboarding/ui/SetupPieces.h"
#include "permissions/PermissionKind.h"
#include "permissions/PermissionsService.h"
#include "permissions/ui/PermissionRow.h"
#include "widgets/Palette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>

namespace qrv {

using namespace SetupPieces;

SetupIntroPages::SetupIntroPages(const SetupPageState& state, FirstRunSetup& actions, std::function<void()> openNotices)
    : SetupPage(state, actions), m_openNotices(std::move(openNotices))
{}

QWidget* SetupIntroPages::welcomePage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = pageColumn(28, &layout);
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
    AppSettings& settings = m_actions.parts().settings;
    for (const InterfaceLanguage language : kAllInterfaceLanguages) {
        // Each language is named in itself.
        picker->addItem(localizedString(QStringLiteral("language.") + rawValue(language), language),
                        rawValue(language));
        if (language == m_state.language)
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

QWidget* SetupIntroPages::licensePage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = pageColumn(10, &layout);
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

    auto* frame = new RequirementFrame(m_state.highlight == SetupRequirement::licenseAgreement, 6);
    auto* accept = new QCheckBox(text("setup.license.accept"));
    accept->setObjectName(QStringLiteral("acceptAgreement"));
    accept->setChecked(m_state.acceptedLicenseAgreement);
    FirstRunSetup* setup = &m_actions;
    QObject::connect(accept, &QCheckBox::toggled, accept, [setup](bool on) { setup->setAcceptedLicenseAgreement(on); });
    frame->contentLayout()->addWidget(accept);
    layout->addWidget(frame);
    return page;
}

QWidget* SetupIntroPages::permissionsPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = pageColumn(14, &layout);
    layout->addWidget(pageHeader(text("setup.permissions.title"), text("setup.permissions.body")));

    auto* frame = new RequirementFrame(m_state.highlight == SetupRequirement::permissions, 6);
    for (PermissionKind kind : kAllPermissionKinds) {
        auto* row = new PermissionRow(kind, m_actions.parts().permissions, m_actions.parts().settings,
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
    FirstRunSetup* setup = &m_actions;
    QObject::connect(recheck, &QPushButton::clicked, recheck, [setup] { setup->recheckPermissions(); });
    recheckRow->addWidget(recheck);
    recheckRow->addStretch(1);
    layout->addLayout(recheckRow);
    return page;
}

QWidget* SetupIntroPages::modePage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = pageColumn(14, &layout);
    layout->addWidget(pageHeader(text("setup.mode.title"), text("setup.mode.body")));

    auto* frame = new RequirementFrame(m_state.highlight == SetupRequirement::usageMode, 3);
    const bool supported = m_state.supportsLocalModels;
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
    FirstRunSetup* setup = &m_actions;
    for (const Card& card : cards) {
        const bool selected = m_state.selectedMode == card.mode;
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

QWidget* SetupIntroPages::offerPage()
{
    const bool cloud = m_state.step == SetupStep::offerCloud;
    const QByteArray prefix = cloud ? "setup.offer_cloud." : "setup.offer_local.";
    auto key = [this, &prefix](const char* name) { return text((prefix + name).constData()); };
    const std::array<const char*, 3> symbols = cloud ? std::array<const char*, 3>{"cloud", "text.badge.checkmark",
                                                                                  "globe"}
                                                     : std::array<const char*, 3>{"wifi.slash", "lock.shield",
                                                                                  "internaldrive"};
    QVBoxLayout* layout = nullptr;
    QWidget* page = pageColumn(14, &layout);
    layout->addWidget(pageHeader(key("title"), key("body")));
    layout->addWidget(featureItem(key("item1"), QString::fromLatin1(symbols[0])));
    layout->addWidget(featureItem(key("item2"), QString::fromLatin1(symbols[1])));
    layout->addWidget(featureItem(key("item3"), QString::fromLatin1(symbols[2])));
    FirstRunSetup* setup = &m_actions;
    auto* accept = smallButton(key("primary"), true, [setup, cloud] {
        if (cloud)
            setup->acceptCloudOffer();
        else
            setup->acceptLocalOffer();
    });
    accept->setObjectName(QStringLiteral("acceptOffer"));
    accept->setEnabled(cloud || m_state.supportsLocalModels);
    applyTextStyle(accept, TypeScale::Stepped::body);
    auto* row = new QHBoxLayout;
    row->addWidget(accept);
    row->addStretch(1);
    layout->addLayout(row);
    return page;
}

QWidget* SetupIntroPages::finishPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = pageColumn(14, &layout);
    layout->addWidget(pageHeader(text("setup.finish.title"), text("setup.finish.body")));
    layout->addWidget(
        featureItem(text(m_state.selectedMode == SetupMode::local ? "setup.finish.local" : "setup.finish.cloud"),
                    QStringLiteral("checkmark.circle.fill")));
    layout->addWidget(featureItem(text("setup.finish.settings"), QStringLiteral("gear")));
    return page;
}

} // namespace qrv
