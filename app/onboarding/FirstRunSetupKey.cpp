// SPDX-License-Identifier: MIT
// The setup's key page: the key field, its check and the links, over
// SetupKeyStep.
#include "onboarding/FirstRunSetup.h"

#include "onboarding/SetupKeyStep.h"

namespace qrv {

QString FirstRunSetup::apiKeyInput() const
{
    return m_key->input();
}

bool FirstRunSetup::isValidatingOpenAIKey() const
{
    return m_key->isChecking();
}

std::optional<QString> FirstRunSetup::openAIKeyValidationError() const
{
    return m_key->problemText();
}

OpenAIKeyEntry::Problem FirstRunSetup::openAIKeyProblem() const
{
    return m_key->problem();
}

void FirstRunSetup::setApiKeyInput(const QString& input)
{
    if (m_key->setInput(input))
        clearHighlight(SetupRequirement::openAIKey);
}

bool FirstRunSetup::canValidateOpenAIKey() const
{
    return m_key->canCheck();
}

void FirstRunSetup::validateOpenAIKey(bool advanceOnSuccess)
{
    if (!canValidateOpenAIKey()) {
        setHighlight(SetupRequirement::openAIKey);
        focusKeyField();
        return;
    }
    m_highlightedRequirement.reset();
    m_key->check(advanceOnSuccess);
    notify();
}

bool FirstRunSetup::isStoredKeyShown() const
{
    return m_key->isInputStored();
}

void FirstRunSetup::deleteStoredOpenAIKey()
{
    m_key->deleteKey();
}

void FirstRunSetup::openExternalURL(const QString& address)
{
    m_key->openLink(address);
}

std::optional<QString> FirstRunSetup::unopenedAddress() const
{
    return m_key->unopenedAddress();
}

} // namespace qrv
