// SPDX-License-Identifier: MIT
#include "dictation/RecognitionRecords.h"

#include "dictation/DictationAnalytics.h"
#include "dictation/InsertionText.h"

#include <QFileInfo>

namespace qrv::RecognitionRecords {

QString engineName(TranscriptionEngine engine)
{
    return engine == TranscriptionEngine::openai ? QStringLiteral("openai") : QStringLiteral("local");
}

QStringList requestLines(const QString& label, TranscriptionEngine engine, const QString& audioPath,
                         const std::optional<QString>& languageCode, const std::optional<QString>& prompt,
                         const QString& localModel)
{
    const auto size = DictationAnalytics::recordingFileSize(audioPath,
                                                            QStringLiteral("developer.recognition_request.audio_size"));
    const QString promptText = prompt.value_or(QString());
    QStringList lines{QStringLiteral("Source: ") + label,
                      QStringLiteral("Engine: ") + engineName(engine),
                      QStringLiteral("Audio file: ") + audioPath,
                      QStringLiteral("Audio bytes: ") + QString::number(size.value_or(0)),
                      QStringLiteral("Language: ") + languageCode.value_or(QStringLiteral("auto")),
                      QStringLiteral("Prompt chars: ") + QString::number(InsertionText::characterCount(promptText)),
                      QStringLiteral("Prompt:"),
                      promptText.isEmpty() ? QStringLiteral("<nil>") : promptText};
    if (engine == TranscriptionEngine::openai) {
        lines << QStringLiteral("OpenAI endpoint: /v1/audio/transcriptions")
              << QStringLiteral("OpenAI model: whisper-1") << QStringLiteral("Response format: text")
              << QStringLiteral("File MIME type: ")
                     + (QFileInfo(audioPath).suffix().toLower() == QLatin1String("wav") ? QStringLiteral("audio/wav")
                                                                                        : QStringLiteral("audio/m4a"))
              << QStringLiteral("API key: <redacted>");
    } else {
        lines << QStringLiteral("Local model: ") + localModel << QStringLiteral("Decode task: transcribe")
              << QStringLiteral("Temperature: 0.0") << QStringLiteral("Temperature fallback count: 3")
              << QStringLiteral("Without timestamps: false") << QStringLiteral("Chunking strategy: vad")
              << QStringLiteral("Prompt tokens: encoded by the on-device model's tokenizer, last 200 kept");
    }
    return lines;
}

QStringList responseLines(const QString& label, TranscriptionEngine engine, const QString& text)
{
    return {QStringLiteral("Source: ") + label, QStringLiteral("Engine: ") + engineName(engine),
            QStringLiteral("Result chars: ") + QString::number(InsertionText::characterCount(text)),
            QStringLiteral("Result:"), text.isEmpty() ? QStringLiteral("<empty>") : text};
}

QStringList errorLines(const QString& label, TranscriptionEngine engine, const QString& error)
{
    return {QStringLiteral("Source: ") + label, QStringLiteral("Engine: ") + engineName(engine),
            QStringLiteral("Error: ") + error};
}

} // namespace qrv::RecognitionRecords
