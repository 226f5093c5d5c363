// SPDX-License-Identifier: MIT
#pragma once

#include "projects/PinnedProjectFile.h"
#include "projects/ProjectFileMarker.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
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
// A snippet is read from the clipboard's owner after the press, which may
// take a moment. A stop takes the markers through take(), which waits for
// the snippets pressed before it, within kSnippetWait; a cancel (close())
// waits for nothing. A snippet that did not come is said, by name, in a
// notice, never taken for an empty clipboard.
//
// Main thread only. Insertions are taken between open() and take() or
// close() only.
class RecordingInsertions final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingInsertions)
public:
    // How long a stop waits for the snippets still being read. A user who
    // pressed the clipboard hotkey just before the stop expects the snippet
    // in the text, and accepts a short pause for it; the reader gives an
    // owner a second for each answer and a snippet takes three (the list of
    // formats, the text, its HTML; the copy of the clipboard a paste starts
    // at the stop shares that read, and asks the owner nothing beside it),
    // so an owner that is slow but alive (some hundred milliseconds an
    // answer, one at a time) has its snippet in within this,
    // while a hung one holds the result up no longer than a pause a user
    // barely notices after a dictation.
    static constexpr std::chrono::milliseconds kSnippetWait{1500};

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
    // The reads still under way are stopped (the app quits).
    ~RecordingInsertions() override;

    // A recording started at `startedAt`: no markers yet.
    void open(const QDateTime& startedAt);
    // The recording is over: its markers are dropped, and the snippets
    // still being read with them (their owners are asked for nothing more).
    void close();
    // The recording has stopped: no insertion is taken any more, and `taken`
    // gets the markers (in the order they were inserted) once every snippet
    // pressed before has been read, or kSnippetWait from now, whichever
    // comes first; at once when none is being read. A snippet still unread
    // then is left out and said in a notice. A close() before drops `taken`.
    void take(std::function<void(ProjectFileMarkers)> taken);
    bool isOpen() const { return m_startedAt.has_value() && !m_taken; }
    // Clipboard snippets pressed are still being read (or their HTML made
    // markdown).
    bool isReadingSnippets() const { return m_snippetsUnderWay > 0; }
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
    // One snippet's read has ended, whatever it found.
    void snippetEnded();
    void finishTake();
    void tellNotAnswered();
    double secondsIntoRecording() const;
    QString localized(const QString& key) const;

    DictationContext& m_context;
    Tools m_tools;
    std::optional<QDateTime> m_startedAt;
    ProjectFileMarkers m_markers;
    // Tells a recording's clipboard reads from those of the next one.
    quint64 m_recording = 0;
    QList<std::shared_ptr<ClipboardRead>> m_reads;
    int m_snippetsUnderWay = 0;
    // Set while a stop waits for the snippets.
    std::function<void(ProjectFileMarkers)> m_taken;
};

} // namespace qrv
