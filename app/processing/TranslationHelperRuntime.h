// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace qrv {

// The app's side of the translation helper protocol: finds the helper
// program, runs it once per translation and maps every outcome to a
// translation or an error.
//
// The exchange: the helper starts with no arguments, reads one JSON object
// {"modelPath","sourceLanguage","targetLanguage","text"} (all strings) from
// its standard input up to end-of-file, writes one JSON object
// {"translatedText": string|null, "error": string|null} to its standard
// output and exits with 0. Any other exit means it ended without answering;
// its standard error then says why.
//
// The helper runs as an asynchronous QProcess on the main thread; nothing
// blocks. A deadline ends a helper that does not answer, and cancelling the
// future ends it at once, so a hung helper never holds a dictation up.
class TranslationHelperRuntime final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranslationHelperRuntime)

public:
    struct Request {
        QString modelPath;
        QString sourceLanguage;
        QString targetLanguage;
        QString text;

        // Compact JSON in UTF-8: non-ASCII as raw UTF-8, '"' '\' '/' escaped,
        // \b \f \n \r \t, other control characters as \u00XX.
        QByteArray encoded() const;
    };

    static constexpr std::chrono::milliseconds kDeadline{60000};

    explicit TranslationHelperRuntime(std::chrono::milliseconds deadline = kDeadline, QObject* parent = nullptr);

    // The helper program, looked up afresh each time: $QRV_TRANSLATION_HELPER
    // when it names an executable file, else "qrv-translate" next to the app,
    // else the one in the build tree. Nothing when none is executable.
    static std::optional<QString> helperExecutablePath();

    // Runs `executable` with `request` on its standard input. Finishes with
    // the trimmed translation ("" for none), or fails with
    // PromptTranslationError::localRuntimeFailed (a non-zero exit with its
    // standard error, a helper that reported an error, a helper that passed
    // the deadline) or SystemError (the program could not be started, the
    // answer is not a response object).
    QFuture<QString> run(const QByteArray& request, const QString& executable);

private:
    std::chrono::milliseconds m_deadline;
};

} // namespace qrv
