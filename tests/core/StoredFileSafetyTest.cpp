// SPDX-License-Identifier: MIT
// Stored files on a disk that fills up, and stored files that do not read:
// a good file is never replaced by a short one, what does not read is kept
// aside before anything is written, and each failure is logged and announced.
// The full disk is a file-size limit on this process (FileSizeLimit): the
// writes fail the way they fail on a full disk.
#include "core/AppConfigSecretStore.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DiagnosticLog.h"
#include "core/SettingsFile.h"
#include "core/StorageFailures.h"
#include "platform/AtomicFile.h"
#include "support/FileSizeLimit.h"
#include "support/ProjectTrees.h"
#include "support/TestUtil.h"
#include "tests/core/ProcessRestart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

using namespace qrv;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeRaw(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(data), data.size());
}

// A history of `count` items of about 1 KB each, as the history store writes it.
QByteArray historyJson(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        items.append(QJsonObject{{QStringLiteral("id"),
                                  QStringLiteral("7D6E1F3C-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'))},
                                 {QStringLiteral("text"), QString(1000, QLatin1Char('a' + i % 26))},
                                 {QStringLiteral("createdAt"), 700000000.0 + i}});
    }
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

// A preferences file left by an earlier run, holding a history of about
// `kilobytes` KB.
void writeStoredPreferences(int kilobytes)
{
    const QString scratch = test::testTempDir()
                            + QStringLiteral("/scratch-%1.conf").arg(QDateTime::currentMSecsSinceEpoch());
    {
        QSettings file(scratch, QSettings::IniFormat);
        file.setValue(QStringLiteral("transcriptionHistoryItems"), historyJson(kilobytes));
        file.setValue(QStringLiteral("alwaysOnTop"), true);
    }
    QDir().mkpath(QFileInfo(AppPaths::settingsFilePath()).absolutePath());
    ASSERT_TRUE(QFile::copy(scratch, AppPaths::settingsFilePath()));
}

bool logged(const QString& action)
{
    for (const QString& line : DiagnosticLog::readLastLines(200)) {
        if (const auto entry = DiagnosticLog::Entry::fromJsonLine(line.toUtf8()); entry && entry->action == action)
            return true;
    }
    return false;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Makes `uid` the owner of `root` and of everything below it.
bool giveToUser(const QString& root, uid_t uid)
{
    std::error_code error;
    const std::filesystem::path top(QFile::encodeName(root).toStdString());
    bool all = ::lchown(top.c_str(), uid, uid) == 0;
    for (auto it = std::filesystem::recursive_directory_iterator(top, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        all = ::lchown(it->path().c_str(), uid, uid) == 0 && all;
    return all && !error;
}

AppSettingsEnvironment quietEnvironment()
{
    AppSettingsEnvironment environment;
    environment.recommendedWhisperModel = QStringLiteral("small");
    environment.trimHistory = [](int) {};
    return environment;
}

class StoredFileSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::freshConfigFolder();
        StorageFailures::shared().takePending();
    }
};

} // namespace

TEST_F(StoredFileSafety, AnAtomicWriteThatRunsOutOfRoomKeepsTheOldFileAndLeavesNothingBehind)
{
    const QString folder = test::testTempDir() + QStringLiteral("/atomic");
    const QString path = folder + QStringLiteral("/rules.json");
    const QByteArray old(3000, 'o');
    writeRaw(path, old);

    AtomicFile::Result result;
    {
        test::FileSizeLimit disk(16 * 1024);
        result = AtomicFile::write(path, QByteArray(64 * 1024, 'n'));
    }
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.diskFull()) << result.describe().toStdString();
    EXPECT_EQ(contentOf(path), old);
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("rules.json")}) << "no temporary file is left";

    // Within the room there is, the file is replaced whole and private.
    const AtomicFile::Result fits = AtomicFile::write(path, QByteArray(9000, 'n'));
    EXPECT_TRUE(fits.ok());
    EXPECT_EQ(contentOf(path), QByteArray(9000, 'n'));
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST_F(StoredFileSafety, AnAtomicWriteReplacesALinkAndNeverWritesWhereItPoints)
{
    const QString folder = test::testTempDir() + QStringLiteral("/linked");
    const QString outside = test::testTempDir() + QStringLiteral("/outside.txt");
    writeRaw(outside, "someone else's file");
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/store.json")));

    EXPECT_TRUE(AtomicFile::write(folder + QStringLiteral("/store.json"), "ours").ok());
    EXPECT_EQ(contentOf(outside), QByteArray("someone else's file"));
    EXPECT_FALSE(QFileInfo(folder + QStringLiteral("/store.json")).isSymLink());
    EXPECT_EQ(contentOf(folder + QStringLiteral("/store.json")), QByteArray("ours"));
}

TEST_F(StoredFileSafety, APreferencesWriteThatRunsOutOfRoomPutsThePreviousFileBackAndSaysTheDiskIsFull)
{
    writeStoredPreferences(300);
    const QString path = AppPaths::settingsFilePath();
    const QByteArray before = contentOf(path);
    ASSERT_GT(before.size(), 300 * 1000);

    bool committed = true;
    {
        auto settings = AppPaths::openSettings();
        settings->setValue(QStringLiteral("transcriptionHistoryItems"), historyJson(320));
        test::FileSizeLimit disk(200 * 1024);
        committed = settings->commit(QStringLiteral("test.save"));
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(contentOf(path), before) << "the preferences file is the one from before, byte for byte";
    EXPECT_EQ(StorageFailures::shared().takePending(), QList<StorageFailures::Kind>{StorageFailures::Kind::diskFull});
    EXPECT_TRUE(logged(QStringLiteral("test.save")));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".previous")));
}

TEST_F(StoredFileSafety, StartingOnAFullDiskLeavesTheStoredSettingsAndHistoryWhole)
{
    writeStoredPreferences(400);
    const QByteArray before = contentOf(AppPaths::settingsFilePath());
    {
        test::FileSizeLimit disk(256 * 1024);
        AppSettings settings(quietEnvironment());
        EXPECT_TRUE(settings.alwaysOnTop());
    }
    EXPECT_EQ(contentOf(AppPaths::settingsFilePath()), before);
    EXPECT_TRUE(StorageFailures::shared().takePending().contains(StorageFailures::Kind::diskFull));
}

TEST_F(StoredFileSafety, APreferencesWriteWithRoomKeepsEveryKeyAndMakesTheFilePrivate)
{
    writeStoredPreferences(50);
    ::chmod(QFile::encodeName(AppPaths::settingsFilePath()).constData(), 0644);
    {
        auto settings = AppPaths::openSettings();
        settings->setValue(QStringLiteral("text with\nlines"), QStringLiteral("a=b\nc"));
        settings->setValue(QStringLiteral("group/inner"), QStringList{QStringLiteral("x"), QStringLiteral("y")});
        EXPECT_TRUE(settings->commit());
    }
    EXPECT_TRUE(StorageFailures::shared().takePending().isEmpty());
    EXPECT_EQ(modeOf(AppPaths::settingsFilePath()), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(AppPaths::settingsFilePath()).absolutePath()), 0700u);
    test::restartFromDisk();
    SettingsFile reread(AppPaths::settingsFilePath());
    EXPECT_EQ(reread.value(QStringLiteral("text with\nlines")).toString(), QStringLiteral("a=b\nc"));
    EXPECT_EQ(reread.value(QStringLiteral("group/inner")).toStringList(), (QStringList{"x", "y"}));
    EXPECT_EQ(reread.value(QStringLiteral("transcriptionHistoryItems")).toByteArray(), historyJson(50));
}

// Only the app's own preferences folder is made private. A preferences file
// elsewhere (a test's, in a temporary folder, or beside the root when a
// temporary folder was missing) leaves its folder's mode as it was, for
// those who rely on it; the file itself is still private.
TEST_F(StoredFileSafety, APreferencesFileOutsideTheAppsFolderLeavesThatFoldersModeAsItWas)
{
    for (const mode_t mode : {mode_t(0755), mode_t(01777), mode_t(0750)}) {
        const QString folder = test::testTempDir() + QStringLiteral("/plain-%1").arg(mode, 0, 8);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
        writeRaw(folder + QStringLiteral("/existing.conf"), "[General]\na=1\n");
        for (const QString& name : {QStringLiteral("new.conf"), QStringLiteral("existing.conf")}) {
            SettingsFile settings(folder + QLatin1Char('/') + name);
            settings.setValue(QStringLiteral("b"), 2);
            EXPECT_TRUE(settings.commit());
            EXPECT_EQ(modeOf(folder), mode) << "mode " << std::oct << mode << ", " << name.toStdString();
            EXPECT_EQ(modeOf(folder + QLatin1Char('/') + name), 0600u) << name.toStdString();
        }
    }

    // The app's own folder, left open by an older version, is narrowed.
    const QString own = QFileInfo(AppPaths::settingsFilePath()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0755), 0);
    {
        auto settings = AppPaths::openSettings();
        settings->setValue(QStringLiteral("b"), 2);
        EXPECT_TRUE(settings->commit());
    }
    EXPECT_EQ(modeOf(own), 0700u);
}

TEST_F(StoredFileSafety, APreferencesFileOfGarbageIsCopiedAsideBeforeAnythingIsWritten)
{
    QByteArray garbage;
    for (int i = 0; i < 5000; ++i)
        garbage.append(static_cast<char>((i * 7919) % 251));
    writeRaw(AppPaths::settingsFilePath(), garbage);
    {
        AppSettings settings(quietEnvironment());
    }
    const QString folder = QFileInfo(AppPaths::settingsFilePath()).absolutePath();
    const QStringList kept = QDir(folder).entryList({QStringLiteral("Quorvellantis.conf.damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << filesIn(folder).join(u' ').toStdString();
    EXPECT_TRUE(kept.first().contains(QRegularExpression(QStringLiteral("damaged-\\d{8}T\\d{6}Z$"))));
    EXPECT_EQ(contentOf(folder + u'/' + kept.first()), garbage);
    EXPECT_TRUE(logged(QStringLiteral("settings.file.damaged")));
}

TEST_F(StoredFileSafety, APreferencesPathThatIsAFolderIsReportedAndNeverWritten)
{
    const QString path = AppPaths::settingsFilePath();
    QDir().mkpath(path);
    writeRaw(path + QStringLiteral("/inside"), "kept");
    {
        AppSettings settings(quietEnvironment());
        settings.setAlwaysOnTop(true);
        EXPECT_TRUE(settings.alwaysOnTop()) << "the app runs on its values in memory";
    }
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(filesIn(path), QStringList{QStringLiteral("inside")});
    EXPECT_EQ(StorageFailures::shared().takePending(),
              QList<StorageFailures::Kind>{StorageFailures::Kind::preferencesUnusable});
    EXPECT_TRUE(logged(QStringLiteral("settings.file.open")));
}

TEST_F(StoredFileSafety, AnUnreadablePreferencesFileIsReportedAndNeverOverwritten)
{
    // The superuser reads every file, so as root the app runs here as an
    // unprivileged user who owns the config folder and its file, as a user
    // owns them on a desktop; the folder lies where that user can reach it.
    QTemporaryDir home(test::sharedTemporaryTemplate());
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    writeStoredPreferences(5);
    const QString path = AppPaths::settingsFilePath();
    const QByteArray before = contentOf(path);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0200), 0);
    if (::geteuid() == 0) {
        ASSERT_TRUE(giveToUser(home.path(), test::UnprivilegedScope::kUser));
    }
    {
        test::UnprivilegedScope user;
        ASSERT_TRUE(user.bound()) << "could not give up the superuser's rights";
        AppSettings settings(quietEnvironment());
        settings.setAlwaysOnTop(false);
    }
    ::chmod(QFile::encodeName(path).constData(), 0600);
    EXPECT_EQ(contentOf(path), before);
    EXPECT_EQ(StorageFailures::shared().takePending(),
              QList<StorageFailures::Kind>{StorageFailures::Kind::preferencesUnusable});
}

TEST_F(StoredFileSafety, PerApplicationRulesThatDoNotReadAreKeptAsideAsFound)
{
    const QByteArray broken("[{\"bundleIdentifier\":\"a\"}, ");
    {
        QSettings file(AppPaths::settingsFilePath(), QSettings::IniFormat);
        file.setValue(QStringLiteral("hotkeyAppRules"), broken);
    }
    test::restartFromDisk();
    {
        AppSettings settings(quietEnvironment());
        EXPECT_EQ(settings.hotkeyAppRules(), HotkeyAppRule::defaultRules());
    }
    test::restartFromDisk();
    QSettings stored(AppPaths::settingsFilePath(), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("hotkeyAppRulesUnreadable")).toByteArray(), broken);

    // A second start keeps the value aside as it was.
    {
        AppSettings settings(quietEnvironment());
    }
    test::restartFromDisk();
    QSettings again(AppPaths::settingsFilePath(), QSettings::IniFormat);
    EXPECT_EQ(again.value(QStringLiteral("hotkeyAppRulesUnreadable")).toByteArray(), broken);
}

TEST_F(StoredFileSafety, LogRotationNeverCutsAFileALinkPointsTo)
{
    const QString outside = test::testTempDir() + QStringLiteral("/elsewhere.log");
    const QByteArray big(2 * 1024 * 1024, 'x');
    writeRaw(outside, big);
    const QString log = AppPaths::logsFolder() + QStringLiteral("/diagnostics.log");
    QFile::remove(log);
    ASSERT_TRUE(QFile::link(outside, log));

    DiagnosticLog::recordError(QStringLiteral("test"), QStringLiteral("test.link"), std::nullopt,
                               ErrorInfo::fromErrno(EIO));
    EXPECT_EQ(QFileInfo(outside).size(), big.size());
    EXPECT_EQ(contentOf(outside), big);
    EXPECT_TRUE(DiagnosticLog::readLastLines(5).isEmpty()) << "nothing is read through the link either";
    QFile::remove(log);
}

TEST_F(StoredFileSafety, TheAppFoldersArePrivateAlsoWhenAnOlderVersionMadeThemOpen)
{
    const QString data = AppPaths::dataFolder();
    ::chmod(QFile::encodeName(data).constData(), 0755);
    EXPECT_EQ(modeOf(AppPaths::dataFolder()), 0700u);
    EXPECT_EQ(modeOf(AppPaths::logsFolder()), 0700u);

    // What an older version left: an open recordings folder, a readable
    // recording and preferences file, and a link to a file of someone else.
    const QString audio = data + QStringLiteral("/audio");
    QDir().mkpath(audio);
    ::chmod(QFile::encodeName(audio).constData(), 0755);
    writeRaw(audio + QStringLiteral("/take.wav"), "RIFF");
    ::chmod(QFile::encodeName(audio + QStringLiteral("/take.wav")).constData(), 0644);
    writeRaw(AppPaths::settingsFilePath(), "[General]\na=1\n");
    ::chmod(QFile::encodeName(AppPaths::settingsFilePath()).constData(), 0644);
    const QString outside = test::testTempDir() + QStringLiteral("/shared.txt");
    writeRaw(outside, "shared");
    ::chmod(QFile::encodeName(outside).constData(), 0644);
    QFile::link(outside, audio + QStringLiteral("/link.wav"));

    AppPaths::makeStoredFilesPrivate();
    EXPECT_EQ(modeOf(audio), 0700u);
    EXPECT_EQ(modeOf(audio + QStringLiteral("/take.wav")), 0600u);
    EXPECT_EQ(modeOf(AppPaths::settingsFilePath()), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(AppPaths::settingsFilePath()).absolutePath()), 0700u);
    EXPECT_EQ(modeOf(outside), 0644u) << "a link is not followed";
}

TEST_F(StoredFileSafety, TheOldConfigFileWithTheKeyIsOverwrittenBeforeItIsRemoved)
{
    const QString folder = test::testTempDir() + QStringLiteral("/legacy");
    const QByteArray content = R"({"openAIKey":"sk-legacy-0123456789abcdef"})";
    writeRaw(folder + QStringLiteral("/config.json"), content);
    // A second name for the same bytes shows what becomes of them.
    const QString sameBytes = folder + QStringLiteral("/same-inode");
    ASSERT_EQ(::link(QFile::encodeName(folder + QStringLiteral("/config.json")).constData(),
                     QFile::encodeName(sameBytes).constData()),
              0);
    std::vector<StoredDataFailure> failures;
    AppConfigSecretStore store(folder, [&](const StoredDataFailure& f) { failures.push_back(f); });
    store.deleteLegacyConfig();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/config.json")));
    EXPECT_EQ(contentOf(sameBytes), QByteArray(content.size(), '\0')) << "the key is not left in the old blocks";
    EXPECT_TRUE(failures.empty());
}
