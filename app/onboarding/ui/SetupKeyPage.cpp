// SPDX-License-Identifier: MIT
#include "onboarding/ui/SetupKeyPage.h"

#include "core/Localizer.h"
#include "onboarding/FirstRunSetup.h"
#include "onboarding/ui/SetupPieces.h"
#include "widgets/Palette.h"
#include "widgets/TinyLoadingSpinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qrv {

using namespace SetupPieces;

SetupKeyPage::SetupKeyPage(const SetupPageState& state, FirstRunSetup& actions, QLineEdit& keyField)
    : SetupPage(state, actions), m_keyField(keyField)
{}

QWidget* SetupKeyPage::build()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = pageColumn(14, &layout);
    layout->addWidget(pageHeader(text("setup.cloud.title"), text("setup.cloud.body")));
    FirstRunSetup* setup = &m_actions;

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
    if (const auto address = m_state.unopenedAddress) {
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

    const bool highlighted = m_state.highlight == SetupRequirement::openAIKey;
    m_keyField.setStyleSheet(
        highlighted ? QStringLiteral("QLineEdit { border: 2px solid %1; border-radius: 5px; padding: 3px; }")
                          .arg(Palette::css(Palette::orange()))
                    : QString());
    m_keyField.setPlaceholderText(QStringLiteral("sk-..."));
    m_keyField.setAccessibleName(text("setup.cloud.title"));
    layout->addWidget(&m_keyField);

    const bool storedShown = m_state.isStoredKeyShown;
    if (m_state.isValidatingOpenAIKey || storedShown) {
        auto* actions = new QHBoxLayout;
        if (m_state.isValidatingOpenAIKey)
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
    if (const auto error = m_state.keyError) {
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

} // namespace qrv
