// SPDX-License-Identifier: MIT
// Model files that another program changes while the helper uses them: a
// weights file cut short or written while it is mapped, and a small file whose name is
// swapped between a regular file and a FIFO while it is being opened. Each
// ends in an answer (a translation or an error that says what happened),
// never in a signal or a hang.
#include "MapModel.h"

#include "support/TestUtil.h"
#include "translate_helper/TranslationPipeline.h"
#include "translate_helper/engine/ModelConfig.h"
#include "translate_helper/engine/Translator.h"
#include "translate_helper/engine/Vocabulary.h"

#include <gtest/gtest.h>

#include <sentencepiece_processor.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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

// Pages of the weights file past its new end fault as they are read; the
// translation goes on over zeros and the translator then refuses to give
// back what it computed, with the reason, instead of the process ending
// by SIGBUS. A file written in place gives no fault but new bytes, and is
// refused the same way.
TEST(ModelFilesChangedInUse, AWeightsFileCutShortOrWrittenWhileMappedIsAnsweredWithAnError)
{
    enum class Change { Cut, WrittenInPlace };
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
    const std::string model = freshFolder("cut-model");
    qrv::test::writeMapModel(model);
    sentencepiece::SentencePieceProcessor source;
    ASSERT_TRUE(source.Load(model + "/source.spm").ok());
    std::vector<std::string> pieces;
    ASSERT_TRUE(source.Encode("привет мир. кот спит.", &pieces).ok());
    pieces.push_back("</s>");
    for (const auto& row : rows) {
        const std::string folder = freshFolder(std::string("cut-") + row.name);
        fs::copy(model, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // A modification time well in the past, so a write after the load
        // changes it whatever the clock's grain.
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (folder + "/model.bin").c_str(), past, 0), 0);

        qrv::mt::ReplicaPoolConfig config;
        config.num_threads_per_replica = row.threads;
        const qrv::mt::Translator translator(qrv::mt::ModelLoader(folder), config);
        const std::string weights = folder + "/model.bin";
        const auto size = fs::file_size(weights);
        const auto kept = row.keptFraction > 0
                              ? static_cast<std::uintmax_t>(static_cast<double>(size) * row.keptFraction)
                              : (row.threads > 1 ? std::uintmax_t{4096} : 0);
        fs::resize_file(weights, kept);

        qrv::mt::TranslationOptions options;
        options.beam_size = 1;
        options.max_decoding_length = 16;
        try {
            (void)translator.translate_batch({pieces}, options);
            ADD_FAILURE() << row.name << ": a translation came back from a changed weights file";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "The translation model file changed while it was in use: " + weights)
                << row.name;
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
