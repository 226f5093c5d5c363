// SPDX-License-Identifier: MIT
// Local translation models: states from the disk, and downloads from a local
// model hub that serves, refuses, cuts off or stalls the five files.
#include "core/ModelDownloader.h"
#include "core/ModelStatus.h"
#include "processing/TranslationModelStore.h"
#include "support/ClearCacheFailureChecks.h"
#include "support/LocalHttpServer.h"
#include "support/TestUtil.h"
#include "support/UnremovableFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace {

using namespace qrv;
using State = LocalTranslationModelState;

// A model.bin body with the header of the converted model format in front
// (format version 1, which has nothing more in its header).
std::string withModelHeader(std::string body)
{
    body.replace(0, 4, std::string("\x01\0\0\0", 4));
    return body;
}

// How the hub serves one file.
struct Served {
    // CutOff: every answer stops halfway and ranges are not taken.
    // CutUnlessRanged: ranges are taken; a request for the whole file stops halfway.
    enum class Mode { Whole, CutOff, Stall, Chunked, CutUnlessRanged } mode = Mode::Whole;
    int status = 200;
    std::string body;
};

class ModelHub {
public:
    ModelHub()
    {
        m_http.server().Get(R"(/(.+)/resolve/main/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            Served served;
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(req.path);
                if (req.has_header("Range"))
                    m_ranges.push_back(std::string(req.matches[2]) + ' ' + req.get_header_value("Range"));
                const auto it = m_files.find(req.matches[2]);
                if (it == m_files.end()) {
                    res.status = 404;
                    res.set_content("Entry not found", "text/plain");
                    return;
                }
                served = it->second;
            }
            if (served.mode == Served::Mode::CutUnlessRanged) {
                // The server's own range handling sets the status (206 for a range).
                const bool ranged = req.has_header("Range");
                res.set_header("Accept-Ranges", "bytes");
                res.set_content_provider(served.body.size(), "application/octet-stream",
                                         [served, ranged](size_t offset, size_t length, httplib::DataSink& sink) {
                                             if (!ranged) {
                                                 sink.write(served.body.data(), served.body.size() / 2);
                                                 return false; // closes the connection early
                                             }
                                             sink.write(served.body.data() + offset, length);
                                             return true;
                                         });
                return;
            }
            res.status = served.status;
            if (served.mode == Served::Mode::Whole) {
                res.set_content(served.body, "application/octet-stream");
                return;
            }
            if (served.mode == Served::Mode::Chunked) {
                // Four chunks, each sent when the test releases it.
                res.set_content_provider(served.body.size(), "application/octet-stream",
                                         [this, served](size_t offset, size_t, httplib::DataSink& sink) {
                                             const size_t chunk = served.body.size() / 4;
                                             const int index = static_cast<int>(offset / chunk);
                                             {
                                                 std::unique_lock lock(m_mutex);
                                                 m_cv.wait(lock,
                                                           [&] { return m_released || m_chunksReleased > index; });
                                             }
                                             const size_t size = std::min(chunk, served.body.size() - offset);
                                             return sink.write(served.body.data() + offset, size);
                                         });
                return;
            }
            // Announce the whole length, send the first half, then stop.
            const bool stall = served.mode == Served::Mode::Stall;
            res.set_content_provider(served.body.size(), "application/octet-stream",
                                     [this, served, stall](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) {
                                             sink.write(served.body.data(), served.body.size() / 2);
                                             std::unique_lock lock(m_mutex);
                                             m_stalled = true;
                                             if (stall)
                                                 m_cv.wait(lock, [this] { return m_released; });
                                         }
                                         return false; // closes the connection early
                                     });
        });
        m_http.start();
        qputenv("QRV_MODEL_HUB_URL", m_http.baseUrl().toUtf8());
    }
    ~ModelHub()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_cv.notify_all();
        m_http.stop();
    }

    void serve(const std::string& name, Served served)
    {
        std::lock_guard lock(m_mutex);
        m_files[name] = std::move(served);
    }
    void serveAll()
    {
        serve("config.json", {Served::Mode::Whole, 200, R"({"model_type": "marian", "decoder_start_token_id": 1})"});
        serve("model.bin", {Served::Mode::Whole, 200, withModelHeader(std::string(70000, '\x01'))});
        serve("shared_vocabulary.json", {Served::Mode::Whole, 200, R"(["<s>", "</s>", "a"])"});
        serve("source.spm", {Served::Mode::Whole, 200, std::string(5000, 's')});
        serve("target.spm", {Served::Mode::Whole, 200, std::string(5000, 't')});
    }
    std::vector<std::string> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // "<file> <Range header>" of every request that asked for a range.
    std::vector<std::string> ranges()
    {
        std::lock_guard lock(m_mutex);
        return m_ranges;
    }
    void releaseChunk()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_chunksReleased;
        }
        m_cv.notify_all();
    }
    bool stalled()
    {
        std::lock_guard lock(m_mutex);
        return m_stalled;
    }

private:
    qrv::test::LocalHttpServer m_http;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<std::string, Served> m_files;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_ranges;
    bool m_stalled = false;
    bool m_released = false;
    int m_chunksReleased = 0;
};

constexpr auto kRu = LocalTranslationModel::opusMtRuEn;
constexpr auto kUk = LocalTranslationModel::opusMtUkEn;

class TranslationModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from an empty models folder.
        QDir(TranslationModelStore::modelsDirectory()).removeRecursively();
    }

    static void writeFile(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }
    // An installed model of an earlier download, with a marker file of its own.
    static void installOld(LocalTranslationModel model)
    {
        const QString folder = TranslationModelStore::modelFolder(model);
        for (const QString& name : localTranslationModelFiles())
            writeFile(folder + QLatin1Char('/') + name, "old");
        writeFile(folder + QStringLiteral("/old-marker"), "x");
    }
    static bool idle(const TranslationModelStore& store) { return !store.downloadingModel().has_value(); }

    ModelHub m_hub;
};

TEST_F(TranslationModels, NothingOnDiskMeansNotDownloadedAndNoSize)
{
    TranslationModelStore store;
    EXPECT_EQ(store.modelState(kRu), State::notDownloaded());
    EXPECT_EQ(store.modelState(kUk), State::notDownloaded());
    EXPECT_EQ(store.modelStates().size(), 2);
    EXPECT_EQ(store.downloadedModelsSizeBytes(), 0);
    EXPECT_EQ(store.status().kind, ModelStatus::Kind::notInitialized);
}

TEST_F(TranslationModels, AFolderMissingOneFileIsNotInstalled)
{
    installOld(kRu);
    QFile::remove(TranslationModelStore::modelFolder(kRu) + QStringLiteral("/target.spm"));
    installOld(kUk);
    TranslationModelStore store;
    EXPECT_EQ(store.modelState(kRu), State::notDownloaded());
    EXPECT_EQ(store.modelState(kUk).kind, State::Kind::installed);
    EXPECT_GT(store.modelState(kUk).sizeBytes, 0);
    EXPECT_EQ(store.downloadedModelsSizeBytes(), store.modelState(kUk).sizeBytes);
}

TEST_F(TranslationModels, ADownloadFetchesTheFiveFilesInOrderWithStepwiseProgressAndInstalls)
{
    m_hub.serveAll();
    // A folder left by a download that was interrupted by quitting, with a
    // partial file under the suffix earlier versions used and one under
    // today's: neither is taken for the start of the new download.
    writeFile(TranslationModelStore::incompleteFolder(kRu) + QStringLiteral("/model.bin"), "stale");
    writeFile(TranslationModelStore::incompleteFolder(kRu) + QStringLiteral("/model.bin.part"), "stale");
    writeFile(ModelDownloader::partialPath(TranslationModelStore::incompleteFolder(kRu) + QStringLiteral("/model.bin")),
              "stale");
    TranslationModelStore store;
    std::vector<State> seen;
    QObject::connect(&store, &TranslationModelStore::modelStatesChanged,
                     [&] { seen.push_back(store.modelState(kRu)); });

    store.download(kRu);
    ASSERT_TRUE(qrv::test::waitUntil([&] { return idle(store); }));

    std::vector<State> expected;
    for (const double progress : {0.0, 0.2, 0.4, 0.6, 0.8, 1.0})
        expected.push_back(State::downloading(progress));
    ASSERT_EQ(seen.size(), expected.size() + 1);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), seen.begin()));
    EXPECT_EQ(seen.back().kind, State::Kind::installed);
    EXPECT_GT(seen.back().sizeBytes, 70000);
    EXPECT_EQ(store.downloadedModelsSizeBytes(), seen.back().sizeBytes);
    EXPECT_EQ(store.status().kind, ModelStatus::Kind::installed);
    EXPECT_TRUE(store.downloadFailureMessage().isEmpty());

    const std::vector<std::string> paths = {"/Pelkam7/opus-mt-ru-en/resolve/main/config.json",
                                            "/Pelkam7/opus-mt-ru-en/resolve/main/model.bin",
                                            "/Pelkam7/opus-mt-ru-en/resolve/main/shared_vocabulary.json",
                                            "/Pelkam7/opus-mt-ru-en/resolve/main/source.spm",
                                            "/Pelkam7/opus-mt-ru-en/resolve/main/target.spm"};
    EXPECT_EQ(m_hub.requests(), paths);
    const QString folder = TranslationModelStore::modelFolder(kRu);
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/model.bin")).size(), 70000);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 5) << "no partial files are left";
    EXPECT_FALSE(QFileInfo::exists(TranslationModelStore::incompleteFolder(kRu)));
    EXPECT_EQ(store.modelState(kUk), State::notDownloaded());
}

TEST_F(TranslationModels, TwoDownloadCallsInTheSameTurnStartOneDownload)
{
    m_hub.serveAll();
    TranslationModelStore store;
    store.download(kRu);
    store.download(kRu);
    store.download(kUk);
    EXPECT_EQ(store.modelState(kUk), State::notDownloaded());
    ASSERT_TRUE(qrv::test::waitUntil([&] { return idle(store); }));
    EXPECT_EQ(m_hub.requests().size(), 5u);
    EXPECT_EQ(store.modelState(kRu).kind, State::Kind::installed);
    EXPECT_EQ(store.modelState(kUk), State::notDownloaded());
}

struct FailureCase {
    const char* name;
    const char* file;
    Served served;
    const char* message; // what the status detail and the published failure say
};

class DownloadFailures : public TranslationModels, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadFailures, LeaveNothingHalfInstalledAndArePublished)
{
    const FailureCase& c = GetParam();
    m_hub.serveAll();
    m_hub.serve(c.file, c.served);
    TranslationModelStore store;
    QSignalSpy failures(&store, &TranslationModelStore::downloadFailureChanged);

    store.download(kUk);
    ASSERT_TRUE(qrv::test::waitUntil([&] { return idle(store); }));

    EXPECT_EQ(store.modelState(kUk), State::notDownloaded());
    EXPECT_FALSE(QFileInfo::exists(TranslationModelStore::incompleteFolder(kUk)));
    EXPECT_FALSE(QFileInfo::exists(TranslationModelStore::modelFolder(kUk)));
    const QString expected = QString::fromUtf8(c.message);
    EXPECT_EQ(store.status().kind, ModelStatus::Kind::failed);
    EXPECT_EQ(store.status().detail.toStdString(), "Local translation failed: " + expected.toStdString());
    EXPECT_EQ(store.downloadFailureMessage().toStdString(), "Local translation failed: " + expected.toStdString());
    EXPECT_EQ(store.failedModel(), std::optional(kUk));
    EXPECT_GE(failures.count(), 1);
    for (const InterfaceLanguage language :
         {InterfaceLanguage::english, InterfaceLanguage::russian, InterfaceLanguage::ukrainian}) {
        const QString shown = store.localizedDownloadFailure(language);
        EXPECT_TRUE(shown.endsWith(store.downloadFailureMessage())) << shown.toStdString();
        EXPECT_FALSE(shown.startsWith(QStringLiteral("translation."))) << "the key has a text";
    }
}

const FailureCase kFailures[] = {
    {"a_missing_file", "model.bin", {Served::Mode::Whole, 404, "Entry not found"}, "Could not download model.bin."},
    {"a_server_error", "source.spm", {Served::Mode::Whole, 500, "oops"}, "Could not download source.spm."},
    {"an_html_error_page_with_status_200",
     "target.spm",
     {Served::Mode::Whole, 200, "\n  <!DOCTYPE html><html><body>Sign in</body></html>"},
     "The hub sent a web page instead of target.spm."},
    {"an_empty_file",
     "shared_vocabulary.json",
     {Served::Mode::Whole, 200, ""},
     "The downloaded shared_vocabulary.json is empty."},
    {"a_config_that_is_not_json",
     "config.json",
     {Served::Mode::Whole, 200, "model_type = marian"},
     "The downloaded config.json is not a JSON object."},
    {"a_model_file_that_is_an_error_text",
     "model.bin",
     {Served::Mode::Whole, 200, "Entry not found, try later"},
     "The downloaded model.bin is not a translation model."},
    {"a_model_file_of_a_newer_format",
     "model.bin",
     {Served::Mode::Whole, 200, std::string("\x07\0\0\0\x06\0marian", 12) + std::string(5000, '\0')},
     "The downloaded model.bin is not a translation model."},
    {"a_model_file_with_a_garbled_kind",
     "model.bin",
     {Served::Mode::Whole, 200, std::string("\x06\0\0\0\x06\0ma\xffian", 12) + std::string(5000, '\0')},
     "The downloaded model.bin is not a translation model."},
};

INSTANTIATE_TEST_SUITE_P(Hub, DownloadFailures, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranslationModels, AConnectionCutMidFileFailsTheDownload)
{
    m_hub.serveAll();
    m_hub.serve("model.bin", {Served::Mode::CutOff, 200, withModelHeader(std::string(200000, 'm'))});
    TranslationModelStore store;
    store.download(kRu);
    ASSERT_TRUE(qrv::test::waitUntil([&] { return idle(store); }));
    EXPECT_EQ(store.modelState(kRu), State::notDownloaded());
    EXPECT_EQ(store.status().kind, ModelStatus::Kind::failed);
    EXPECT_TRUE(
        store.status().detail.startsWith(QStringLiteral("Local translation failed: Could not download model.bin")))
        << store.status().englishText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(TranslationModelStore::incompleteFolder(kRu)));
}

TEST_F(TranslationModels, AConnectionCutMidFileIsResumedWhereItStoppedWhenTheHubTakesRanges)
{
    m_hub.serveAll();
    std::string body(200000, 'm');
    for (size_t i = 0; i < body.size(); i += 5)
        body[i] = static_cast<char>('a' + i % 26);
    body = withModelHeader(body);
    m_hub.serve("model.bin", {Served::Mode::CutUnlessRanged, 200, body});
    TranslationModelStore store;
    store.download(kRu);
    ASSERT_TRUE(qrv::test::waitUntil([&] { return idle(store); }));

    EXPECT_EQ(store.modelState(kRu).kind, State::Kind::installed) << store.status().englishText().toStdString();
    QFile file(TranslationModelStore::modelFolder(kRu) + QStringLiteral("/model.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == QByteArray::fromStdString(body));
    // Only the missing second half was asked for again.
    EXPECT_EQ(m_hub.ranges(), std::vector<std::string>{"model.bin bytes=100000-"});
}

TEST_F(TranslationModels, ASlowTransferStreamsToDiskAndCompletes)
{
    m_hub.serveAll();
    std::string body(400000, 'b');
    for (size_t i = 0; i < body.size(); i += 7)
        body[i] = static_cast<char>('a' + i % 26);
    body = withModelHeader(body);
    m_hub.serve("model.bin", {Served::Mode::Chunked, 200, body});
    TranslationModelStore store;
    store.download(kRu);
    const QString part = ModelDownloader::partialPath(TranslationModelStore::incompleteFolder(kRu)
                                                      + QStringLiteral("/model.bin"));
    for (int chunk = 1; chunk <= 4; ++chunk) {
        m_hub.releaseChunk();
        // What arrived is on disk before the next chunk is sent.
        ASSERT_TRUE(qrv::test::waitUntil([&] {
            return QFileInfo(part).size() >= chunk * 100000 || !store.downloadingModel().has_value();
        })) << chunk;
        if (chunk < 4) {
            EXPECT_EQ(store.modelState(kRu), State::downloading(0.2));
        }
    }
    ASSERT_TRUE(qrv::test::waitUntil([&] { return idle(store); }));
    EXPECT_EQ(store.modelState(kRu).kind, State::Kind::installed);
    QFile file(TranslationModelStore::modelFolder(kRu) + QStringLiteral("/model.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == QByteArray::fromStdString(body));
}

TEST_F(TranslationModels, ReplacingAnInstalledModelKeepsTheOldOneUntilTheNewOneIsComplete)
{
    installOld(kRu);
    const QString folder = TranslationModelStore::modelFolder(kRu);
    m_hub.serveAll();
    m_hub.serve("model.bin", {Served::Mode::CutOff, 200, withModelHeader(std::string(200000, 'm'))});
    TranslationModelStore store;
    EXPECT_EQ(store.modelState(kRu).kind, State::Kind::installed);

    // A failed replacement leaves the installed model as it was.
    store.download(kRu);
    ASSERT_TRUE(qrv::test::waitUntil([&] { return idle(store); }));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/old-marker")));
    EXPECT_EQ(store.modelState(kRu).kind, State::Kind::installed);

    // A complete one takes its place, and nothing is left aside.
    m_hub.serveAll();
    store.download(kRu);
    ASSERT_TRUE(qrv::test::waitUntil([&] { return idle(store); }));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/old-marker")));
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/model.bin")).size(), 70000);
    EXPECT_EQ(QDir(TranslationModelStore::modelsDirectory())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{folderName(kRu)});
}

TEST_F(TranslationModels, DeletingTheDownloadingModelStopsTheTransferAndKeepsAnInstalledCopy)
{
    installOld(kRu);
    m_hub.serveAll();
    m_hub.serve("model.bin", {Served::Mode::Stall, 200, withModelHeader(std::string(200000, 'm'))});
    TranslationModelStore store;
    store.download(kRu);
    ASSERT_TRUE(qrv::test::waitUntil([&] { return m_hub.stalled(); }));
    EXPECT_EQ(store.modelState(kRu), State::downloading(0.2));

    store.deleteModel(kRu);
    ASSERT_TRUE(qrv::test::waitUntil([&] { return idle(store); }));
    EXPECT_EQ(store.status().kind, ModelStatus::Kind::notInitialized);
    EXPECT_TRUE(store.downloadFailureMessage().isEmpty()) << "a cancel is not a failure";
    EXPECT_FALSE(QFileInfo::exists(TranslationModelStore::incompleteFolder(kRu)));
    EXPECT_TRUE(QFileInfo::exists(TranslationModelStore::modelFolder(kRu) + QStringLiteral("/old-marker")));
    EXPECT_EQ(store.modelState(kRu).kind, State::Kind::installed);
}

TEST_F(TranslationModels, DeletingAModelRemovesItsFolderAndALeftoverIncompleteOne)
{
    installOld(kUk);
    writeFile(TranslationModelStore::incompleteFolder(kUk) + QStringLiteral("/config.json"), "{}");
    installOld(kRu);
    TranslationModelStore store;
    store.deleteModel(kUk);
    EXPECT_EQ(store.modelState(kUk), State::notDownloaded());
    EXPECT_FALSE(QFileInfo::exists(TranslationModelStore::modelFolder(kUk)));
    EXPECT_FALSE(QFileInfo::exists(TranslationModelStore::incompleteFolder(kUk)));
    EXPECT_EQ(store.modelState(kRu).kind, State::Kind::installed);
    EXPECT_EQ(store.downloadedModelsSizeBytes(), store.modelState(kRu).sizeBytes);
}

TEST_F(TranslationModels, AModelFolderThatCannotBeRemovedIsNamedInTheInterfaceLanguage)
{
    installOld(kUk);
    const QString folder = TranslationModelStore::modelFolder(kUk);
    test::UnremovableFolder stuck(folder + QStringLiteral("/nested"));
    ASSERT_TRUE(stuck.isMade());
    TranslationModelStore store;
    store.deleteModel(kUk);
    ASSERT_TRUE(QFileInfo::exists(folder)) << "the removal did not fail";
    ASSERT_NO_FATAL_FAILURE(test::expectClearCacheFailureNames(store.status(), folder));
}

TEST_F(TranslationModels, AModelLeftAsideByAnInterruptedReplacementIsPutBack)
{
    installOld(kRu);
    const QString folder = TranslationModelStore::modelFolder(kRu);
    const QString aside = TranslationModelStore::modelsDirectory() + QStringLiteral("/.") + folderName(kRu)
                          + QStringLiteral(".previous");
    ASSERT_TRUE(QDir().rename(folder, aside));
    TranslationModelStore store;
    EXPECT_EQ(store.modelState(kRu).kind, State::Kind::installed);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/old-marker")));
}

TEST(TranslationModelCatalogue, NamesRepositoriesAndFolders)
{
    EXPECT_EQ(rawValue(kRu), QStringLiteral("opus-mt-ru-en"));
    EXPECT_EQ(rawValue(kUk), QStringLiteral("opus-mt-uk-en"));
    EXPECT_EQ(displayName(kRu), QStringLiteral("Russian \u2192 English"));
    EXPECT_EQ(repositoryID(kUk), QStringLiteral("Pelkam7/opus-mt-uk-en"));
    EXPECT_EQ(folderName(kRu), QStringLiteral("Pelkam7__opus-mt-ru-en"));
    EXPECT_TRUE(TranslationModelStore::incompleteFolder(kRu).endsWith(
        QStringLiteral("/translation-models/.Pelkam7__opus-mt-ru-en.incomplete")));
    EXPECT_EQ(localTranslationModelFromRawValue(QStringLiteral("opus-mt-uk-en")), std::optional(kUk));
    EXPECT_FALSE(localTranslationModelFromRawValue(QStringLiteral("Opus-mt-uk-en")).has_value());
}

} // namespace
