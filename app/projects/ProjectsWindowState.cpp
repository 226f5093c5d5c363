// SPDX-License-Identifier: MIT
#include "projects/ProjectsWindowState.h"

#include "core/Localizer.h"
#include "platform/DesktopFileManager.h"
#include "projects/ProjectProfileStore.h"
#include "projects/ProjectRelativePath.h"

namespace qrv {

namespace {

const ProjectFileNode* findNode(const QString& relativePath, const QList<ProjectFileNode>& nodes)
{
    for (const ProjectFileNode& node : nodes) {
        if (node.relativePath == relativePath)
            return &node;
        if (node.children) {
            if (const ProjectFileNode* found = findNode(relativePath, *node.children))
                return found;
        }
    }
    return nullptr;
}

} // namespace

ProjectsWindowState::ProjectsWindowState(ProjectProfileStore& store, DesktopFileManager& fileManager,
                                         std::function<InterfaceLanguage()> language, QObject* parent)
    : QObject(parent), m_store(store), m_fileManager(fileManager), m_language(std::move(language)),
      m_displayMode(ProjectsFileDisplayMode::load())
{
    connect(&store, &ProjectProfileStore::writeFailed, this, [this](const QString& path) {
        ++m_writeFailures;
        setError(localizedString(QStringLiteral("projects.error.save_failed"), m_language()).arg(path));
    });
}

ProjectsWindowState::~ProjectsWindowState() = default;

// ---------------------------------------------------------------- selection

std::optional<ProjectProfile> ProjectsWindowState::selectedProject() const
{
    const QList<ProjectProfile>& projects = m_store.projects();
    const std::optional<QUuid> candidate = m_selectedProjectID ? m_selectedProjectID : m_store.activeProjectId();
    if (candidate) {
        for (const ProjectProfile& project : projects) {
            if (project.id == *candidate)
                return project;
        }
    }
    if (projects.isEmpty())
        return std::nullopt;
    return projects.first();
}

void ProjectsWindowState::ensureSelection()
{
    if (m_selectedProjectID)
        return;
    const auto shownId = [this]() -> std::optional<QUuid> {
        const auto project = selectedProject();
        return project ? std::optional<QUuid>(project->id) : std::nullopt;
    };
    const std::optional<QUuid> shownBefore = shownId();
    if (m_store.activeProjectId())
        m_selectedProjectID = m_store.activeProjectId();
    else if (!m_store.projects().isEmpty())
        m_selectedProjectID = m_store.projects().first().id;
    // Without a selection the window already shows this project: fixing it
    // changes nothing on screen, and rebuilding the window for it is waste.
    if (shownId() != shownBefore)
        emit changed();
}

void ProjectsWindowState::selectProject(const QUuid& id)
{
    m_selectedProjectID = id;
    m_selectedRelativePath.reset();
    emit changed();
}

void ProjectsWindowState::selectPath(const QString& relativePath)
{
    m_selectedRelativePath = relativePath;
    emit pathSelectionChanged();
}

void ProjectsWindowState::toggleExpansion(const QString& nodeID)
{
    if (!m_expandedNodeIDs.remove(nodeID))
        m_expandedNodeIDs.insert(nodeID);
    emit expansionChanged();
}

// ---------------------------------------------------------------- project actions

void ProjectsWindowState::addProject(const QString& folder)
{
    const int failuresBefore = m_writeFailures;
    const AddProjectResult added = m_store.addProject(folder);
    if (!added.project) {
        setError(ProjectProfileStore::addProjectErrorText(added.error.value_or(AddProjectError::FolderMissing), folder,
                                                          m_language()));
        return;
    }
    if (m_writeFailures == failuresBefore)
        setError(QString());
    m_selectedProjectID = added.project->id;
    m_selectedRelativePath.reset();
    emit changed();
}

void ProjectsWindowState::removeProject(const QUuid& id)
{
    const bool wasSelected = m_selectedProjectID == id;
    const int failuresBefore = m_writeFailures;
    const ProjectSaveResult result = m_store.deleteProject(id);
    if (result != ProjectSaveResult::Unchanged && m_writeFailures == failuresBefore)
        setError(QString());
    if (wasSelected) {
        const QList<ProjectProfile>& projects = m_store.projects();
        if (m_store.activeProjectId())
            m_selectedProjectID = m_store.activeProjectId();
        else if (!projects.isEmpty())
            m_selectedProjectID = projects.first().id;
        else
            m_selectedProjectID.reset();
        m_selectedRelativePath.reset();
    }
    emit changed();
}

void ProjectsWindowState::refreshIndex(const QUuid& id)
{
    m_store.startIndexing(id, IndexStart::Forced);
    emit changed();
}

void ProjectsWindowState::setActiveProject(const QUuid& id)
{
    afterChange(m_store.setActiveProject(id));
}

// ---------------------------------------------------------------- files

void ProjectsWindowState::setFileDisplayMode(Mode mode)
{
    ProjectsFileDisplayMode::save(mode);
    m_displayMode = mode;
    emit displayModeChanged();
}

bool ProjectsWindowState::hasPathSelection() const
{
    return selectedProject().has_value() && m_selectedRelativePath.has_value();
}

std::optional<ProjectFileNode> ProjectsWindowState::selectedNode() const
{
    const auto project = selectedProject();
    if (!project || !m_selectedRelativePath)
        return std::nullopt;
    const auto snapshot = m_store.snapshot(project->id);
    if (!snapshot)
        return std::nullopt;
    if (const ProjectFileNode* node = findNode(*m_selectedRelativePath, snapshot->tree))
        return *node;
    return std::nullopt;
}

bool ProjectsWindowState::isSelectedPathFavorite() const
{
    const auto project = selectedProject();
    if (!project || !m_selectedRelativePath)
        return false;
    for (const PinnedProjectFile& file : m_store.favoriteFiles(project->id)) {
        if (file.relativePath == *m_selectedRelativePath)
            return true;
    }
    return false;
}

bool ProjectsWindowState::isSelectedPathExcluded() const
{
    const auto project = selectedProject();
    return project && m_selectedRelativePath && m_store.isExcluded(project->id, *m_selectedRelativePath).has_value();
}

void ProjectsWindowState::toggleExclusion(const QString& relativePath)
{
    const auto project = selectedProject();
    if (!project)
        return;
    // Including a file inside an excluded folder includes the whole folder.
    if (const auto covering = m_store.isExcluded(project->id, relativePath))
        afterChange(m_store.removeExclusion(project->id, *covering));
    else
        afterChange(m_store.addExclusion(project->id, relativePath));
}

void ProjectsWindowState::toggleExclusionOfSelection()
{
    if (hasPathSelection())
        toggleExclusion(*m_selectedRelativePath);
}

void ProjectsWindowState::toggleFavoriteOfSelection()
{
    const auto node = selectedNode();
    if (!node || node->isDirectory)
        return;
    toggleFavorite(node->relativePath, false);
}

void ProjectsWindowState::toggleFavorite(const QString& relativePath, bool isDirectory)
{
    if (const auto project = selectedProject())
        afterChange(m_store.toggleFavorite(project->id, relativePath, isDirectory));
}

void ProjectsWindowState::removeFavorite(const QString& relativePath)
{
    if (const auto project = selectedProject())
        afterChange(m_store.removeFavorite(project->id, relativePath));
}

void ProjectsWindowState::showNodeInFileManager(const QString& relativePath, bool isDirectory)
{
    const auto project = selectedProject();
    if (!project)
        return;
    const auto path = ProjectRelativePath::join(project->rootPath, relativePath);
    if (!path)
        return; // a stored path that would leave the project is never shown
    // The tree may be older than the disk: the file manager checks at this
    // moment that a folder still is one, and only reveals what is not.
    if (isDirectory)
        m_fileManager.openFolder(*path);
    else
        m_fileManager.reveal(*path);
}

void ProjectsWindowState::showFavoriteInFileManager(const QString& relativePath)
{
    const auto project = selectedProject();
    if (!project)
        return;
    if (const auto path = ProjectRelativePath::join(project->rootPath, relativePath))
        m_fileManager.reveal(*path);
}

// ---------------------------------------------------------------- failures

void ProjectsWindowState::afterChange(ProjectSaveResult result)
{
    // A change that was written also wrote what an earlier failure left unsaved.
    if (result == ProjectSaveResult::Saved)
        setError(QString());
    emit changed();
}

void ProjectsWindowState::setError(const QString& message)
{
    m_error = message;
    emit errorMessageChanged();
}

} // namespace qrv

#include "moc_ProjectsWindowState.cpp"
