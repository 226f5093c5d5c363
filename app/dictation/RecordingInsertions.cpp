// SPDX-License-Identifier: MIT
#include "dictation/RecordingInsertions.h"

#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/DeveloperLogStore.h"
#include "core/Localizer.h"
#include "dictation/ClipboardInsertion.h"
#include "dictation/DictationAnalytics.h"
#include "dictation/DictationContext.h"
#include "dictation/DictationHost.h"
#include "platform/Clipboard.h"

#include <QUuid>

namespace qrv {

RecordingInsertions::RecordingInsertions(DictationContext& context, Tools tools, QObject* parent)
    : QObject(parent), m_context(context), m_tools(tools)
{}

void RecordingInsertions::open(const QDateTime& startedAt)
{
    m_startedAt = startedAt;
    m_markers.clear();
}

void RecordingInsertions::close()
{
    m_startedAt.reset();
    m_markers.clear();
}

double RecordingInsertions::secondsIntoRecording() const
{
    return double(m_startedAt->msecsTo(m_tools.clock.now())) / 1000.0;
}

QString RecordingInsertions::localized(const QString& key) const
{
    return localizedString(key, m_tools.settings.interfaceLanguage());
}

void RecordingInsertions::insertClipboard()
{
    if (!isOpen())
        return;
    const QMimeData* data = m_tools.clipboard.mimeData();
    const MarkdownFormattingMode mode = m_tools.settings.markdownFormattingMode();
    const ClipboardInsertion insertion = ClipboardInsertion::prepare(data, mode);
    if (insertion.status == ClipboardInsertion::Status::Empty) {
        m_tools.analytics.logClipboardInsertion(QStringLiteral("empty"), insertion.hasHTML, 0);
        m_context.setStatusMessage(localized(QStringLiteral("clipboard_insertion_empty")));
        return;
    }
    if (insertion.status == ClipboardInsertion::Status::TooLarge) {
        m_tools.analytics.logClipboardInsertion(QStringLiteral("too_large"), insertion.hasHTML, insertion.characters);
        m_context.setStatusMessage(localized(QStringLiteral("clipboard_insertion_too_large")));
        return;
    }
    if (m_tools.settings.developerModeEnabled()) {
        m_tools.host.showDeveloperLogPanel();
        DeveloperLogStore::shared().log(QStringLiteral("Clipboard insertion marker"),
                                        insertion.developerLogLines(data, mode));
    }
    m_markers.append(ProjectFileMarker{QUuid::createUuid(), DictationInsertionMarkerKind::ClipboardText, QString(),
                                       localized(QStringLiteral("clipboard_insertion_marker_name")),
                                       insertion.markerText, secondsIntoRecording()});
    ++m_tools.counters.clipboardInsertionCount;
    m_tools.analytics.logClipboardInsertion(QStringLiteral("success"), insertion.hasHTML, insertion.characters);
    emit inserted(insertion.markerText);
    m_context.setStatusMessage(localized(QStringLiteral("clipboard_insertion_added")));
}

void RecordingInsertions::insertProjectFile(const PinnedProjectFile& file, bool insertPath)
{
    if (!isOpen())
        return;
    const QString path = file.relativePath;
    const QString name = path.section(QLatin1Char('/'), -1);
    const QString text = insertPath ? path : name;
    m_markers.append(ProjectFileMarker{QUuid::createUuid(), DictationInsertionMarkerKind::ProjectFile, path, name, text,
                                       secondsIntoRecording()});
    ++m_tools.counters.projectFileInsertionCount;
    m_tools.analytics.logProjectFileInsertion(insertPath);
    emit inserted(text);
}

} // namespace qrv

#include "moc_RecordingInsertions.cpp"
