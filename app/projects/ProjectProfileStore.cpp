// SPDX-License-Identifier: MIT
#include "projects/ProjectProfileStore.h"

#include "core/DiagnosticLog.h"
#include "core/Localizer.h"
#include "projects/ProjectFileTreeWalk.h"
#include "projects/ProjectProfileFiles.h"
#include "projects/ProjectRelativePath.h"

#include "projects/ProjectNameOrder.h"
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace qrv {

namespace {

// Paths are compared exactly, with canonically equivalent forms (a composed
// and a decomposed "é") counting as equal.
bool samePath(const QString& a, const QString& b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool startsWithPath(const QString& path, const QString& prefix)
{
    return path.startsWith(prefix)
           || path.normalized(QString::NormalizationForm_C).startsWith(prefix.normalized(QString::NormalizationForm_C));
}

} // namespace

ProjectProfileStore::ProjectProfileStore(Clock clock, QObject* parent)
    : QObject(parent), m_clock(std::move(clock)), m_nodeCap(ProjectFileTreeWalk::kDefaultNodeCap),
      m_walk([](const QString& root, qsizetype cap, const std::atomic_bool* cancelled) {
          return ProjectFileTreeWalk::walk(root, cap, cancelled);
      }),
      m_cancelWalks(std::make_shared<std::atomic_bool>(false))
{
    m_walkers.setMaxThreadCount(2);
    m_walkers.setThreadPriority(QThread::LowPriority);
    m_refreshTimer.setInterval(kRefreshInterval);
    m_refreshTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ProjectProfileStore::refreshActiveProjectIndex);
}

ProjectProfileStore::~ProjectProfileStore()
{
    m_cancelWalks->store(true);
    m_walkers.waitForDone();
}

void ProjectProfileStore::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    ProjectProfileFiles::LoadedProjects loaded = ProjectProfileFiles::loadProjects();
    m_projects = std::move(loaded.profiles);
    emit projectsChanged();
    m_activeProjectId = loaded.activeProjectId;
    emit activeProjectChanged();
    if (m_activeProjectId)
        startIndexing(*m_activeProjectId);
    m_refreshTimer.start();
}

QDateTime ProjectProfileStore::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

qsizetype ProjectProfileStore::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_projects.size(); ++i) {
        if (m_projects[i].id == id)
            return i;
    }
    return -1;
}

std::optional<ProjectProfile> ProjectProfileStore::activeProject() const
{
    return m_activeProjectId ? project(*m_activeProjectId) : std::nullopt;
}

std::optional<ProjectProfile> ProjectProfileStore::project(const QUuid& id) const
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return std::nullopt;
    return m_projects[index];
}

QList<PinnedProjectFile> ProjectProfileStore::favoriteFiles(const QUuid& projectID) const
{
    const qsizetype index = indexOf(projectID);
    return index < 0 ? QList<PinnedProjectFile>{} : m_projects[index].favoriteFiles;
}

QList<PinnedProjectFile> ProjectProfileStore::visibleFavoriteFiles(const QUuid& projectID) const
{
    QList<PinnedProjectFile> visible;
    for (const PinnedProjectFile& file : favoriteFiles(projectID)) {
        if (!isExcluded(projectID, file.relativePath))
            visible.append(file);
    }
    return visible;
}

ProjectSaveResult ProjectProfileStore::save(const std::optional<QUuid>& changedProfile)
{
    if (changedProfile)
        m_unsavedProfiles.insert(*changedProfile);
    bool failed = false;
    for (const ProjectProfile& profile : std::as_const(m_projects)) {
        if (!m_unsavedProfiles.contains(profile.id))
            continue;
        const auto written = ProjectProfileFiles::saveProfile(profile);
        if (written.ok()) {
            m_unsavedProfiles.remove(profile.id);
        } else {
            failed = true;
            emit writeFailed(written.path);
        }
    }
    const auto index = ProjectProfileFiles::saveIndex(m_projects, m_activeProjectId);
    if (!index.ok()) {
        failed = true;
        emit writeFailed(index.path);
    }
    return failed ? ProjectSaveResult::Failed : ProjectSaveResult::Saved;
}

AddProjectResult ProjectProfileStore::addProject(const QString& folderPath)
{
    AddProjectResult result;
    const QString root = ProjectRelativePath::normalizedRoot(
        QDir::isAbsolutePath(folderPath) ? folderPath : QDir::current().absoluteFilePath(folderPath));
    const QFileInfo info(root);
    if (!info.exists()) {
        result.error = AddProjectError::FolderMissing;
        return result;
    }
    if (!info.isDir()) {
        result.error = AddProjectError::NotAFolder;
        return result;
    }
    for (const ProjectProfile& profile : std::as_const(m_projects)) {
        if (samePath(profile.rootPath, root)) {
            const QUuid id = profile.id;
            setActiveProject(id);
            result.project = project(id);
            return result;
        }
    }
    ProjectProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = root == QLatin1String("/") ? root : info.fileName();
    profile.rootPath = root;
    profile.createdAt = profile.updatedAt = now();
    m_projects.append(profile);
    emit projectsChanged();
    m_activeProjectId = profile.id;
    emit activeProjectChanged();
    save(profile.id);
    startIndexing(profile.id, IndexStart::Forced);
    result.project = profile;
    return result;
}

ProjectSaveResult ProjectProfileStore::setActiveProject(const QUuid& id)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return ProjectSaveResult::Unchanged;
    m_activeProjectId = id;
    emit activeProjectChanged();
    m_projects[index].updatedAt = now();
    emit projectsChanged();
    const ProjectSaveResult saved = save(id);
    startIndexing(id);
    return saved;
}

ProjectSaveResult ProjectProfileStore::deleteProject(const QUuid& id)
{
    if (indexOf(id) < 0)
        return ProjectSaveResult::Unchanged;
    m_projects.removeIf([&](const ProjectProfile& profile) { return profile.id == id; });
    m_unsavedProfiles.remove(id);
    emit projectsChanged();
    if (m_activeProjectId == id) {
        m_activeProjectId = m_projects.isEmpty() ? std::nullopt : std::optional<QUuid>(m_projects.first().id);
        emit activeProjectChanged();
    }
    m_latestWalk.remove(id); // a walk still running for it is thrown away
    if (m_fileIndexes.remove(id) > 0)
        emit fileIndexChanged(id);
    if (m_indexingProjectIDs.remove(id))
        emit indexingChanged(id);
    if (m_activeProjectId)
        startIndexing(*m_activeProjectId);
    const auto removed = ProjectProfileFiles::removeProfile(id);
    if (!removed.ok())
        emit writeFailed(removed.path);
    const ProjectSaveResult saved = save(std::nullopt);
    return removed.ok() ? saved : ProjectSaveResult::Failed;
}

ProjectSaveResult ProjectProfileStore::setFavorite(const QUuid& projectID, const QString& relativePath,
                                                   bool isDirectory, bool isFavorite)
{
    if (isDirectory)
        return ProjectSaveResult::Unchanged; // folders are never favourites
    const qsizetype index = indexOf(projectID);
    if (index < 0)
        return ProjectSaveResult::Unchanged;
    ProjectProfile profile = m_projects[index];
    if (isFavorite) {
        for (const PinnedProjectFile& file : std::as_const(profile.favoriteFiles)) {
            if (samePath(file.relativePath, relativePath))
                return ProjectSaveResult::Unchanged;
        }
        profile.favoriteFiles.append(PinnedProjectFile{QUuid::createUuid(), relativePath, false, now()});
        sortFavorites(profile.favoriteFiles);
    } else {
        profile.favoriteFiles.removeIf(
            [&](const PinnedProjectFile& file) { return samePath(file.relativePath, relativePath); });
    }
    profile.updatedAt = now();
    m_projects[index] = profile;
    emit projectsChanged();
    return save(projectID);
}

ProjectSaveResult ProjectProfileStore::toggleFavorite(const QUuid& projectID, const QString& relativePath,
                                                      bool isDirectory)
{
    const QList<PinnedProjectFile> favourites = favoriteFiles(projectID);
    const bool present = std::any_of(favourites.begin(), favourites.end(), [&](const PinnedProjectFile& file) {
        return samePath(file.relativePath, relativePath);
    });
    return setFavorite(projectID, relativePath, isDirectory, !present);
}

ProjectSaveResult ProjectProfileStore::removeFavorite(const QUuid& projectID, const QString& relativePath)
{
    return setFavorite(projectID, relativePath, false, false);
}

ProjectSaveResult ProjectProfileStore::addExclusion(const QUuid& projectID, const QString& relativePath)
{
    const qsizetype index = indexOf(projectID);
    if (index < 0)
        return ProjectSaveResult::Unchanged;
    ProjectProfile profile = m_projects[index];
    for (const QString& path : std::as_const(profile.excludedPaths)) {
        if (samePath(path, relativePath))
            return ProjectSaveResult::Unchanged;
    }
    if (!relativePath.isEmpty()) {
        const QString below = relativePath + QLatin1Char('/');
        profile.excludedPaths.removeIf([&](const QString& path) { return startsWithPath(path, below); });
    }
    profile.excludedPaths.append(relativePath);
    sortExcludedPaths(profile.excludedPaths);
    profile.updatedAt = now();
    m_projects[index] = profile;
    emit projectsChanged();
    return save(projectID);
}

ProjectSaveResult ProjectProfileStore::removeExclusion(const QUuid& projectID, const QString& relativePath)
{
    const qsizetype index = indexOf(projectID);
    if (index < 0)
        return ProjectSaveResult::Unchanged;
    ProjectProfile& profile = m_projects[index];
    profile.excludedPaths.removeIf([&](const QString& path) { return samePath(path, relativePath); });
    profile.updatedAt = now();
    emit projectsChanged();
    return save(projectID);
}

std::optional<QString> ProjectProfileStore::isExcluded(const QUuid& projectID, const QString& relativePath) const
{
    const qsizetype index = indexOf(projectID);
    if (index < 0)
        return std::nullopt;
    for (const QString& excluded : m_projects[index].excludedPaths) {
        if (samePath(relativePath, excluded))
            return excluded;
        if (!excluded.isEmpty() && startsWithPath(relativePath, excluded + QLatin1Char('/')))
            return excluded;
    }
    return std::nullopt;
}

void ProjectProfileStore::sortFavorites(QList<PinnedProjectFile>& files)
{
    const ProjectNameOrder collator;
    std::stable_sort(files.begin(), files.end(), [&](const PinnedProjectFile& a, const PinnedProjectFile& b) {
        return collator.compare(a.relativePath, b.relativePath) < 0;
    });
}

void ProjectProfileStore::sortExcludedPaths(QStringList& paths)
{
    const ProjectNameOrder collator;
    std::stable_sort(paths.begin(), paths.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

// ---------------------------------------------------------------- file index

void ProjectProfileStore::startIndexing(const QUuid& projectID, IndexStart start)
{
    const qsizetype index = indexOf(projectID);
    if (index < 0)
        return;
    if (start == IndexStart::IfIdle && m_indexingProjectIDs.contains(projectID))
        return;
    const QString root = m_projects[index].rootPath;
    const quint64 generation = m_nextGeneration++;
    m_latestWalk.insert(projectID, generation);
    if (!m_indexingProjectIDs.contains(projectID)) {
        m_indexingProjectIDs.insert(projectID);
        emit indexingChanged(projectID);
    }
    const qsizetype cap = m_nodeCap;
    const std::shared_ptr<std::atomic_bool> cancelled = m_cancelWalks;
    QPointer<ProjectProfileStore> self(this);
    m_walkers.start([self, projectID, generation, root, cap, cancelled, walk = m_walk] {
        ProjectFileTreeWalk::Result walked = walk(root, cap, cancelled.get());
        if (cancelled->load())
            return;
        ProjectFileIndexSnapshot snapshot;
        snapshot.projectID = projectID;
        snapshot.tree = std::move(walked.tree);
        snapshot.rootStatus = walked.rootStatus;
        snapshot.reachedNodeCap = walked.reachedNodeCap;
        snapshot.generation = generation;
        // The store outlives its walkers (its destructor waits for them), so
        // the pointer is valid here; the queued call runs on the main thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self, projectID, generation, snapshot = std::move(snapshot)]() mutable {
                if (self)
                    self->storeWalkResult(projectID, generation, std::move(snapshot));
            },
            Qt::QueuedConnection);
    });
}

void ProjectProfileStore::storeWalkResult(const QUuid& projectID, quint64 generation, ProjectFileIndexSnapshot snapshot)
{
    const auto latest = m_latestWalk.constFind(projectID);
    if (latest == m_latestWalk.constEnd() || indexOf(projectID) < 0)
        return; // the project was deleted while it was walked
    const auto stored = m_fileIndexes.constFind(projectID);
    const bool newer = stored == m_fileIndexes.constEnd() || stored->generation < generation;
    if (newer) {
        if (snapshot.reachedNodeCap) {
            DiagnosticLog::recordError(
                QStringLiteral("projects"), QStringLiteral("projects.index.node_cap"), project(projectID)->rootPath,
                ErrorInfo{QStringLiteral("qrv.projects"), 2,
                          QStringLiteral("The folder has more entries than the index keeps; the rest are left out")},
                {{QStringLiteral("nodeCap"), QString::number(m_nodeCap)}});
        }
        snapshot.indexedAt = now();
        m_fileIndexes.insert(projectID, std::move(snapshot));
        emit fileIndexChanged(projectID);
    }
    if (*latest == generation && m_indexingProjectIDs.remove(projectID))
        emit indexingChanged(projectID);
}

QList<ProjectFileNode> ProjectProfileStore::fileTree(const QUuid& projectID)
{
    const auto stored = m_fileIndexes.constFind(projectID);
    if (stored != m_fileIndexes.constEnd())
        return stored->tree;
    startIndexing(projectID);
    return {};
}

std::optional<ProjectFileIndexSnapshot> ProjectProfileStore::snapshot(const QUuid& projectID) const
{
    const auto stored = m_fileIndexes.constFind(projectID);
    if (stored == m_fileIndexes.constEnd())
        return std::nullopt;
    return *stored;
}

QList<ProjectFileNode> ProjectProfileStore::filterExcluded(const QList<ProjectFileNode>& nodes,
                                                           const QUuid& projectID) const
{
    const qsizetype index = indexOf(projectID);
    if (index < 0 || m_projects[index].excludedPaths.isEmpty())
        return nodes;
    QList<ProjectFileNode> kept;
    kept.reserve(nodes.size());
    for (const ProjectFileNode& node : nodes) {
        if (isExcluded(projectID, node.relativePath))
            continue;
        ProjectFileNode copy{node.relativePath, node.name, node.isDirectory, std::nullopt, node.hasUndecodableName};
        if (node.children)
            copy.children = filterExcluded(*node.children, projectID);
        kept.append(std::move(copy));
    }
    return kept;
}

void ProjectProfileStore::refreshActiveProjectIndex()
{
    if (m_activeProjectId)
        startIndexing(*m_activeProjectId);
}

QString ProjectProfileStore::addProjectErrorText(AddProjectError error, const QString& path, InterfaceLanguage language)
{
    const QString key = error == AddProjectError::FolderMissing ? QStringLiteral("projects.error.folder_missing")
                                                                : QStringLiteral("projects.error.not_a_folder");
    return localizedString(key, language).arg(QDir::toNativeSeparators(path));
}

} // namespace qrv

#include "moc_ProjectProfileStore.cpp"
