// SPDX-License-Identifier: MIT
#include "onboarding/SetupKeyStep.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "core/OpenAIApi.h"
#include "core/OpenAIKeyStorage.h"

#include <utility>

namespace qrv {

SetupKeyStep::SetupKeyStep(OpenAIKeyStorage& storage, AppSettings& settings, std::function<bool(const QUrl&)> openUrl,
                           QObject* parent)
    : QObject(parent), m_storage(storage), m_settings(settings),
      m_entry(new OpenAIKeyEntry(storage, OpenAIApi::kKeyCheckTimeout, this)), m_openUrl(std::move(openUrl))
{
    m_entry->setRejectedInput(OpenAIKeyEntry::RejectedInput::kept);
    connect(m_entry, &OpenAIKeyEntry::changed, this, &SetupKeyStep::changed);
    connect(m_entry, &OpenAIKeyEntry::focusWanted, this, [this](bool focus) {
        if (focus)
            emit focusWanted();
    });
    connect(m_entry, &OpenAIKeyEntry::checkFinished, this, &SetupKeyStep::onCheckFinished);
    // At launch the keyring may answer after the window appeared: the stored
    // key still fills a field the user has not touched.
    connect(&m_storage, &OpenAIKeyStorage::settled, this, [this] {
        if (m_entry->input().isEmpty() && !m_entry->isChecking())
            m_entry->setInput(m_storage.keyProvider()());
    });
    connect(&m_storage, &OpenAIKeyStorage::storedChanged, this, &SetupKeyStep::changed);
}

std::optional<QString> SetupKeyStep::problemText() const
{
    const OpenAIKeyEntry::Problem problem = m_entry->problem();
    if (problem == OpenAIKeyEntry::Problem::None)
        return std::nullopt;
    // A refused key stays in the field, selected, so the text asks to mend or
    // replace it rather than to paste it again.
    const InterfaceLanguage language = m_settings.interfaceLanguage();
    if (problem == OpenAIKeyEntry::Problem::Invalid)
        return localizedString(QStringLiteral("setup.openai_key_invalid"), language);
    return m_entry->message(language);
}

void SetupKeyStep::fillWithStoredKey()
{
    m_entry->setInput(m_storage.keyProvider()());
}

bool SetupKeyStep::setInput(const QString& text)
{
    if (text == m_entry->input())
        return false;
    m_entry->setInput(text);
    return true;
}

void SetupKeyStep::check(bool advanceOnSuccess)
{
    m_keyToAdvanceWith = advanceOnSuccess ? std::optional(m_entry->input().trimmed()) : std::nullopt;
    m_entry->save();
}

void SetupKeyStep::onCheckFinished(OpenAIKeyValidationResult result)
{
    const std::optional<QString> advanceWith = std::exchange(m_keyToAdvanceWith, std::nullopt);
    if (result == OpenAIKeyValidationResult::valid && m_entry->problem() == OpenAIKeyEntry::Problem::None) {
        // A key changed during the check is not the one that passed.
        if (advanceWith && m_entry->input().trimmed() == *advanceWith)
            emit acceptedToAdvance();
        return;
    }
    emit refused();
}

void SetupKeyStep::openLink(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return;
    const bool opened = m_openUrl && m_openUrl(url);
    const std::optional<QString> unopened = opened ? std::nullopt : std::optional(url.toString());
    if (unopened == m_unopenedAddress)
        return;
    m_unopenedAddress = unopened;
    emit changed();
}

} // namespace qrv

#include "moc_SetupKeyStep.cpp"
