// SPDX-License-Identifier: MIT
#include "projects/ProjectProfileFiles.h"

#include "core/AppPaths.h"
#include "core/StorageFailures.h"
#include "platform/AtomicFile.h"
#include "projects/ProjectsIndex.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

namespace qrv::ProjectProfileFiles {

namespace {

bool writeJson(const QString& fileName, const QJsonObject& object)
{
    const QString folder = storageDirectory();
    if (!QDir().mkpath(folder))
        return false;
    // Whole or not at all: a full disk keeps the previous file.
    const AtomicFile::Result result =
        AtomicFile::write(folder + QLatin1Char('/') + fileName, QJsonDocument(object).toJson(QJsonDocument::Indented));
    if (!result.ok())
        StorageFailures::notify(result.diskFull() ? StorageFailures::Kind::diskFull
                                                  : StorageFailures::Kind::writeFailed);
    return result.ok();
}

std::optional<QJsonObject> readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

QString storageDirectory()
{
    QString base = AppPaths::dataFolder();
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/Quorvellantis");
    return base + QStringLiteral("/projects");
}

void saveProfile(const ProjectProfile& profile)
{
    writeJson(profile.profileFileName(), profile.toJson());
}

void saveIndex(const QList<ProjectProfile>& profiles, const std::optional<QUuid>& activeProjectId)
{
    ProjectsIndex index;
    index.activeProjectId = activeProjectId;
    for (const ProjectProfile& profile : profiles)
        index.projects.append(ProjectProfileSummary{profile.id, profile.name, profile.rootPath,
                                                    profile.profileFileName(), profile.updatedAt});
    writeJson(QStringLiteral("projects.json"), index.toJson());
}

LoadedProjects loadProjects()
{
    LoadedProjects loaded;
    const QString folder = storageDirectory();
    const auto indexObject = readJson(folder + QStringLiteral("/projects.json"));
    if (!indexObject)
        return loaded;
    const auto index = ProjectsIndex::fromJson(*indexObject);
    if (!index)
        return loaded;
    for (const ProjectProfileSummary& summary : index->projects) {
        // A profile file is looked up by name inside the projects folder only.
        if (summary.profileFile.contains(QLatin1Char('/')))
            continue;
        const auto object = readJson(folder + QLatin1Char('/') + summary.profileFile);
        if (!object)
            continue;
        if (auto profile = ProjectProfile::fromJson(*object))
            loaded.profiles.append(*profile);
    }
    if (index->activeProjectId) {
        for (const ProjectProfile& profile : loaded.profiles) {
            if (profile.id == *index->activeProjectId) {
                loaded.activeProjectId = profile.id;
                break;
            }
        }
    }
    if (!loaded.activeProjectId && !loaded.profiles.isEmpty())
        loaded.activeProjectId = loaded.profiles.first().id;
    return loaded;
}

} // namespace qrv::ProjectProfileFiles
