// SPDX-License-Identifier: MIT
#include "utility_windows/ui/OpenAIKeyHelpView.h"

#include "core/Localizer.h"
#include "widgets/TypeScale.h"
#include "widgets/ViewParts.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qrv {

OpenAIKeyHelpView::OpenAIKeyHelpView(InterfaceLanguage language, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qrv-openai-key-help"));
    auto text = [language](const char* key) { return localizedString(QString::fromLatin1(key), language); };
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 20, 24, 16);
    body->setSpacing(8);
    auto* title = new QLabel(text("openai_key_help.title"), this);
    applyTextStyle(title, TypeScale::Scaled::title3);
    title->setWordWrap(true);
    body->addWidget(title);
    auto* intro = new QLabel(text("openai_key_help.intro"), this);
    intro->setWordWrap(true);
    applySecondaryColor(intro);
    body->addWidget(intro);
    body->addSpacing(4);
    for (const char* key :
         {"openai_key_help.step1", "openai_key_help.step2", "openai_key_help.step3", "openai_key_help.step4"}) {
        auto* step = new QLabel(text(key), this);
        step->setWordWrap(true);
        applyTextStyle(step, TypeScale::Scaled::callout);
        body->addWidget(step);
    }
    // The addresses the two buttons open, as text to copy: without a web
    // browser the buttons can do nothing visible.
    auto* addresses = new QLabel(kSignupUrl.toString() + QLatin1Char('\n') + kApiKeysUrl.toString(), this);
    addresses->setObjectName(QStringLiteral("qrv-openai-key-addresses"));
    addresses->setTextFormat(Qt::PlainText);
    addresses->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    addresses->setCursor(Qt::IBeamCursor);
    applyTextStyle(addresses, TypeScale::Scaled::callout);
    body->addSpacing(4);
    body->addWidget(addresses);
    body->addSpacing(4);
    auto* storage = new QLabel(text("openai_key_help.storage"), this);
    storage->setObjectName(QStringLiteral("qrv-openai-key-storage"));
    storage->setWordWrap(true);
    applyTextStyle(storage, TypeScale::Scaled::caption);
    applySecondaryColor(storage);
    body->addWidget(storage);
    body->addStretch(1);
    root->addLayout(body, 1);
    root->addWidget(makeDivider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 14, 16, 14);
    footer->setSpacing(8);
    auto* signup = makeButton(text("openai_key_help.open_signup"), ButtonSize::small, this, kSignupUrl.toString());
    auto* keys = makeButton(text("openai_key_help.open_api_keys"), ButtonSize::small, this, kApiKeysUrl.toString());
    connect(signup, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(kSignupUrl); });
    connect(keys, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(kApiKeysUrl); });
    m_close = makeButton(text("close"), ButtonSize::regular, this);
    m_close->setObjectName(QStringLiteral("qrv-openai-key-help-close"));
    footer->addWidget(signup);
    footer->addWidget(keys);
    footer->addStretch(1);
    footer->addWidget(m_close);
    root->addLayout(footer);
    makeDefaultAction(this, m_close);
    connect(m_close, &QPushButton::clicked, this, &OpenAIKeyHelpView::closeRequested);
}

} // namespace qrv

#include "moc_OpenAIKeyHelpView.cpp"
