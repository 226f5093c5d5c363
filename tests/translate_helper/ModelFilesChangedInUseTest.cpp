// SPDX-License-Identifier: MIT
// Model files that another program changes while the helper uses them: a
// weights file cut short or written while it is mapped, and a small file whose name is
// swapped between a regular file and a FIFO while it is being opened. Each
// ends in an answer (a translation or an error that says what happened),
// never in a signal or a hang.
#include "MapModel.h"

#include "support/ChildEntry.h"
#include "support/TestUtil.h"
#include "translate_helper/TranslationPipeline.h"
#include "translate_helper/engine/ModelConfig.h"
#include "translate_helper/engine/Translator.h"
#include "translate_helper/engine/Vocabulary.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sentencepiece_processor.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string freshFolder(const std::string& name)
{
    const std::string folder = qrv::test::testTempDir().toStdString() + "/" + name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

enum class Change { Cut, WrittenInPlace };

// The map model in a folder of its own named after `name`, loaded by a translator with
// `threads` threads; `change` is then made to its weights file while it is
// mapped (a cut keeps `keptFraction` of it, or one page with two threads),
// and a translation is asked for. Returns the translator's error, or "" when
// a translation came back.
std::string translateAfterAChange(const std::string& name, Change change, double keptFraction, std::size_t threads)
{
    const std::string model = freshFolder(name + "-model");
    qrv::test::writeMapModel(model);
    sentencepiece::SentencePieceProcessor source;
    if (!source.Load(model + "/source.spm").ok())
        return "the source tokenizer did not load";
    std::vector<std::string> pieces;
    if (!source.Encode("привет мир. кот спит.", &pieces).ok())
        return "the source text was not encoded";
    pieces.push_back("</s>");
    const std::string weights = model + "/model.bin";
    // A modification time well in the past, so that the change's own time
    // is another one whatever the clock's grain.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    if (utimensat(AT_FDCWD, weights.c_str(), past, 0) != 0)
        return "the modification time was not set";

    qrv::mt::ReplicaPoolConfig config;
    config.num_threads_per_replica = threads;
    const qrv::mt::Translator translator(qrv::mt::ModelLoader(model), config);
    const auto size = fs::file_size(weights);
    if (change == Change::Cut) {
        const auto kept = keptFraction > 0 ? static_cast<std::uintmax_t>(static_cast<double>(size) * keptFraction)
                                           : (threads > 1 ? std::uintmax_t{4096} : 0);
        fs::resize_file(weights, kept);
    } else {
        // New bytes over the second half of the file, its size unchanged:
        // what the mapping shows from then on.
        std::fstream file(weights, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(size / 2));
        const std::string bytes(size - size / 2, '\x7f');
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file || fs::file_size(weights) != size)
            return "the weights file was not written in place";
    }

    qrv::mt::TranslationOptions options;
    options.beam_size = 1;
    options.max_decoding_length = 16;
    try {
        (void)translator.translate_batch({pieces}, options);
        return "";
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

// The error of translateAfterAChange(name, ...).
std::string changedInUse(const std::string& name)
{
    return "The translation model file changed while it was in use: " + qrv::test::testTempDir().toStdString() + "/"
           + name + "-model/model.bin";
}

// Pages of the weights file past its new end fault as they are read; the
// translation goes on over zeros and the translator then refuses to give
// back what it computed, with the reason, instead of the process ending
// by SIGBUS. A file written in place gives no fault but new bytes, and is
// refused the same way.
TEST(ModelFilesChangedInUse, AWeightsFileCutShortOrWrittenWhileMappedIsAnsweredWithAnError)
{
    const struct {
        const char* name;
        Change change;
        double keptFraction;
        std::size_t threads;
    } rows[] = {
        {"cut to nothing", Change::Cut, 0.0, 1},
        {"cut in half", Change::Cut, 0.5, 1},
        {"cut to a page with two threads", Change::Cut, 0.0, 2},
        // No fault: the mapping shows the new bytes of a file written in place.
        {"written in place", Change::WrittenInPlace, 1.0, 1},
    };
    for (const auto& row : rows) {
        const std::string name = std::string("cut-") + row.name;
        EXPECT_EQ(translateAfterAChange(name, row.change, row.keptFraction, row.threads), changedInUse(name))
            << row.name;
    }
}

// How the SIGBUS of the next test reaches the process, and what the process
// did with SIGBUS before the model was mapped.
std::atomic<int> g_busSignalsHandled{0};

void countBusSignal(int)
{
    g_busSignalsHandled.fetch_add(1);
}

} // namespace

// Sets the SIGBUS action QRV_BUS_BEFORE names ("handler", "ignored",
// "default"), maps a model, sends itself a SIGBUS as QRV_BUS_SENT names
// ("kill", "sigqueue", "tgkill"), then cuts the weights file while it is
// mapped. Exits 0 when the handler ran once (for "handler") and the cut was
// answered with the error; says on standard error what else happened.
QRV_TEST_CHILD_ENTRY(sentBusSignalThenACut)
{
    const std::string before = qEnvironmentVariable("QRV_BUS_BEFORE").toStdString();
    const std::string sent = qEnvironmentVariable("QRV_BUS_SENT").toStdString();
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = before == "handler" ? countBusSignal : before == "ignored" ? SIG_IGN : SIG_DFL;
    sigaction(SIGBUS, &action, nullptr);

    const std::string name = "sent-bus-" + before + "-" + sent;
    std::string outcome;
    {
        // The model is mapped (and guarded) before the signal comes.
        const std::string model = freshFolder(name + "-first");
        qrv::test::writeMapModel(model);
        const qrv::mt::Translator first(qrv::mt::ModelLoader(model), qrv::mt::ReplicaPoolConfig{});
        if (sent == "kill")
            kill(getpid(), SIGBUS);
        else if (sent == "sigqueue")
            sigqueue(getpid(), SIGBUS, sigval{});
        else
            raise(SIGBUS);
        if (before == "default") {
            // A signal sent to the process goes to its main thread, this
            // one, before the call returns: the process has ended by now.
            std::fprintf(stderr, "the sent SIGBUS was swallowed\n");
            return 3;
        }
        if (before == "handler" && (!qrv::test::waitUntil([] {
                return g_busSignalsHandled.load() > 0;
            }) || g_busSignalsHandled.load() != 1)) {
            std::fprintf(stderr, "the handler set before ran %d times\n", g_busSignalsHandled.load());
            return 1;
        }
        outcome = translateAfterAChange(name, Change::Cut, 0.0, 1);
    }
    if (outcome != changedInUse(name)) {
        std::fprintf(stderr, "the cut after the sent SIGBUS was answered with \"%s\"\n", outcome.c_str());
        return 1;
    }
    return 0;
}

namespace {

// A SIGBUS that no fault raised goes to the action that was there before
// the model was mapped: its handler runs, an ignored one is ignored, the
// default ends the process by SIGBUS. Either way the guard is not spent: a
// later cut of the weights file is still answered with the error.
TEST(ModelFilesChangedInUse, ASentBusSignalGoesToTheActionBeforeAndACutIsStillAnswered)
{
    const struct {
        const char* before;
        const char* sent;
        bool endsBySignal;
    } rows[] = {
        {"handler", "kill", false},
        {"ignored", "tgkill", false},
        {"ignored", "sigqueue", false},
        {"default", "kill", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.before) + " before, sent with " + row.sent);
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert(QString::fromLatin1(qrv::test::kChildEntryVariable), QStringLiteral("sentBusSignalThenACut"));
        variables.insert(QStringLiteral("QRV_BUS_BEFORE"), QString::fromLatin1(row.before));
        variables.insert(QStringLiteral("QRV_BUS_SENT"), QString::fromLatin1(row.sent));
        QProcess child;
        child.setProcessEnvironment(variables);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(child.waitForFinished(300000));
        if (row.endsBySignal) {
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(child.exitCode(), SIGBUS) << "ended by another signal, or exited with that status";
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "ended by signal " << child.exitCode();
            EXPECT_EQ(child.exitCode(), 0);
        }
    }
}

// Puts the regular file and the FIFO in turn under one name, each time by a
// rename (so the name always exists), as fast as it can until told to stop.
// A reader that opened the FIFO by name blocks in open until a writer
// comes: the swapper then writes a byte that no real file of its kind holds,
// so such a reader ends with a fault the test sees rather than hanging.
class Swapper {
public:
    Swapper(std::string target, std::string regular, std::string fifo)
        : m_target(std::move(target)), m_regular(std::move(regular)), m_fifo(std::move(fifo)),
          m_thread([this] { run(); })
    {}
    ~Swapper()
    {
        m_stop.store(true);
        m_thread.join();
    }

private:
    void run()
    {
        const std::string staging = m_target + ".next";
        for (bool fifo = false; !m_stop.load(); fifo = !fifo) {
            fs::remove(staging);
            if (link(fifo ? m_fifo.c_str() : m_regular.c_str(), staging.c_str()) != 0
                || rename(staging.c_str(), m_target.c_str()) != 0)
                continue;
            const int writer = open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                (void)!write(writer, "\x01", 1);
                close(writer);
            }
        }
    }

    std::string m_target;
    std::string m_regular;
    std::string m_fifo;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(ModelFilesChangedInUse, AFileSwappedForAFifoWhileOpenedIsRefusedWithoutHanging)
{
    // A write to the FIFO after its reader has gone must not end the test.
    signal(SIGPIPE, SIG_IGN);
    const std::string model = freshFolder("swap-model");
    qrv::test::writeMapModel(model);
    {
        std::ofstream(model + "/vocabulary.txt", std::ios::binary) << "<unk>\n</s>\nкот\n";
    }
    const struct {
        const char* file;
        std::function<void(const std::string& folder, const std::string& path)> load;
    } rows[] = {
        {"config.json",
         [](const std::string& folder, const std::string&) { (void)qrv::mt::ModelConfig::load(folder); }},
        {"shared_vocabulary.json",
         [](const std::string&, const std::string& path) { (void)qrv::mt::Vocabulary::fromJsonFile(path); }},
        {"vocabulary.txt",
         [](const std::string&, const std::string& path) {
             // A text list takes any bytes as tokens, so what was read is
             // checked against the file.
             if (qrv::mt::Vocabulary::fromTextFile(path).size() != 3)
                 throw std::runtime_error("a vocabulary other than the file's was read");
         }},
        {"source.spm",
         [](const std::string&, const std::string& path) {
             sentencepiece::SentencePieceProcessor processor;
             qrv::translate::loadSentencePiece(processor, path);
         }},
    };
    // Enough rounds that a reader which checks the name and opens it in two
    // steps lands between a swap's two halves many times over.
    constexpr int kRounds = 3000;
    for (const auto& row : rows) {
        const std::string folder = freshFolder(std::string("swap-") + row.file);
        const std::string path = folder + "/" + row.file;
        const std::string regular = folder + "/regular";
        const std::string fifo = folder + "/fifo";
        fs::copy_file(model + "/" + row.file, regular);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        fs::copy_file(regular, path);
        const std::string refused = "The translation model file is not a regular file: " + path;
        int loaded = 0;
        int refusals = 0;
        std::string fault;
        {
            const Swapper swapper(path, regular, fifo);
            // Rounds go on past kRounds until one load has read the regular
            // file, should the swapper have left the FIFO in place while
            // the system ran other work.
            for (int round = 0; fault.empty() && (round < kRounds || (loaded == 0 && round < 100 * kRounds)); ++round) {
                try {
                    row.load(folder, path);
                    ++loaded;
                } catch (const std::exception& e) {
                    if (e.what() == refused)
                        ++refusals;
                    else
                        fault = e.what();
                }
            }
        }
        EXPECT_EQ(fault, "") << row.file << ": after " << loaded << " loads and " << refusals << " refusals";
        EXPECT_GT(loaded, 0) << row.file;
    }
}

} // namespace
