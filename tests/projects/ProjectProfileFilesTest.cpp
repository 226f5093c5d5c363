// SPDX-License-Identifier: MIT
#include "projects/ProjectProfileFiles.h"

#include "projects/ProjectsIndex.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

const char* kId = "11111111-2222-3333-4444-555555555555";

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QJsonObject baseProfile(const QString& rootPath)
{
    QJsonObject object;
    object.insert("id", QString::fromLatin1(kId));
    object.insert("name", "Demo");
    object.insert("rootPath", rootPath);
    object.insert("createdAt", "2025-03-14T09:26:53Z");
    object.insert("updatedAt", "2025-03-15T10:00:00Z");
    return object;
}

QJsonObject favourite(const QString& path, bool isDirectory, const QString& addedAt = "2024-01-01T00:00:00Z")
{
    return QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                       {"relativePath", path},
                       {"isDirectory", isDirectory},
                       {"addedAt", addedAt}};
}

QStringList paths(const QList<PinnedProjectFile>& files)
{
    QStringList out;
    for (const auto& file : files)
        out << file.relativePath;
    return out;
}

} // namespace

TEST(ProjectProfile, WritesAndReadsBackTheSameProfileWithDatesCutToTheSecond)
{
    ProjectProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = QStringLiteral("Проект");
    profile.rootPath = QStringLiteral("/home/u/proj");
    profile.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    profile.updatedAt = QDateTime::fromMSecsSinceEpoch(1700000500999, Qt::UTC);
    profile.favoriteFiles = {PinnedProjectFile{QUuid::createUuid(), "src/a.txt", false, profile.createdAt}};
    profile.excludedPaths = {"vendor"};

    ProjectProfileFiles::saveProfile(profile);
    ProjectProfileFiles::saveIndex({profile}, profile.id);
    const auto loaded = ProjectProfileFiles::loadProjects();
    ASSERT_EQ(loaded.profiles.size(), 1);
    EXPECT_EQ(loaded.activeProjectId, profile.id);
    const ProjectProfile& back = loaded.profiles.first();
    EXPECT_EQ(back.createdAt.toSecsSinceEpoch(), 1700000000);
    EXPECT_EQ(back.createdAt.time().msec(), 0);
    EXPECT_EQ(back.name, profile.name);
    EXPECT_EQ(paths(back.favoriteFiles), QStringList{"src/a.txt"});
    EXPECT_EQ(back.excludedPaths, QStringList{"vendor"});

    QFile file(ProjectProfileFiles::storageDirectory() + "/" + profile.profileFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(stored.value("schemaVersion").toInt(), 3);
    EXPECT_EQ(stored.value("createdAt").toString(), QStringLiteral("2023-11-14T22:13:20Z"));
    EXPECT_TRUE(profile.profileFileName().startsWith(profile.id.toString(QUuid::WithoutBraces).toUpper()));
}

TEST(ProjectProfile, FavouritesFallBackThroughTheOlderKeys)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    writeFile(root.filePath("src/a.txt"), "a");
    writeFile(root.filePath("src/B.txt"), "b");
    writeFile(root.filePath("src/.hidden"), "h");
    writeFile(root.filePath("src/node_modules/x.js"), "x");
    writeFile(root.filePath("src/sub/c.txt"), "c");

    { // "favoriteFiles" present and empty wins over "pinnedFiles".
        QJsonObject object = baseProfile(root.path());
        object.insert("favoriteFiles", QJsonArray{});
        object.insert("pinnedFiles", QJsonArray{favourite("src/a.txt", false)});
        EXPECT_TRUE(ProjectProfile::fromJson(object)->favoriteFiles.isEmpty());
    }
    { // folder entries in "favoriteFiles" are dropped.
        QJsonObject object = baseProfile(root.path());
        object.insert("favoriteFiles", QJsonArray{favourite("src", true), favourite("src/a.txt", false)});
        EXPECT_EQ(paths(ProjectProfile::fromJson(object)->favoriteFiles), QStringList{"src/a.txt"});
    }
    { // a pinned folder expands from the disk; the listed copy of a.txt comes first.
        QJsonObject object = baseProfile(root.path());
        object.insert("pinnedFiles", QJsonArray{favourite("src", true), favourite("src/a.txt", false)});
        const auto profile = ProjectProfile::fromJson(object);
        EXPECT_EQ(paths(profile->favoriteFiles), (QStringList{"src/a.txt", "src/B.txt", "src/sub/c.txt"}));
        for (const auto& file : profile->favoriteFiles)
            EXPECT_EQ(file.addedAt, profile->updatedAt) << file.relativePath.toStdString();
    }
    { // in the other order the file entry keeps its own date.
        QJsonObject object = baseProfile(root.path());
        object.insert("pinnedFiles", QJsonArray{favourite("src/a.txt", false), favourite("src", true)});
        const auto profile = ProjectProfile::fromJson(object);
        EXPECT_EQ(profile->favoriteFiles.first().addedAt.date().year(), 2024);
    }
    { // "aliases" keep order and duplicates.
        QJsonObject object = baseProfile(root.path());
        object.insert("aliases",
                      QJsonArray{QJsonObject{{"relativePath", "b.txt"}}, QJsonObject{{"relativePath", "a.txt"}},
                                 QJsonObject{{"relativePath", "b.txt"}}});
        const auto profile = ProjectProfile::fromJson(object);
        EXPECT_EQ(paths(profile->favoriteFiles), (QStringList{"b.txt", "a.txt", "b.txt"}));
        EXPECT_NE(profile->favoriteFiles[0].id, profile->favoriteFiles[2].id);
        EXPECT_TRUE(profile->excludedPaths.isEmpty());
    }
}

TEST(ProjectProfile, PinnedFolderListingStopsNineLevelsDown)
{
    QTemporaryDir root;
    QString nine = "top";
    for (int i = 0; i < 9; ++i)
        nine += "/d";
    writeFile(root.filePath(nine + "/nine.txt"), "9");
    writeFile(root.filePath(nine + "/d/ten.txt"), "10");
    const auto files = ProjectProfile::migratePinnedFiles({PinnedProjectFile{QUuid::createUuid(), "top", true,
                                                                             QDateTime::currentDateTimeUtc()}},
                                                          root.path(), QDateTime::currentDateTimeUtc());
    EXPECT_EQ(paths(files), QStringList{nine + "/nine.txt"});
}

TEST(ProjectProfile, BadIdentityKeysFailTheProfile)
{
    QJsonObject object = baseProfile("/tmp");
    object.insert("updatedAt", "yesterday");
    EXPECT_FALSE(ProjectProfile::fromJson(object).has_value());
    object = baseProfile("/tmp");
    object.remove("name");
    EXPECT_FALSE(ProjectProfile::fromJson(object).has_value());
}

TEST(ProjectsIndexFile, ReadingFollowsTheIndexAndSkipsUnreadableProfiles)
{
    const QString folder = ProjectProfileFiles::storageDirectory();
    ProjectProfile first;
    first.id = QUuid::createUuid();
    first.name = "first";
    first.rootPath = "/a";
    first.createdAt = first.updatedAt = QDateTime::currentDateTimeUtc();
    ProjectProfile second = first;
    second.id = QUuid::createUuid();
    second.name = "second";
    ProjectProfileFiles::saveProfile(first);
    ProjectProfileFiles::saveProfile(second);

    // An active id naming no readable profile makes the first readable one active.
    ProjectProfile missing = first;
    missing.id = QUuid::createUuid();
    ProjectProfileFiles::saveIndex({missing, second, first}, missing.id);
    auto loaded = ProjectProfileFiles::loadProjects();
    ASSERT_EQ(loaded.profiles.size(), 2);
    EXPECT_EQ(loaded.profiles[0].name, "second");
    EXPECT_EQ(loaded.activeProjectId, second.id);

    // Without an active project the key is left out.
    ProjectProfileFiles::saveIndex({first}, std::nullopt);
    QFile indexFile(folder + "/projects.json");
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    const QJsonObject index = QJsonDocument::fromJson(indexFile.readAll()).object();
    indexFile.close();
    EXPECT_FALSE(index.contains("activeProjectId"));

    // A summary without "lastOpenedAt" yields no projects at all.
    QJsonObject broken = index;
    QJsonArray list = broken.value("projects").toArray();
    QJsonObject entry = list.first().toObject();
    entry.remove("lastOpenedAt");
    list[0] = entry;
    broken.insert("projects", list);
    writeFile(folder + "/projects.json", QJsonDocument(broken).toJson());
    EXPECT_TRUE(ProjectProfileFiles::loadProjects().profiles.isEmpty());

    // A profile file name that leaves the projects folder is not followed.
    writeFile(folder + "/../outside.project.json", QJsonDocument(first.toJson()).toJson());
    QJsonObject escaping = index;
    QJsonArray escapingList = escaping.value("projects").toArray();
    QJsonObject escapingEntry = escapingList.first().toObject();
    escapingEntry.insert("profileFile", "../outside.project.json");
    escapingList[0] = escapingEntry;
    escaping.insert("projects", escapingList);
    writeFile(folder + "/projects.json", QJsonDocument(escaping).toJson());
    EXPECT_TRUE(ProjectProfileFiles::loadProjects().profiles.isEmpty());
}
