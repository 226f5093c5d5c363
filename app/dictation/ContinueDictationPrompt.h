// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace qrv {

class Clock;

// What the prompt shows; the widgets build lives beside this logic
// (dictation/ui), tests use their own.
class ContinueDictationPromptView {
public:
    struct Texts {
        QString title;
        QString body;
        QString yes; // with " (Esc)": Escape answers yes
        QString no;
        QString countdown;
    };
    virtual ~ContinueDictationPromptView() = default;
    // Shows the question; the view answers through the prompt's resolve().
    virtual void show(const Texts& texts) = 0;
    virtual void setCountdownText(const QString& text) = 0;
    virtual void close() = 0;
};

// The question whether a long or silent hotkey dictation should go on, with
// a countdown after which no answer means no. At most one question is open
// at a time; a second asker gets no at once. The answer comes from the
// view's buttons or Escape, the countdown, the recording's stop or cancel,
// or the app shell (Escape elsewhere means yes, opening the setup or hiding
// every window means no).
//
// Main thread only. The countdown runs on the dictation clock.
class ContinueDictationPrompt final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContinueDictationPrompt)
public:
    using Answer = std::function<void(bool goOn)>;

    static constexpr int kWatcherCountdownSeconds = 15;

    explicit ContinueDictationPrompt(Clock& clock, QObject* parent = nullptr);
    ~ContinueDictationPrompt() override;

    void setView(ContinueDictationPromptView* view) { m_view = view; }

    // A question is shown or an answer is awaited.
    bool isOpen() const { return static_cast<bool>(m_pending); }
    int remainingSeconds() const { return m_remainingSeconds; }

    void askToExtend(InterfaceLanguage language, int timeoutSeconds, Answer answer);
    // Closes the question and hands the answer to its asker; nothing when no
    // question is open.
    void resolve(bool goOn);

signals:
    void openChanged(bool open);

private:
    void tick(quint64 question);
    void scheduleTick(quint64 question);

    Clock& m_clock;
    ContinueDictationPromptView* m_view = nullptr;
    Answer m_pending;
    InterfaceLanguage m_language = InterfaceLanguage::english;
    int m_remainingSeconds = 0;
    quint64 m_question = 0;
};

} // namespace qrv
