// SPDX-License-Identifier: MIT
#include "feedback/FeedbackAttachments.h"

#include "core/AppSettings.h"
#include "core/BoolText.h"
#include "core/DiagnosticLog.h"
#include "core/JsonWriting.h"
#include "core/LocalizedText.h"
#include "core/Localizer.h"

#include <QFileInfo>

#include <algorithm>

namespace qrv {

FeedbackAttachments::FeedbackAttachments(const AppSettings& settings, FeedbackMachine machine,
                                         FeedbackRedaction redaction)
    : m_settings(settings), m_machine(std::move(machine)), m_redaction(std::move(redaction))
{}

bool FeedbackAttachments::attachesLog(FeedbackType type, const FeedbackInitialContext& context,
                                      const FeedbackAttachmentChoice& choice)
{
    return type == FeedbackType::bugReport && !context.isRecognition() && choice.includeAppLog;
}

QString FeedbackAttachments::attachedLogs(FeedbackType type, const FeedbackInitialContext& context,
                                          const FeedbackAttachmentChoice& choice, const QString& redactedLogTail) const
{
    if (attachesLog(type, context, choice))
        return logAttachment(redactedLogTail, m_settings.interfaceLanguage());
    if (type != FeedbackType::bugReport)
        return {};
    if (const std::optional<RecognitionFeedbackContext>& recognition = context.recognitionContext()) {
        QStringList parts;
        if (choice.includeRecognitionDiagnostics)
            parts << recognitionDiagnostics(recognition->item);
        if (choice.includeTranscript) {
            if (const std::optional<QString> transcript = recognition->transcript())
                parts << QStringLiteral("--- Recognized text ---\n") + m_redaction.redact(*transcript);
        }
        return parts.join(QStringLiteral("\n\n"));
    }
    return {};
}

QString FeedbackAttachments::logAttachment(const QString& redactedTail, InterfaceLanguage language)
{
    if (!redactedTail.trimmed().isEmpty())
        return QStringLiteral("--- App diagnostic log, last 50 lines ---\n") + redactedTail;
    return localizedString(QStringLiteral("feedback.no_diagnostic_log"), language);
}

QString FeedbackAttachments::recognitionDiagnostics(const TranscriptionHistoryItem& item) const
{
    const AudioFileFacts audio = audioFileFacts(item.audioFileURL);
    const QStringList lines{
        QStringLiteral("--- Recognition diagnostics ---"),
        QStringLiteral("History item id: ") + json::uuidText(item.id),
        QStringLiteral("Created at: ") + json::isoDateText(item.createdAt),
        QStringLiteral("App version: ") + appVersionString(),
        QStringLiteral("Platform: Linux ") + m_machine.osVersion,
        QStringLiteral("Device: ") + m_machine.device,
        QStringLiteral("Memory GB: ") + QString::number(m_machine.memoryGB),
        QStringLiteral("Transcription engine: ") + rawValue(m_settings.transcriptionEngine()),
        QStringLiteral("Local Whisper model: ") + m_settings.whisperModel(),
        QStringLiteral("Interface language: ") + rawValue(m_settings.interfaceLanguage()),
        QStringLiteral("Current recognition language setting: ") + rawValue(m_settings.recognitionLanguage()),
        QStringLiteral("Item language: ") + rawValue(item.language),
        QStringLiteral("Dictionary language: ") + rawValue(m_settings.effectiveLanguage(item.language)),
        QStringLiteral("Enabled dictionaries: ") + m_settings.enabledDictionaryIDs().join(QLatin1Char(',')),
        QStringLiteral("Translate to English: ") + boolText(m_settings.translateToEnglish()),
        QStringLiteral("Auto AI Fix: ") + boolText(m_settings.autoAIFixAfterTranscription()),
        QStringLiteral("Auto paste: ") + boolText(m_settings.autoPasteEnabled()),
        QStringLiteral("Auto copy: ") + boolText(m_settings.autoCopyResult()),
        QStringLiteral("Text chars: ") + QString::number(item.text.size()),
        QStringLiteral("Raw text chars: ") + QString::number(item.rawText.size()),
        QStringLiteral("Project markers count: ") + QString::number(item.projectFileMarkers.size()),
        QStringLiteral("Audio file exists: ") + boolText(audio.exists),
        QStringLiteral("Audio file extension: ") + audio.extension,
        QStringLiteral("Audio file bytes: ") + QString::number(audio.bytes),
    };
    return m_redaction.redact(lines.join(QLatin1Char('\n')));
}

AudioFileFacts FeedbackAttachments::audioFileFacts(const std::optional<QUrl>& url)
{
    AudioFileFacts facts;
    if (!url) {
        facts.extension = QStringLiteral("<none>");
        return facts;
    }
    const QFileInfo info(url->toLocalFile());
    const QString suffix = QFileInfo(url->path()).suffix();
    facts.extension = suffix.isEmpty() ? QStringLiteral("<none>") : suffix;
    facts.exists = info.exists();
    facts.bytes = facts.exists && info.isFile() ? info.size() : 0;
    return facts;
}

DiagnosticLog::Tail FeedbackAttachments::readLogLines()
{
    return DiagnosticLog::readTail(kLogTailLines + kRedactionContextLines);
}

QString FeedbackAttachments::redactedTail(const DiagnosticLog::Tail& tail, const FeedbackRedaction& redaction)
{
    // Redacted before the cut: the rest of a key broken over lines is known
    // by the line before it, which a cut first would drop. A whole log of
    // 1 MiB would take a quarter of a second.
    const QString text = redaction.redact(tail.lines.join(QLatin1Char('\n')));
    if (tail.lineCut)
        return endOfCutLine(text);
    QStringList redacted = text.split(QLatin1Char('\n'));
    if (redacted.size() > kLogTailLines)
        redacted.remove(0, redacted.size() - kLogTailLines);
    return redacted.join(QLatin1Char('\n'));
}

QString FeedbackAttachments::endOfCutLine(const QString& redactedLine)
{
    // Redacted whole before this cut, so a secret that runs across it is
    // already replaced. The line's first characters were read from inside
    // it: a secret the read cut may be left there, unrecognisable, so they
    // are never shown. A cut that falls inside a replacement shows the
    // replacement whole, and never half a character.
    const QString& replacement = FeedbackRedaction::replacement();
    const QStringView line(redactedLine);
    qsizetype start = std::min(std::max(kCutLineContextChars, line.size() - kCutLineShownChars), line.size());
    for (qsizetype at = start - 1; at >= 0 && at > start - replacement.size(); --at) {
        if (line.sliced(at).startsWith(replacement)) {
            start = at;
            break;
        }
    }
    if (start < line.size() && line.at(start).isLowSurrogate())
        ++start;
    return QChar(0x2026) + line.sliced(start).toString();
}

} // namespace qrv
