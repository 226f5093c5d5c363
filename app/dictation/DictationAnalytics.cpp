// SPDX-License-Identifier: MIT
#include "dictation/DictationAnalytics.h"

#include "core/AppSettings.h"
#include "core/BoolText.h"
#include "core/DeveloperLogStore.h"
#include "core/DiagnosticLog.h"
#include "dictation/InsertionText.h"
#include "threads/Clock.h"

#include <QFile>
#include <QFileInfo>

namespace qrv {

DictationAnalytics::DictationAnalytics(const AppSettings& settings, const DictationCounters& counters,
                                       const Clock& clock, Sender send)
    : m_settings(settings), m_counters(counters), m_clock(clock), m_send(std::move(send))
{}

QString DictationAnalytics::markdownModeValue(const AppSettings& settings)
{
    switch (settings.markdownFormattingMode()) {
    case MarkdownFormattingMode::plain:
        return QStringLiteral("plain");
    case MarkdownFormattingMode::markdown:
        return QStringLiteral("markdown");
    case MarkdownFormattingMode::markdownRich:
        return QStringLiteral("rich_text");
    }
    return QStringLiteral("plain");
}

QMap<QString, QString> DictationAnalytics::commonParameters(RecognitionLanguage language) const
{
    return {
        {QStringLiteral("engine"), m_settings.transcriptionEngine() == TranscriptionEngine::openai
                                       ? QStringLiteral("openai")
                                       : QStringLiteral("local")},
        {QStringLiteral("language"), rawValue(language)},
        {QStringLiteral("mode"), QStringLiteral("toggle")},
        {QStringLiteral("markdown_mode"), markdownModeValue(m_settings)},
        {QStringLiteral("project_file_mode"), boolText(m_counters.projectFileModeWasActive)},
        {QStringLiteral("translate_to_english"), boolText(m_settings.translateToEnglish())},
        {QStringLiteral("translation_mode"), m_settings.alwaysUseLocalTranslation()
                                                 ? QStringLiteral("local_preferred")
                                                 : QStringLiteral("openai_with_local_fallback")},
    };
}

QString DictationAnalytics::durationBucket() const
{
    if (!m_counters.startedAt)
        return QStringLiteral("unknown");
    const double seconds = double(m_counters.startedAt->msecsTo(m_clock.now())) / 1000.0;
    if (seconds < 5)
        return QStringLiteral("0-5");
    if (seconds < 15)
        return QStringLiteral("5-15");
    if (seconds < 30)
        return QStringLiteral("15-30");
    if (seconds < 60)
        return QStringLiteral("30-60");
    return QStringLiteral("60+");
}

QString DictationAnalytics::lengthBucket(qsizetype characters)
{
    if (characters <= 0)
        return QStringLiteral("0");
    if (characters <= 100)
        return QStringLiteral("1-100");
    if (characters <= 500)
        return QStringLiteral("101-500");
    if (characters <= 2000)
        return QStringLiteral("501-2000");
    return QStringLiteral("2000+");
}

QString DictationAnalytics::insertionCountBucket(int count)
{
    if (count <= 0)
        return QStringLiteral("0");
    if (count == 1)
        return QStringLiteral("1");
    if (count <= 3)
        return QStringLiteral("2-3");
    return QStringLiteral("4+");
}

RecognitionLanguage DictationAnalytics::currentDictationLanguage() const
{
    const RecognitionLanguage language = m_settings.recognitionLanguage();
    if (language == RecognitionLanguage::automatic && m_settings.transcriptionEngine() == TranscriptionEngine::local)
        return m_settings.effectiveLanguage(language);
    return language;
}

void DictationAnalytics::logDictationStarted(RecognitionLanguage language, bool projectFileMode) const
{
    const auto parameters = commonParameters(language);
    m_send(QStringLiteral("Dictation.Started"), parameters);
    if (projectFileMode)
        m_send(QStringLiteral("ProjectDictation.Started"), parameters);
}

void DictationAnalytics::logDictationFailed(const QString& errorType) const
{
    auto parameters = commonParameters(currentDictationLanguage());
    parameters.insert(QStringLiteral("duration_bucket"), durationBucket());
    parameters.insert(QStringLiteral("error_type"), errorType);
    m_send(QStringLiteral("Dictation.Failed"), parameters);
}

void DictationAnalytics::logDictationCompleted(RecognitionLanguage language, const QString& resultText) const
{
    auto parameters = commonParameters(language);
    parameters.insert(QStringLiteral("duration_bucket"), durationBucket());
    parameters.insert(QStringLiteral("result_length_bucket"), lengthBucket(InsertionText::characterCount(resultText)));
    parameters.insert(QStringLiteral("project_file_insertions"),
                      insertionCountBucket(m_counters.projectFileInsertionCount));
    parameters.insert(QStringLiteral("clipboard_insertions"), insertionCountBucket(m_counters.clipboardInsertionCount));
    m_send(QStringLiteral("Dictation.Completed"), parameters);
}

void DictationAnalytics::logClipboardInsertion(const QString& status, bool hasHTML, qsizetype length) const
{
    m_send(QStringLiteral("ClipboardInsertion.Used"), {{QStringLiteral("status"), status},
                                                       {QStringLiteral("has_html"), boolText(hasHTML)},
                                                       {QStringLiteral("markdown_mode"), markdownModeValue(m_settings)},
                                                       {QStringLiteral("length_bucket"), lengthBucket(length)}});
}

void DictationAnalytics::logProjectFileInsertion(bool insertPath) const
{
    m_send(QStringLiteral("ProjectFileInsertion.Used"),
           {{QStringLiteral("insertion_type"), insertPath ? QStringLiteral("path") : QStringLiteral("filename")},
            {QStringLiteral("project_file_mode"), boolText(m_counters.projectFileModeWasActive)},
            {QStringLiteral("markdown_mode"), markdownModeValue(m_settings)}});
}

void DictationAnalytics::logTranslationUsed(const QString& source, const QString& status,
                                            RecognitionLanguage language) const
{
    m_send(QStringLiteral("Translation.Used"),
           {{QStringLiteral("source"), source},
            {QStringLiteral("status"), status},
            {QStringLiteral("language"), rawValue(language)},
            {QStringLiteral("target_language"), QStringLiteral("en")},
            {QStringLiteral("translation_mode"), m_settings.alwaysUseLocalTranslation()
                                                     ? QStringLiteral("local_preferred")
                                                     : QStringLiteral("openai_with_local_fallback")},
            {QStringLiteral("markdown_mode"), markdownModeValue(m_settings)}});
}

void DictationAnalytics::logAIFixUsed(const QString& trigger) const
{
    m_send(QStringLiteral("AIFixIt.Used"), {{QStringLiteral("trigger"), trigger}});
}

void DictationAnalytics::deleteRecordingFile(const QString& path, const QString& reason)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    QFile file(path);
    if (file.remove())
        return;
    DiagnosticLog::recordError(QStringLiteral("recording"), reason, path, ErrorInfo::fromFile(file));
}

std::optional<qint64> DictationAnalytics::recordingFileSize(const QString& path, const QString& action)
{
    QFileInfo info(path);
    if (!info.exists()) {
        DiagnosticLog::recordError(QStringLiteral("recording"), action, path,
                                   ErrorInfo{QStringLiteral("qrv.file"), 5,
                                             QStringLiteral("The file does not exist.")});
        return std::nullopt;
    }
    return info.size();
}

QStringList DictationAnalytics::markerLines(const ProjectFileMarkers& markers, std::optional<double> duration)
{
    QStringList lines;
    int index = 0;
    for (const ProjectFileMarker& marker : markers) {
        ++index;
        lines << QStringLiteral("Marker %1:").arg(index);
        lines << QStringLiteral("  kind: ") + rawValue(marker.kind);
        QString offset = QStringLiteral("  timeOffset: ") + QString::asprintf("%.3f", marker.timeOffset);
        if (duration)
            offset += QStringLiteral(" / ") + QString::asprintf("%.3f", *duration);
        lines << offset;
        lines << QStringLiteral("  relativePath: ")
                     + (marker.relativePath.isEmpty() ? QStringLiteral("<empty>") : marker.relativePath);
        lines << QStringLiteral("  displayName: ") + marker.displayName;
        lines << QStringLiteral("  insertionText chars: ")
                     + QString::number(marker.insertionText ? InsertionText::characterCount(*marker.insertionText) : 0);
        lines << QStringLiteral("  insertionText:");
        lines << marker.insertionText.value_or(QStringLiteral("<nil>"));
    }
    return lines;
}

void DictationAnalytics::logProjectMarkedMarkers(const ProjectFileMarkers& markers, const QString& label,
                                                 double duration) const
{
    if (!m_settings.developerModeEnabled())
        return;
    const auto clipboardCount = std::count_if(markers.begin(), markers.end(), [](const ProjectFileMarker& marker) {
        return marker.kind == DictationInsertionMarkerKind::ClipboardText;
    });
    QStringList lines{QStringLiteral("Source: ") + label,
                      QStringLiteral("Marker count: ") + QString::number(markers.size()),
                      QStringLiteral("Clipboard marker count: ") + QString::number(clipboardCount)};
    lines << markerLines(markers, duration);
    DeveloperLogStore::shared().log(QStringLiteral("Project marked transcription markers"), lines);
}

void DictationAnalytics::logClipboardMarkerSearch(const QString& label, const QString& text,
                                                  const ProjectFileMarkers& markers,
                                                  const QList<ClipboardMarkerSearchResult>& results) const
{
    if (!m_settings.developerModeEnabled())
        return;
    const auto clipboardCount = std::count_if(markers.begin(), markers.end(), [](const ProjectFileMarker& marker) {
        return marker.kind == DictationInsertionMarkerKind::ClipboardText;
    });
    const auto foundCount = std::count_if(results.begin(), results.end(),
                                          [](const ClipboardMarkerSearchResult& result) { return result.found; });
    QStringList lines{
        QStringLiteral("Source: ") + label,
        QStringLiteral("Input text chars: ") + QString::number(InsertionText::characterCount(text)),
        QStringLiteral("Project marker count: ") + QString::number(markers.size()),
        QStringLiteral("Clipboard marker count: ") + QString::number(clipboardCount),
        QStringLiteral("Found clipboard markers: ") + QString::number(foundCount),
        QStringLiteral("Input text:"),
        text.isEmpty() ? QStringLiteral("<empty>") : text,
        QStringLiteral("Search results:"),
    };
    for (const ClipboardMarkerSearchResult& result : results) {
        lines << QStringLiteral("Marker %1: %2")
                     .arg(result.number)
                     .arg(result.found ? QStringLiteral("found") : QStringLiteral("not found"));
        lines
            << QStringLiteral("Marker %1 chars: %2").arg(result.number).arg(InsertionText::characterCount(result.text));
        lines << QStringLiteral("Marker %1 text:").arg(result.number);
        lines << result.text;
    }
    DeveloperLogStore::shared().log(QStringLiteral("Clipboard marker protection search"), lines);
}

} // namespace qrv
