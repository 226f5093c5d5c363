// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "projects/PinnedProjectFile.h"
#include "projects/ProjectFileIndexSnapshot.h"
#include "projects/ProjectFileNode.h"
#include "projects/ProjectFileTreeWalk.h"
#include "projects/ProjectProfile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qrv {

// Why a folder was not added as a project.
enum class AddProjectError { FolderMissing, NotAFolder };

// The outcome of adding a folder: the new or matching project, or why none.
struct AddProjectResult {
    std::optional<ProjectProfile> project;
    std::optional<AddProjectError> error;
};

// What a changing operation did on disk.
enum class ProjectSaveResult {
    Saved,     // the change was written
    Unchanged, // nothing to change (unknown id, path already present, a folder)
    Failed,    // the change holds in memory, but a file could not be written
};

// Whether a walk starts even while one runs for the same project.
enum class IndexStart { IfIdle, Forced };

// The one owner of the user's projects: the profiles, the active project,
// favourites and exclusions, and the in-memory file tree of each project with
// its background indexing.
//
// Main thread only. Every change is applied in memory first, then the changed
// profile and the project index are written. A failed write is logged and
// told to the user as a storage failure, announced with writeFailed, and
// the profile stays marked unsaved: the next save writes it again, so a
// change is never lost without the user being told.
//
// Folder walks run on the store's own low-priority worker threads and hand
// their tree back to the main thread. Each walk has a generation: an older
// walk never replaces a newer tree, and a walk of a project deleted meanwhile
// is thrown away. The active project is walked again every 600 s.
class ProjectProfileStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectProfileStore)
public:
    using Clock = std::function<QDateTime()>;
    static constexpr std::chrono::seconds kRefreshInterval{600};

    // Loads nothing yet; `load()` does (the app's launch step).
    explicit ProjectProfileStore(Clock clock = {}, QObject* parent = nullptr);
    ~ProjectProfileStore() override;

    // Reads the projects folder, starts walking the active project and
    // starts the refresh timer. Writes nothing. Once.
    void load();

    const QList<ProjectProfile>& projects() const { return m_projects; }
    std::optional<QUuid> activeProjectId() const { return m_activeProjectId; }
    std::optional<ProjectProfile> activeProject() const;
    std::optional<ProjectProfile> project(const QUuid& id) const;

    QList<PinnedProjectFile> favoriteFiles(const QUuid& projectID) const;
    // The favourites that no exclusion covers, in stored order.
    QList<PinnedProjectFile> visibleFavoriteFiles(const QUuid& projectID) const;

    // Adds the folder (or makes the project with that root active). A missing
    // folder or a file is refused.
    AddProjectResult addProject(const QString& folderPath);
    ProjectSaveResult setActiveProject(const QUuid& id);
    ProjectSaveResult deleteProject(const QUuid& id);
    ProjectSaveResult setFavorite(const QUuid& projectID, const QString& relativePath, bool isDirectory,
                                  bool isFavorite);
    ProjectSaveResult toggleFavorite(const QUuid& projectID, const QString& relativePath, bool isDirectory);
    ProjectSaveResult removeFavorite(const QUuid& projectID, const QString& relativePath);
    ProjectSaveResult addExclusion(const QUuid& projectID, const QString& relativePath);
    ProjectSaveResult removeExclusion(const QUuid& projectID, const QString& relativePath);
    // The excluded path that covers `relativePath` (itself or a parent
    // folder), first in stored order; nothing when none does.
    std::optional<QString> isExcluded(const QUuid& projectID, const QString& relativePath) const;

    // Stable, ascending, locale-aware and case-insensitive, no numeric order.
    static void sortFavorites(QList<PinnedProjectFile>& files);
    static void sortExcludedPaths(QStringList& paths);

    // ---- file index
    // Starts a walk of the project unless one runs (IfIdle) or regardless
    // (Forced, the projects window's refresh). Returns at once.
    void startIndexing(const QUuid& projectID, IndexStart start = IndexStart::IfIdle);
    // The project's tree; without one yet, starts a walk and gives nothing.
    QList<ProjectFileNode> fileTree(const QUuid& projectID);
    // The last walk's result for the project, without starting one.
    std::optional<ProjectFileIndexSnapshot> snapshot(const QUuid& projectID) const;
    // A copy of `nodes` without the excluded entries (and their subtrees).
    QList<ProjectFileNode> filterExcluded(const QList<ProjectFileNode>& nodes, const QUuid& projectID) const;
    bool isIndexing(const QUuid& projectID) const { return m_indexingProjectIDs.contains(projectID); }
    // The refresh timer's tick: walks the active project unless a walk runs.
    void refreshActiveProjectIndex();
    bool isRefreshTimerRunning() const { return m_refreshTimer.isActive(); }
    // How far apart the timer's ticks are (tests bring them closer).
    std::chrono::milliseconds refreshInterval() const { return m_refreshTimer.intervalAsDuration(); }
    void setRefreshInterval(std::chrono::milliseconds interval) { m_refreshTimer.setInterval(interval); }
    // Walks stop at this many entries (tests lower it).
    void setNodeCap(qsizetype cap) { m_nodeCap = cap; }
    // What a walk runs on its worker (tests hold walks to order them).
    using WalkFunction = std::function<ProjectFileTreeWalk::Result(const QString& root, qsizetype nodeCap,
                                                                   const std::atomic_bool* cancelled)>;
    void setWalkFunction(WalkFunction walk) { m_walk = std::move(walk); }
    // Blocks until every walk started so far has ended (tests, shutdown).
    void waitForWalks() { m_walkers.waitForDone(); }

    static QString addProjectErrorText(AddProjectError error, const QString& path, InterfaceLanguage language);

signals:
    void projectsChanged();
    void activeProjectChanged();
    void fileIndexChanged(const QUuid& projectID);
    void indexingChanged(const QUuid& projectID);
    // A profile or the index could not be written (`path`); already logged.
    void writeFailed(const QString& path);

private:
    qsizetype indexOf(const QUuid& id) const;
    QDateTime now() const;
    // Writes the profile with `id` (when given), every profile still
    // unsaved, and the index.
    ProjectSaveResult save(const std::optional<QUuid>& changedProfile);
    void storeWalkResult(const QUuid& projectID, quint64 generation, ProjectFileIndexSnapshot snapshot);

    Clock m_clock;
    QList<ProjectProfile> m_projects;
    std::optional<QUuid> m_activeProjectId;
    QHash<QUuid, ProjectFileIndexSnapshot> m_fileIndexes;
    QSet<QUuid> m_indexingProjectIDs;
    QSet<QUuid> m_unsavedProfiles;
    QHash<QUuid, quint64> m_latestWalk; // the newest walk started per project
    quint64 m_nextGeneration = 1;
    qsizetype m_nodeCap;
    WalkFunction m_walk;
    bool m_loaded = false;
    QTimer m_refreshTimer;
    std::shared_ptr<std::atomic_bool> m_cancelWalks;
    QThreadPool m_walkers; // declared last: destroyed (and waited for) first
};

} // namespace qrv
