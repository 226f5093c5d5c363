// SPDX-License-Identifier: MIT
#include "projects/ProjectProfile.h"

#include "core/JsonReading.h"
#include "core/JsonWriting.h"
#include "projects/ProjectNameOrder.h"
#include "projects/ProjectRelativePath.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace qrv {

namespace {

// A list of favourites; an element that cannot be read is skipped and
// counted, so one damaged entry does not cost the others.
std::optional<QList<PinnedProjectFile>> readFavouriteList(const QJsonObject& object, const QString& key, int& skipped)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    QList<PinnedProjectFile> files;
    for (const QJsonValue& element : value.toArray()) {
        if (auto file = PinnedProjectFile::fromJson(element))
            files.append(*file);
        else
            ++skipped;
    }
    return files;
}

} // namespace

QString ProjectProfile::profileFileName() const
{
    return json::uuidText(id) + QStringLiteral(".project.json");
}

QJsonObject ProjectProfile::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("createdAt"), json::isoDateText(createdAt));
    object.insert(QStringLiteral("excludedPaths"), QJsonArray::fromStringList(excludedPaths));
    QJsonArray favourites;
    for (const PinnedProjectFile& file : favoriteFiles)
        favourites.append(file.toJson());
    object.insert(QStringLiteral("favoriteFiles"), favourites);
    object.insert(QStringLiteral("id"), json::uuidText(id));
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("rootPath"), rootPath);
    object.insert(QStringLiteral("schemaVersion"), kSchemaVersion);
    object.insert(QStringLiteral("updatedAt"), json::isoDateText(updatedAt));
    return object;
}

std::optional<ProjectProfile> ProjectProfile::fromJson(const QJsonObject& object, int* skippedEntries)
{
    int skipped = 0;
    ProjectProfile profile;
    const auto id = json::readUuid(object, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    const auto name = json::readString(object, QStringLiteral("name"));
    if (!name)
        return std::nullopt;
    const auto rootPath = json::readString(object, QStringLiteral("rootPath"));
    if (!rootPath)
        return std::nullopt;
    const auto createdAt = json::readIsoDate(object, QStringLiteral("createdAt"));
    if (!createdAt)
        return std::nullopt;
    const auto updatedAt = json::readIsoDate(object, QStringLiteral("updatedAt"));
    if (!updatedAt)
        return std::nullopt;
    profile.id = *id;
    profile.name = *name;
    profile.rootPath = *rootPath;
    profile.createdAt = *createdAt;
    profile.updatedAt = *updatedAt;

    if (auto favourites = readFavouriteList(object, QStringLiteral("favoriteFiles"), skipped)) {
        favourites->removeIf([](const PinnedProjectFile& file) { return file.isDirectory; });
        profile.favoriteFiles = *favourites;
    } else if (auto pinned = readFavouriteList(object, QStringLiteral("pinnedFiles"), skipped)) {
        profile.favoriteFiles = migratePinnedFiles(*pinned, profile.rootPath, profile.updatedAt);
    } else if (object.value(QStringLiteral("aliases")).isArray()) {
        QList<PinnedProjectFile> files;
        bool ok = true;
        for (const QJsonValue& element : object.value(QStringLiteral("aliases")).toArray()) {
            const QJsonValue path = element.toObject().value(QStringLiteral("relativePath"));
            if (!element.isObject() || !path.isString()) {
                ok = false;
                break;
            }
            files.append(PinnedProjectFile{QUuid::createUuid(), path.toString(), false, profile.updatedAt});
        }
        if (ok)
            profile.favoriteFiles = files;
    }

    const QJsonValue excluded = object.value(QStringLiteral("excludedPaths"));
    if (excluded.isArray()) {
        QStringList paths;
        bool ok = true;
        for (const QJsonValue& element : excluded.toArray()) {
            if (!element.isString()) {
                ok = false;
                break;
            }
            paths.append(element.toString());
        }
        if (ok)
            profile.excludedPaths = paths;
    }
    profile.schemaVersion = kSchemaVersion;
    if (skippedEntries)
        *skippedEntries = skipped;
    return profile;
}

const QStringList& ProjectProfile::ignoredNames()
{
    static const QStringList names = {
        QStringLiteral(".DS_Store"), QStringLiteral(".git"),        QStringLiteral(".swiftpm"),
        QStringLiteral(".build"),    QStringLiteral("DerivedData"), QStringLiteral("node_modules"),
        QStringLiteral("build"),     QStringLiteral("dist"),        QStringLiteral(".next"),
        QStringLiteral(".turbo"),
    };
    return names;
}

QList<PinnedProjectFile> ProjectProfile::listFiles(const QString& folder, const QString& root, const QDateTime& addedAt,
                                                   const QStringList& ignoredNames, int depth)
{
    if (depth > 9)
        return {};
    QDir dir(folder);
    if (!dir.exists())
        return {};
    QList<PinnedProjectFile> files;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                                    QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (ignoredNames.contains(entry.fileName()))
            continue;
        if (entry.isDir() && !entry.isSymLink()) {
            files.append(listFiles(entry.filePath(), root, addedAt, ignoredNames, depth + 1));
            continue;
        }
        QString relative = entry.filePath();
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (relative.startsWith(prefix))
            relative = relative.mid(prefix.size());
        files.append(PinnedProjectFile{QUuid::createUuid(), relative, false, addedAt});
    }
    return files;
}

QList<PinnedProjectFile> ProjectProfile::migratePinnedFiles(const QList<PinnedProjectFile>& pinned,
                                                            const QString& rootPath, const QDateTime& addedAt)
{
    const QString root = ProjectRelativePath::normalizedRoot(rootPath);
    QList<PinnedProjectFile> collected;
    for (const PinnedProjectFile& entry : pinned) {
        if (entry.isDirectory) {
            // A stored folder that would lead outside the project is not listed.
            const auto folder = ProjectRelativePath::join(root, entry.relativePath);
            if (folder)
                collected.append(listFiles(*folder, root, addedAt, ignoredNames(), 0));
        } else {
            collected.append(PinnedProjectFile{QUuid::createUuid(), entry.relativePath, false, entry.addedAt});
        }
    }
    QSet<QString> seen;
    QList<PinnedProjectFile> unique;
    for (const PinnedProjectFile& file : collected) {
        if (seen.contains(file.relativePath))
            continue;
        seen.insert(file.relativePath);
        unique.append(file);
    }
    sortByRelativePath(unique);
    return unique;
}

void ProjectProfile::sortByRelativePath(QList<PinnedProjectFile>& files)
{
    const ProjectNameOrder collator;
    std::stable_sort(files.begin(), files.end(), [&](const PinnedProjectFile& a, const PinnedProjectFile& b) {
        return collator.compare(a.relativePath, b.relativePath) < 0;
    });
}

} // namespace qrv
