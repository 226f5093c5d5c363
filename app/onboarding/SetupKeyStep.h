// SPDX-License-Identifier: MIT
#pragma once

#include "core/OpenAIKeyEntry.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace qrv {

class AppSettings;
class OpenAIKeyStorage;

// The key page: its links to where keys are made, and its field: the key
// typed, its check against the OpenAI API and its storing, through the "test, then store" flow the settings window shares
// (OpenAIKeyEntry). The setup's own parts: a refused key stays in the field,
// selected, so that a typo is mended rather than the whole key pasted again;
// its text asks for that; and a check started to move on says when it passed
// with the field still holding the key it checked. Main thread only.
class SetupKeyStep final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SetupKeyStep)

public:
    // `openUrl` opens an address in the default browser; false when nothing
    // could open it.
    SetupKeyStep(OpenAIKeyStorage& storage, AppSettings& settings, std::function<bool(const QUrl&)> openUrl,
                 QObject* parent = nullptr);

    QString input() const { return m_entry->input(); }
    bool isChecking() const { return m_entry->isChecking(); }
    OpenAIKeyEntry::Problem problem() const { return m_entry->problem(); }
    // The check's problem in the interface language, if there is one.
    std::optional<QString> problemText() const;
    bool canCheck() const { return m_entry->canSave(); }
    // The field shows the key the keyring holds, and no problem.
    bool isInputStored() const { return m_entry->isInputStored(); }

    // The field takes the key as last read from the keyring, at once: a read
    // started now could land after the user began typing and replace it.
    void fillWithStoredKey();
    // A change the user made in the field; false when it changes nothing.
    bool setInput(const QString& text);
    // Checks the typed key and stores it once accepted; with
    // `advanceOnSuccess`, acceptedToAdvance follows a check that passed while
    // the field still holds the key that was checked.
    void check(bool advanceOnSuccess);
    void deleteKey() { m_entry->deleteKey(); }

    // Opens one of the page's links (where to sign up, where keys are made);
    // a string that is no web address opens nothing. When no browser opens
    // it, the address is kept for the page to show as text to copy, until a
    // link opens or the page is left.
    void openLink(const QString& address);
    std::optional<QString> unopenedAddress() const { return m_unopenedAddress; }
    void forgetUnopenedAddress() { m_unopenedAddress.reset(); }

signals:
    void changed();
    // The key field should take the keyboard focus.
    void focusWanted();
    // A check ended without the key stored.
    void refused();
    void acceptedToAdvance();

private:
    void onCheckFinished(OpenAIKeyValidationResult result);

    OpenAIKeyStorage& m_storage;
    AppSettings& m_settings;
    OpenAIKeyEntry* m_entry;
    // The key a check started to move on was sent with.
    std::optional<QString> m_keyToAdvanceWith;
    std::function<bool(const QUrl&)> m_openUrl;
    std::optional<QString> m_unopenedAddress;
};

} // namespace qrv
