// SPDX-License-Identifier: MIT
#pragma once

#include "projects/PinnedProjectFile.h"
#include "projects/ProjectFileMarker.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qrv {

class AppSettings;
class Clipboard;
class ClipboardRead;
struct ClipboardInsertion;
class DictationAnalytics;
class Clock;
class DictationContext;
class DictationHost;
struct DictationCounters;

// What the user inserts while a dictation records: clipboard snippets (the
// clipboard's text, or its HTML as markdown) and project files. Each becomes
// a marker at its time in the recording; the recognised text gets the
// markers' texts at those places. Every insertion is counted for the usage
// events and announced with `inserted` for the feedback bubble; a clipboard
// insertion also says in the status message whether it was taken.
//
// Main thread only. Insertions are taken between open() and close() only.
class RecordingInsertions final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingInsertions)
public:
    // All outlive the insertions.
    struct Tools {
        const AppSettings& settings;
        Clipboard& clipboard;
        Clock& clock;
        DictationHost& host;
        const DictationAnalytics& analytics;
        DictationCounters& counters;
    };

    RecordingInsertions(DictationContext& context, Tools tools, QObject* parent = nullptr);

    // A recording started at `startedAt`: no markers yet.
    void open(const QDateTime& startedAt);
    // The recording is over: its markers are dropped.
    void close();
    bool isOpen() const { return m_startedAt.has_value(); }
    // The markers in the order they were inserted.
    const ProjectFileMarkers& markers() const { return m_markers; }

    // A clipboard snippet at this moment of the recording. The clipboard is
    // read and its HTML converted off the main thread; the marker, or the
    // status saying why there is none, follows once they are done, unless
    // the recording has ended by then.
    void insertClipboard();
    // The file's path relative to its project (`insertPath`) or its name.
    void insertProjectFile(const PinnedProjectFile& file, bool insertPath);

signals:
    // A marker was added with this text.
    void inserted(const QString& text);

private:
    void stopReads();
    void addClipboardMarker(const ClipboardInsertion& insertion, const QStringList& logLines, double secondsIn);
    double secondsIntoRecording() const;
    QString localized(const QString& key) const;

    DictationContext& m_context;
    Tools m_tools;
    std::optional<QDateTime> m_startedAt;
    ProjectFileMarkers m_markers;
    // Tells a recording's clipboard reads from those of the next one.
    quint64 m_recording = 0;
    QList<std::shared_ptr<ClipboardRead>> m_reads;
};

} // namespace qrv
