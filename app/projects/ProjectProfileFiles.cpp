// SPDX-License-Identifier: MIT
#include "projects/ProjectProfileFiles.h"

#include "core/AppPaths.h"
#include "core/DiagnosticLog.h"
#include "core/StorageFailures.h"
#include "platform/AtomicFile.h"
#include "projects/ProjectsIndex.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

#include <algorithm>

namespace qrv::ProjectProfileFiles {

namespace {

const QString kCategory = QStringLiteral("projects");
const QString kIndexFileName = QStringLiteral("projects.json");
const QString kProfileSuffix = QStringLiteral(".project.json");

ErrorInfo decodingError(const QString& description)
{
    return ErrorInfo{QStringLiteral("qrv.projects"), 1, description};
}

WriteResult writeJson(const QString& fileName, const QJsonObject& object, const QString& action)
{
    const QString folder = storageDirectory();
    WriteResult result{folder + QLatin1Char('/') + fileName, std::nullopt};
    if (!QDir().mkpath(folder)) {
        result.error = ErrorInfo{QStringLiteral("qrv.file"), 0,
                                 QStringLiteral("The projects folder could not be created")};
    } else {
        // Whole or not at all: a full disk keeps the previous file.
        const AtomicFile::Result written = AtomicFile::write(result.path,
                                                             QJsonDocument(object).toJson(QJsonDocument::Indented));
        if (!written.ok()) {
            result.error = ErrorInfo::fromErrno(written.errorNumber);
            result.error->description = written.describe();
            StorageFailures::report(written.diskFull() ? StorageFailures::Kind::diskFull
                                                       : StorageFailures::Kind::writeFailed,
                                    kCategory, action, result.path, *result.error);
            return result;
        }
    }
    if (result.error)
        StorageFailures::report(StorageFailures::Kind::writeFailed, kCategory, action, result.path, *result.error);
    return result;
}

enum class ReadFailure { None, Missing, Unreadable };

std::optional<QJsonObject> readJson(const QString& path, ReadFailure& failure, ErrorInfo& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failure = file.exists() ? ReadFailure::Unreadable : ReadFailure::Missing;
        error = ErrorInfo::fromFile(file);
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        failure = ReadFailure::Unreadable;
        error = decodingError(parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                           : QStringLiteral("Not a JSON object"));
        return std::nullopt;
    }
    failure = ReadFailure::None;
    return document.object();
}

// Reads one profile file; logs what could not be read.
std::optional<ProjectProfile> readProfile(const QString& path)
{
    ReadFailure failure = ReadFailure::None;
    ErrorInfo error;
    const auto object = readJson(path, failure, error);
    if (!object) {
        DiagnosticLog::recordError(kCategory, QStringLiteral("projects.profile.load"), path, error);
        return std::nullopt;
    }
    int skipped = 0;
    auto profile = ProjectProfile::fromJson(*object, &skipped);
    if (!profile) {
        DiagnosticLog::recordError(kCategory, QStringLiteral("projects.profile.load"), path,
                                   decodingError(QStringLiteral("The profile lacks its id, name, root or dates")));
        return std::nullopt;
    }
    if (skipped > 0)
        DiagnosticLog::recordError(kCategory, QStringLiteral("projects.profile.favorites.load"), path,
                                   decodingError(QStringLiteral("Favourites that could not be read were skipped")),
                                   {{QStringLiteral("skipped"), QString::number(skipped)}});
    return profile;
}

// The projects of a folder whose index is lost: every readable profile file,
// oldest first.
QList<ProjectProfile> profilesInFolder(const QString& folder)
{
    QList<ProjectProfile> profiles;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*") + kProfileSuffix}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (auto profile = readProfile(folder + QLatin1Char('/') + name))
            profiles.append(*profile);
    }
    std::stable_sort(profiles.begin(), profiles.end(),
                     [](const ProjectProfile& a, const ProjectProfile& b) { return a.createdAt < b.createdAt; });
    return profiles;
}

} // namespace

QString storageDirectory()
{
    QString base = AppPaths::dataFolder();
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/Quorvellantis");
    return base + QStringLiteral("/projects");
}

WriteResult saveProfile(const ProjectProfile& profile)
{
    return writeJson(profile.profileFileName(), profile.toJson(), QStringLiteral("projects.profile.save"));
}

WriteResult saveIndex(const QList<ProjectProfile>& profiles, const std::optional<QUuid>& activeProjectId)
{
    ProjectsIndex index;
    index.activeProjectId = activeProjectId;
    for (const ProjectProfile& profile : profiles)
        index.projects.append(ProjectProfileSummary{profile.id, profile.name, profile.rootPath,
                                                    profile.profileFileName(), profile.updatedAt});
    return writeJson(kIndexFileName, index.toJson(), QStringLiteral("projects.index.save"));
}

WriteResult removeProfile(const QUuid& id)
{
    ProjectProfile named;
    named.id = id;
    QFile file(storageDirectory() + QLatin1Char('/') + named.profileFileName());
    WriteResult result{file.fileName(), std::nullopt};
    if (file.exists() && !file.remove()) {
        result.error = ErrorInfo::fromFile(file);
        DiagnosticLog::recordError(kCategory, QStringLiteral("projects.profile.delete"), result.path, *result.error);
    }
    return result;
}

LoadedProjects loadProjects()
{
    LoadedProjects loaded;
    const QString folder = storageDirectory();
    const QString indexPath = folder + QLatin1Char('/') + kIndexFileName;
    ReadFailure failure = ReadFailure::None;
    ErrorInfo error;
    std::optional<ProjectsIndex> index;
    int skippedSummaries = 0;
    if (const auto indexObject = readJson(indexPath, failure, error)) {
        index = ProjectsIndex::fromJson(*indexObject, &skippedSummaries);
        if (!index) {
            failure = ReadFailure::Unreadable;
            error = decodingError(QStringLiteral("The index's active id or project list is not readable"));
        }
    }

    if (!index) {
        // A first launch has neither index nor profiles; an index that is
        // gone or damaged while profile files remain is rebuilt from them.
        if (failure == ReadFailure::Unreadable) {
            DiagnosticLog::recordError(kCategory, QStringLiteral("projects.index.load"), indexPath, error);
            const QString aside = indexPath + QStringLiteral(".unreadable");
            QFile::remove(aside);
            QFile::copy(indexPath, aside);
        }
        loaded.profiles = profilesInFolder(folder);
        loaded.rebuiltIndex = !loaded.profiles.isEmpty();
        if (loaded.rebuiltIndex && failure == ReadFailure::Missing)
            DiagnosticLog::recordError(kCategory, QStringLiteral("projects.index.load"), indexPath, error,
                                       {{QStringLiteral("rebuilt"), QString::number(loaded.profiles.size())}});
        if (!loaded.profiles.isEmpty())
            loaded.activeProjectId = loaded.profiles.first().id;
        return loaded;
    }

    if (skippedSummaries > 0)
        DiagnosticLog::recordError(kCategory, QStringLiteral("projects.index.load"), indexPath,
                                   decodingError(QStringLiteral("Project entries that could not be read were skipped")),
                                   {{QStringLiteral("skipped"), QString::number(skippedSummaries)}});
    for (const ProjectProfileSummary& summary : index->projects) {
        // A profile file is looked up by name inside the projects folder only.
        if (summary.profileFile.contains(QLatin1Char('/')) || summary.profileFile.startsWith(QLatin1Char('.'))) {
            DiagnosticLog::recordError(kCategory, QStringLiteral("projects.index.load"), indexPath,
                                       decodingError(QStringLiteral("A profile file name leaves the projects folder")),
                                       {{QStringLiteral("profileFile"), summary.profileFile}});
            continue;
        }
        if (auto profile = readProfile(folder + QLatin1Char('/') + summary.profileFile))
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
