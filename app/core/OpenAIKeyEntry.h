// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "core/OpenAIApi.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace qrv {

class OpenAIKeyStorage;

// The "test, then store" flow of an OpenAI API key typed by the user, shared
// by every window that takes a key (the settings page, the setup wizard). It
// holds the typed input, checks a key against the API's model list, and
// stores it in the keyring only once the check accepts it.
//
// Rules it keeps:
// - A key the check rejects (OpenAI's own word that the key is wrong,
//   OpenAIApi::refusalOf) is deleted from the keyring only when it is the key
//   the keyring holds: a mistyped new key never deletes the working one. Any
//   other refusal (OpenAI's for a region or a missing scope, told in the
//   interface language with its own words quoted; a proxy's page, plain text, other JSON, a body too large to read)
//   decides nothing and deletes nothing.
// - A key counts as stored only when the keyring, read back, holds exactly
//   the tested key; anything else is reported as `Problem::NotStored`, never
//   as stored.
// - A result is applied only while the keyring still holds what it held when
//   the check began; a key changed meanwhile (by another window) is left
//   alone and the entry reports `Problem::ChangedElsewhere`.
// - The result touches the input only while the input still holds the tested
//   key; what the user typed during the check stays.
// - Destroying the entry abandons a running check: its request is aborted and
//   nothing is stored or deleted for it afterwards.
//
// The error is kept as a `Problem`, which the window turns into text in its
// current language (`messageKey`). Main thread only.
class OpenAIKeyEntry final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpenAIKeyEntry)

public:
    enum class Problem {
        None,
        Invalid,              // the API refused the key (or it was blank)
        Malformed,            // a line break, blank or control character inside: never sent, never stored
        CheckFailed,          // no answer: network, timeout
        CheckRedirected,      // the address answered with a redirect, which is not followed
        CheckAnswerTooLarge,  // an answer far longer than the API's, not read
        CheckRateLimited,     // too many requests (429): wait and try again
        CheckQuotaExhausted,  // the account's quota is used up (429 "insufficient_quota")
        CheckAnsweredInPlace, // a proxy or another device answered in OpenAI's place (a page, a foreign 401/403)
        CheckRequestRefused,  // OpenAI refused the request for something other than the key (scopes, project)
        CheckRegionRefused,   // OpenAI does not serve the country or region the request came from
        CheckServerFailed,    // OpenAI's own failure (5xx)
        CheckRefused,         // another status that decides nothing about the key
        NotStored,            // the key passed, but the keyring did not keep it
        NoKeyringCollection,  // the key passed, but the keyring has no collection to keep it in
        NotDeleted,           // the keyring still holds the key after a deletion
        ChangedElsewhere,     // the stored key changed during the check; nothing was changed
    };
    Q_ENUM(Problem)

    explicit OpenAIKeyEntry(OpenAIKeyStorage& storage,
                            std::chrono::milliseconds checkTimeout = OpenAIApi::kKeyCheckTimeout,
                            QObject* parent = nullptr);
    ~OpenAIKeyEntry() override;

    // The string-table key of a problem's message ("" for None).
    static QString messageKey(Problem problem);
    // The problem's message in `language` ("" for None), with the title of a
    // page that answered in OpenAI's place, or OpenAI's own words quoted when
    // it refused the request. It stays under the field: a rate limit tells a
    // wait of minutes or hours as the dictation's notice does, a shorter one
    // as "a little later".
    QString message(InterfaceLanguage language) const;

    const QString& input() const { return m_input; }
    bool isChecking() const { return m_checking; }
    Problem problem() const { return m_problem; }

    // Whether "save" can start a check: the trimmed input is not empty and no
    // check or keyring update is under way.
    bool canSave() const;
    // Whether the keyring holds a usable key (the delete button is shown).
    bool hasStoredKey() const;
    // True when a key is stored, no problem is shown and the trimmed input
    // equals the stored key: the "stored" mark beside the field.
    bool isInputStored() const;

    // Fills the input with the key the keyring holds ("" for none), read
    // afresh; the problem is cleared. Input typed while the keyring is read
    // wins.
    void loadStoredKey();

    // The user edited the field: the problem goes. The entry's own changes
    // (inputReplaced) come back here with the same text and change nothing,
    // so an emptied field keeps its message until the user types.
    void setInput(const QString& text);

    // Checks the trimmed input and stores it when the check accepts it.
    // Ignored while a check runs or when the trimmed input is empty. A key
    // that OpenAIApi::isSendableKey refuses ends at once as Malformed (and
    // checkFinished(invalid)): nothing is sent, stored or deleted, and the
    // field keeps it so that it can be corrected.
    void save();

    // Deletes the stored key without a check, empties the input and asks for
    // the focus. Ignored while a check runs.
    void deleteKey();

    // What a rejected key leaves in the field: emptied (the default), or kept
    // so that a typo can be mended where it is (the field then takes the
    // focus with the key selected).
    enum class RejectedInput { cleared, kept };
    void setRejectedInput(RejectedInput rejected) { m_rejectedInput = rejected; }

signals:
    // Any of input, checking, problem or the stored state changed.
    void changed();
    // The entry changed the input itself (the field shows the new text).
    void inputReplaced(const QString& text);
    // The field should take (true) or give up (false) the keyboard focus.
    void focusWanted(bool focus);
    // A check ended and its result was applied.
    void checkFinished(OpenAIKeyValidationResult result);

private:
    void applyResult(const OpenAIApi::KeyCheck& check, const QString& key, const QString& storedBefore);
    void finish(OpenAIKeyValidationResult result, Problem problem, bool clearInput, const QString& key);
    void setProblem(Problem problem);
    void replaceInput(const QString& text);

    OpenAIKeyStorage& m_storage;
    std::chrono::milliseconds m_checkTimeout;
    QString m_input;
    Problem m_problem = Problem::None;
    // What the answer of the check that set m_problem said (a page's title,
    // OpenAI's words).
    OpenAIApi::KeyCheck m_problemCheck;
    bool m_checking = false;
    RejectedInput m_rejectedInput = RejectedInput::cleared;
    // Edits made by the user, so a keyring read never overwrites them.
    quint64 m_userEdits = 0;
    // Lives as long as the entry; a keyring callback (which the storage holds
    // past the entry's life) finds it gone and does nothing. The key check's
    // answer needs no such guard: its watcher is a child of the entry.
    std::shared_ptr<bool> m_alive;
    QFuture<OpenAIApi::KeyCheck> m_check;
};

} // namespace qrv
