// SPDX-License-Identifier: MIT
#include "dictation/RecordingInsertions.h"

#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/Localizer.h"
#include "dictation/ClipboardInsertion.h"
#include "dictation/DictationAnalytics.h"
#include "dictation/DictationContext.h"
#include "dictation/DictationHost.h"
#include "platform/Clipboard.h"
#include "threads/BackgroundWork.h"
#include "threads/Clock.h"

#include <QPointer>
#include <QUuid>

#include <utility>

namespace qrv {

RecordingInsertions::RecordingInsertions(DictationContext& context, Tools tools, QObject* parent)
    : QObject(parent), m_context(context), m_tools(tools)
{}

RecordingInsertions::~RecordingInsertions()
{
    stopReads();
}

void RecordingInsertions::open(const QDateTime& startedAt)
{
    stopReads();
    m_startedAt = startedAt;
    m_markers.clear();
}

void RecordingInsertions::close()
{
    stopReads();
    m_taken = nullptr;
    m_startedAt.reset();
    m_markers.clear();
}

void RecordingInsertions::take(std::function<void(ProjectFileMarkers)> taken)
{
    m_taken = std::move(taken);
    if (m_snippetsUnderWay == 0) {
        finishTake();
        return;
    }
    const quint64 recording = m_recording;
    m_tools.clock.runAfter(kSnippetWait, this, [this, recording] {
        if (m_recording != recording || !m_taken)
            return;
        tellNotAnswered();
        finishTake();
    });
}

void RecordingInsertions::finishTake()
{
    const ProjectFileMarkers markers = m_markers;
    const auto taken = std::exchange(m_taken, nullptr);
    close();
    taken(markers);
}

void RecordingInsertions::snippetEnded()
{
    --m_snippetsUnderWay;
    if (m_taken && m_snippetsUnderWay == 0)
        finishTake();
}

void RecordingInsertions::tellNotAnswered()
{
    // Said in a notice too: the status message is soon replaced by what the
    // dictation did with its text, and the user is often elsewhere.
    const QString message = localized(QStringLiteral("clipboard_insertion_not_answered"));
    m_context.setStatusMessage(message);
    m_context.showToast(message);
}

void RecordingInsertions::stopReads()
{
    // A read still under way belongs to the recording that ends: its answer
    // is dropped, and its owner is asked for nothing more.
    ++m_recording;
    if (std::exchange(m_snippetsUnderWay, 0) > 0) {
        for (const std::shared_ptr<ClipboardRead>& read : std::as_const(m_reads))
            read->stop();
    }
    m_reads.clear();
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
    // The marker sits where the user pressed, however long the clipboard's
    // owner takes to give its content. Neither the read nor the HTML's
    // conversion runs on this thread: an owner that hangs holds up nothing.
    const double secondsIn = secondsIntoRecording();
    const quint64 recording = m_recording;
    const MarkdownFormattingMode mode = m_tools.settings.markdownFormattingMode();
    QPointer<RecordingInsertions> self(this);
    ++m_snippetsUnderWay;
    // Only the text and its HTML are asked for: every other kind would be
    // one more wait on the owner, for nothing the snippet uses.
    m_reads.append(m_tools.clipboard.readTextAndHtml(this, [self, recording, secondsIn, mode](ClipboardCopy copy) {
        if (!self || self->m_recording != recording)
            return;
        const auto prepare = [data = copy.data, notKept = copy.notKept, mode] {
            const ClipboardInsertion insertion = ClipboardInsertion::prepare(data.get(), mode, notKept);
            return std::make_pair(insertion, insertion.developerLogLines(data.get(), mode));
        };
        const auto add = [self, recording, secondsIn](std::pair<ClipboardInsertion, QStringList> prepared) {
            if (!self || self->m_recording != recording)
                return;
            self->addClipboardMarker(prepared.first, prepared.second, secondsIn);
            self->snippetEnded();
        };
        // HTML becomes markdown on a thread of its own: a large page takes
        // its time. A plain text is only trimmed and measured.
        if (ClipboardInsertion::convertsHtml(copy.data.get(), mode))
            background::runOnOwnThread(self, prepare, add);
        else
            add(prepare());
    }));
}

void RecordingInsertions::addClipboardMarker(const ClipboardInsertion& insertion, const QStringList& logLines,
                                             double secondsIn)
{
    if (insertion.status == ClipboardInsertion::Status::NotAnswered) {
        tellNotAnswered();
        return;
    }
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
        DeveloperLogStore::shared().log(QStringLiteral("Clipboard insertion marker"), logLines);
    }
    m_markers.append(ProjectFileMarker{QUuid::createUuid(), DictationInsertionMarkerKind::ClipboardText, QString(),
                                       localized(QStringLiteral("clipboard_insertion_marker_name")),
                                       insertion.markerText, secondsIn});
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
