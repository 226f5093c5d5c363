// SPDX-License-Identifier: MIT
#include "dictation/ContinueDictationPrompt.h"

#include "core/LocalizedText.h"
#include "core/Localizer.h"
#include "threads/Clock.h"

namespace qrv {

ContinueDictationPrompt::ContinueDictationPrompt(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

ContinueDictationPrompt::~ContinueDictationPrompt() = default;

void ContinueDictationPrompt::askToExtend(InterfaceLanguage language, int timeoutSeconds, Answer answer)
{
    if (m_pending) {
        answer(false); // never more than one question
        return;
    }
    m_pending = std::move(answer);
    m_language = language;
    m_remainingSeconds = timeoutSeconds;
    const quint64 question = ++m_question;
    if (m_view) {
        m_view->show({localizedString(QStringLiteral("dictation_time_ended_title"), language),
                      localizedString(QStringLiteral("dictation_time_ended_body"), language),
                      localizedString(QStringLiteral("yes"), language) + QStringLiteral(" (Esc)"),
                      localizedString(QStringLiteral("no"), language),
                      dictationWillStopInText(m_remainingSeconds, language)});
    }
    emit openChanged(true);
    scheduleTick(question);
}

void ContinueDictationPrompt::scheduleTick(quint64 question)
{
    m_clock.runAfter(std::chrono::seconds(1), this, [this, question] { tick(question); });
}

void ContinueDictationPrompt::tick(quint64 question)
{
    if (!m_pending || question != m_question)
        return; // the tick of a question that has closed
    --m_remainingSeconds;
    if (m_remainingSeconds <= 0) {
        resolve(false); // no answer means no
        return;
    }
    if (m_view)
        m_view->setCountdownText(dictationWillStopInText(m_remainingSeconds, m_language));
    scheduleTick(question);
}

void ContinueDictationPrompt::resolve(bool goOn)
{
    if (!m_pending)
        return;
    Answer answer = std::move(m_pending);
    m_pending = nullptr;
    ++m_question; // ticks still scheduled belong to the closed question
    if (m_view)
        m_view->close();
    emit openChanged(false);
    answer(goOn);
}

} // namespace qrv

#include "moc_ContinueDictationPrompt.cpp"
