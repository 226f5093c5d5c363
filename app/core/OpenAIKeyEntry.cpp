// SPDX-License-Identifier: MIT
#include "core/OpenAIKeyEntry.h"

#include <QFutureWatcher>

#include "core/Localizer.h"
#include "core/NetworkFailureText.h"
#include "core/OpenAIKeyStorage.h"
#include "core/TranscriptionError.h"

#include <QFuture>

namespace qrv {

OpenAIKeyEntry::OpenAIKeyEntry(OpenAIKeyStorage& storage, std::chrono::milliseconds checkTimeout, QObject* parent)
    : QObject(parent), m_storage(storage), m_checkTimeout(checkTimeout), m_alive(std::make_shared<bool>(true))
{
    connect(&m_storage, &OpenAIKeyStorage::storedChanged, this, &OpenAIKeyEntry::changed);
}

OpenAIKeyEntry::~OpenAIKeyEntry()
{
    // Abandons the check: its request is aborted and its result never applied.
    m_check.cancel();
}

QString OpenAIKeyEntry::messageKey(Problem problem)
{
    switch (problem) {
    case Problem::None:
        return QString();
    case Problem::Invalid:
        return QStringLiteral("openai_key_invalid");
    case Problem::Malformed:
        return QStringLiteral("openai_key_malformed");
    case Problem::CheckFailed:
        return QStringLiteral("openai_key_validation_failed");
    case Problem::CheckRedirected:
        return QStringLiteral("openai_key_check_redirect");
    case Problem::CheckAnswerTooLarge:
        return QStringLiteral("openai_key_check_too_large");
    case Problem::CheckRateLimited:
        return QStringLiteral("openai_key_check_rate_limited");
    case Problem::CheckQuotaExhausted:
        return QStringLiteral("openai_key_check_quota_exhausted");
    case Problem::CheckAnsweredInPlace:
        return QStringLiteral("openai_key_check_proxy_page");
    case Problem::CheckRequestRefused:
        return QStringLiteral("openai_key_check_request_refused");
    case Problem::CheckRegionRefused:
        return QStringLiteral("openai_key_check_region_refused");
    case Problem::CheckServerFailed:
        return QStringLiteral("openai_key_check_server_error");
    case Problem::CheckRefused:
        return QStringLiteral("openai_key_check_refused");
    case Problem::NotStored:
        return QStringLiteral("openai_key_store_failed");
    case Problem::NoKeyringCollection:
        return QStringLiteral("openai_key_no_keyring_collection");
    case Problem::NotDeleted:
        return QStringLiteral("openai_key_delete_failed");
    case Problem::ChangedElsewhere:
        return QStringLiteral("openai_key_changed_elsewhere");
    }
    return QString();
}

QString OpenAIKeyEntry::message(InterfaceLanguage language) const
{
    if (m_problem == Problem::CheckRateLimited && m_problemCheck.retryAfter) {
        // The message stays under the field until the user types: a wait of
        // seconds is told as "a little later", which stays true; a longer one
        // as the dictation's notice tells it.
        const WaitText wait = waitText(*m_problemCheck.retryAfter);
        if (wait.unit == WaitText::Unit::minutes)
            return localizedText(QStringLiteral("openai_key_check_rate_limited_minutes"), {QString::number(wait.count)},
                                 language);
        if (wait.unit == WaitText::Unit::hours)
            return localizedText(QStringLiteral("openai_key_check_rate_limited_hours"), {QString::number(wait.count)},
                                 language);
    }
    if (m_problem == Problem::CheckFailed && m_problemCheck.transport != NetworkFailure::none) {
        // What kept OpenAI's answer away, in the words every window uses for it.
        return localizedText(QStringLiteral("openai_key_check_transport"),
                             {networkFailureText(m_problemCheck.transport, language, NetworkPeer::openAI)}, language);
    }
    const QString sentence = localizedString(messageKey(m_problem), language);
    if (m_problem == Problem::CheckAnsweredInPlace)
        return withServiceDetail(sentence, m_problemCheck.pageTitle, language, DetailSource::page);
    // What to do in the interface language, OpenAI's words as its quote.
    if (m_problem == Problem::CheckRequestRefused || m_problem == Problem::CheckRegionRefused)
        return withServiceDetail(sentence, m_problemCheck.openAIMessage, language, DetailSource::service);
    return sentence;
}

bool OpenAIKeyEntry::canSave() const
{
    return !m_checking && !m_input.trimmed().isEmpty();
}

bool OpenAIKeyEntry::hasStoredKey() const
{
    return m_storage.hasUsableKey();
}

bool OpenAIKeyEntry::isInputStored() const
{
    return m_storage.hasUsableKey() && m_problem == Problem::None && m_input.trimmed() == m_storage.keyProvider()();
}

void OpenAIKeyEntry::loadStoredKey()
{
    std::weak_ptr<bool> alive = m_alive;
    const quint64 edits = m_userEdits;
    m_storage.refresh([this, alive, edits] {
        if (alive.expired())
            return;
        // What the user typed (or a check started) while the keyring was
        // read stays.
        if (m_userEdits != edits || m_checking)
            return;
        setProblem(Problem::None);
        replaceInput(m_storage.keyProvider()());
        emit changed();
    });
}

void OpenAIKeyEntry::setInput(const QString& text)
{
    if (text == m_input)
        return;
    m_input = text;
    ++m_userEdits;
    setProblem(Problem::None);
    emit changed();
}

void OpenAIKeyEntry::save()
{
    const QString key = m_input.trimmed();
    if (key.isEmpty() || m_checking)
        return;
    if (!OpenAIApi::isSendableKey(key)) {
        // Refused before any request: a line break inside would end the
        // header line and start a header of the key's choosing.
        setProblem(Problem::Malformed);
        emit changed();
        emit checkFinished(OpenAIKeyValidationResult::invalid);
        return;
    }
    m_checking = true;
    setProblem(Problem::None);
    emit changed();

    // What the keyring holds now: the result is applied only while it still
    // holds that.
    const QString storedBefore = m_storage.keyProvider()();
    m_check = OpenAIApi::checkKey(key, m_checkTimeout);
    // A watcher owned by this entry hears the answer: it goes with the entry,
    // so an answer that arrives after the window closed reaches nobody (a
    // continuation bound to a destroyed context asserts in Qt 6.4).
    auto* watcher = new QFutureWatcher<OpenAIApi::KeyCheck>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key, storedBefore] {
        watcher->deleteLater();
        if (watcher->isCanceled())
            return;
        const OpenAIApi::KeyCheck check = watcher->result();
        m_check = QFuture<OpenAIApi::KeyCheck>();
        applyResult(check, key, storedBefore);
    });
    watcher->setFuture(m_check);
}

namespace {

// Why a check could not decide, as the entry tells it.
OpenAIKeyEntry::Problem checkProblem(OpenAIApi::KeyCheck::Failure failure)
{
    using Failure = OpenAIApi::KeyCheck::Failure;
    using Problem = OpenAIKeyEntry::Problem;
    switch (failure) {
    case Failure::redirect:
        return Problem::CheckRedirected;
    case Failure::tooLarge:
        return Problem::CheckAnswerTooLarge;
    case Failure::rateLimited:
        return Problem::CheckRateLimited;
    case Failure::quotaExhausted:
        return Problem::CheckQuotaExhausted;
    case Failure::answeredInPlace:
        return Problem::CheckAnsweredInPlace;
    case Failure::requestRefused:
        return Problem::CheckRequestRefused;
    case Failure::regionRefused:
        return Problem::CheckRegionRefused;
    case Failure::serverError:
        return Problem::CheckServerFailed;
    case Failure::refused:
        return Problem::CheckRefused;
    case Failure::none:
    case Failure::noAnswer:
        break;
    }
    return Problem::CheckFailed;
}

} // namespace

void OpenAIKeyEntry::applyResult(const OpenAIApi::KeyCheck& check, const QString& key, const QString& storedBefore)
{
    std::weak_ptr<bool> alive = m_alive;
    const OpenAIKeyValidationResult result = check.result;
    switch (result) {
    case OpenAIKeyValidationResult::valid:
        m_storage.replaceKey(storedBefore, key, [this, alive, result, key](OpenAIKeyStorage::Update update) {
            if (alive.expired())
                return;
            if (update == OpenAIKeyStorage::Update::Stored)
                finish(result, Problem::None, false, key);
            else if (update == OpenAIKeyStorage::Update::Superseded)
                finish(result, Problem::ChangedElsewhere, false, key);
            else if (update == OpenAIKeyStorage::Update::NoKeyringCollection)
                finish(result, Problem::NoKeyringCollection, false, key);
            else
                // The typed key stays in the field so that it can be saved again.
                finish(result, Problem::NotStored, false, key);
        });
        return;
    case OpenAIKeyValidationResult::invalid:
        if (storedBefore.trimmed() != key) {
            // Someone else's key, or none: the rejected key was never stored.
            finish(result, Problem::Invalid, true, key);
            return;
        }
        // The stored key itself was refused (revoked): it goes.
        m_storage.replaceKey(storedBefore, QString(), [this, alive, result, key](OpenAIKeyStorage::Update update) {
            if (alive.expired())
                return;
            if (update == OpenAIKeyStorage::Update::RemoveFailed)
                finish(result, Problem::NotDeleted, true, key);
            else if (update == OpenAIKeyStorage::Update::Superseded)
                finish(result, Problem::ChangedElsewhere, false, key);
            else
                finish(result, Problem::Invalid, true, key);
        });
        return;
    case OpenAIKeyValidationResult::failed:
        m_problemCheck = check;
        finish(result, checkProblem(check.failure), false, key);
        return;
    }
}

void OpenAIKeyEntry::finish(OpenAIKeyValidationResult result, Problem problem, bool clearInput, const QString& key)
{
    m_checking = false;
    setProblem(problem);
    const bool inputIsTheTestedKey = m_input.trimmed() == key;
    if (problem == Problem::None) {
        if (inputIsTheTestedKey)
            replaceInput(key);
        emit focusWanted(false);
    } else if (clearInput && inputIsTheTestedKey) {
        // The emptied (or kept) field keeps the message until the user types.
        if (m_rejectedInput == RejectedInput::cleared)
            replaceInput(QString());
        emit focusWanted(true);
    }
    emit changed();
    emit checkFinished(result);
}

void OpenAIKeyEntry::deleteKey()
{
    if (m_checking)
        return;
    m_checking = true;
    emit changed();
    std::weak_ptr<bool> alive = m_alive;
    m_storage.setKey(QString(), [this, alive](OpenAIKeyStorage::Update update) {
        if (alive.expired())
            return;
        m_checking = false;
        setProblem(update == OpenAIKeyStorage::Update::RemoveFailed ? Problem::NotDeleted : Problem::None);
        replaceInput(QString());
        emit focusWanted(true);
        emit changed();
    });
}

void OpenAIKeyEntry::setProblem(Problem problem)
{
    m_problem = problem;
}

void OpenAIKeyEntry::replaceInput(const QString& text)
{
    if (text == m_input)
        return;
    m_input = text;
    emit inputReplaced(text);
}

} // namespace qrv

#include "moc_OpenAIKeyEntry.cpp"
