// SPDX-License-Identifier: MIT
// The engine wrapper end to end: a synthetic model in the real file layout is
// checked, loaded and run on speech made by espeak-ng. The weights are random,
// so the assertions are about the pipeline (segments, timing, cancellation,
// rejected files), never about the words.
#include "capture/WhisperEngine.h"
#include "SpeechFixture.h"
#include "TinyWhisperModel.h"
#include "capture/WavSampleReader.h"
#include "capture/WhisperModelFile.h"
#include "support/TestUtil.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace qrv;
using namespace qrv::test;

namespace {

class WhisperEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_model = testTempDir() + QStringLiteral("/ggml-tiny-test.bin");
        ASSERT_TRUE(writeTinyWhisperModel(s_model.toStdString(), TinyWhisperDims::forTests()));
        s_speech = testTempDir() + QStringLiteral("/speech.wav");
        ASSERT_TRUE(writeSpeechWav(s_speech, QStringLiteral("Hello world, this is a test of the speech model.")));
    }

    static std::vector<float> speechSamples()
    {
        const auto audio = WavSampleReader::read(s_speech);
        EXPECT_TRUE(audio.error.isEmpty()) << audio.error.toStdString();
        return audio.samples;
    }

    static QString s_model;
    static QString s_speech;
};

QString WhisperEngineTest::s_model;
QString WhisperEngineTest::s_speech;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeBytes(const QString& name, const QByteArray& bytes)
{
    const QString path = testTempDir() + u'/' + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// A WAV file: header fields as given, then the frames.
QByteArray wav(quint16 format, quint16 channels, quint32 rate, quint16 bits, const QByteArray& frames,
               bool sizeWritten = true)
{
    QByteArray out;
    const auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    const auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF");
    u32(sizeWritten ? quint32(36 + frames.size()) : 0);
    out.append("WAVEfmt ");
    u32(16);
    u16(format);
    u16(channels);
    u32(rate);
    u32(rate * channels * bits / 8);
    u16(quint16(channels * bits / 8));
    u16(bits);
    out.append("data");
    u32(sizeWritten ? quint32(frames.size()) : 0);
    out.append(frames);
    return out;
}

QByteArray pcm16(std::initializer_list<qint16> values)
{
    QByteArray out;
    for (qint16 v : values) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    }
    return out;
}

} // namespace

TEST_F(WhisperEngineTest, LoadsAndTranscribesSpeechIntoTimedSegments)
{
    QString error;
    const auto engine = WhisperEngine::load(s_model, &error);
    ASSERT_TRUE(engine) << error.toStdString();

    const std::vector<float> samples = speechSamples();
    ASSERT_GT(samples.size(), 16000u);
    WhisperDecodingOptions options;
    options.language = QStringLiteral("en");
    options.threadCount = 2;
    const auto run = engine->transcribe(samples, options, [] { return false; });
    ASSERT_EQ(run.outcome, WhisperEngine::Outcome::Done) << run.error.toStdString();

    const double seconds = double(samples.size()) / 16000.0;
    EXPECT_EQ(run.result.language, QStringLiteral("en"));
    EXPECT_NEAR(run.result.timings.inputAudioSeconds, seconds, 1e-6);
    EXPECT_GE(run.result.timings.encodingRuns, 1.0);
    EXPECT_GT(run.result.timings.pipelineSeconds, 0.0);
    // The synthetic model decodes each window to one short segment.
    ASSERT_FALSE(run.result.segments.empty());
    EXPECT_FALSE(run.result.text.trimmed().isEmpty());
    QString joined;
    for (size_t i = 0; i < run.result.segments.size(); ++i) {
        const WhisperSegment& s = run.result.segments[i];
        EXPECT_EQ(s.id, int(i));
        EXPECT_GE(s.start, 0.0);
        EXPECT_LE(s.start, s.end);
        EXPECT_LE(s.end, seconds);
        EXPECT_GE(s.noSpeechProb, 0.0f);
        EXPECT_LE(s.noSpeechProb, 1.0f);
        joined += s.text;
    }
    EXPECT_EQ(joined, run.result.text);
}

TEST_F(WhisperEngineTest, DetectsTheLanguageWhenNoneIsGiven)
{
    QString error;
    const auto engine = WhisperEngine::load(s_model, &error);
    ASSERT_TRUE(engine) << error.toStdString();
    WhisperDecodingOptions options;
    options.threadCount = 2;
    const std::vector<float> oneSecond(16000, 0.0f);
    const auto run = engine->transcribe(oneSecond, options, [] { return false; });
    ASSERT_EQ(run.outcome, WhisperEngine::Outcome::Done) << run.error.toStdString();
    EXPECT_EQ(run.result.language.size(), 2) << run.result.language.toStdString();
}

TEST_F(WhisperEngineTest, ACancelledRunStopsTheEngine)
{
    QString error;
    const auto engine = WhisperEngine::load(s_model, &error);
    ASSERT_TRUE(engine) << error.toStdString();
    WhisperDecodingOptions options;
    options.threadCount = 2;

    // Cancelled before it starts, and cancelled from inside the computation.
    const auto before = engine->transcribe(speechSamples(), options, [] { return true; });
    EXPECT_EQ(before.outcome, WhisperEngine::Outcome::Cancelled);

    std::atomic<int> polls{0};
    const auto during = engine->transcribe(speechSamples(), options, [&polls] { return ++polls > 3; });
    EXPECT_EQ(during.outcome, WhisperEngine::Outcome::Cancelled);
    EXPECT_TRUE(during.result.segments.empty());

    // The engine is still usable afterwards.
    const auto after = engine->transcribe(speechSamples(), options, [] { return false; });
    EXPECT_EQ(after.outcome, WhisperEngine::Outcome::Done) << after.error.toStdString();
}

TEST_F(WhisperEngineTest, TokenizesThroughTheModelVocabulary)
{
    QString error;
    const auto engine = WhisperEngine::load(s_model, &error);
    ASSERT_TRUE(engine) << error.toStdString();
    EXPECT_EQ(engine->specialTokenBegin(), 50257);
    const std::vector<int> tokens = engine->tokenize(QStringLiteral(" hello world"));
    ASSERT_EQ(tokens.size(), 2u);
    for (int t : tokens)
        EXPECT_LT(t, engine->specialTokenBegin());
    EXPECT_GT(engine->tokenize(QStringLiteral(" xyzzy")).size(), 1u);
}

TEST_F(WhisperEngineTest, DamagedModelFilesAreRejectedWithAClearMessage)
{
    const QByteArray good = readAll(s_model);
    ASSERT_GT(good.size(), 1'000'000);
    EXPECT_TRUE(WhisperModelFile::check(s_model).isEmpty()) << WhisperModelFile::check(s_model).toStdString();

    QByteArray badMagic = good;
    badMagic[0] = 'x';
    QByteArray badLayers = good;
    qToLittleEndian<qint32>(-3, badLayers.data() + 4 + 4 * 4); // n_audio_layer
    QByteArray extra = good + QByteArray(64, '\0');
    // Every number sane on its own, consistent with the others, but the
    // tensors they describe would need terabytes.
    QByteArray lyingSizes = good;
    qToLittleEndian<qint32>(1'000'000, lyingSizes.data() + 4 + 2 * 4); // n_audio_state
    qToLittleEndian<qint32>(1'000'000, lyingSizes.data() + 4 + 6 * 4); // n_text_state

    const struct {
        const char* name;
        QByteArray bytes;
        const char* expected;
    } rows[] = {
        {"an_empty_file", QByteArray(), "truncated"},
        {"a_file_cut_in_its_header", good.left(20), "truncated"},
        {"a_file_cut_in_its_vocabulary", good.left(200'000), "truncated"},
        // The checker reads through a 64 KiB buffer: cuts on and just past
        // its edge, inside the vocabulary.
        {"a_file_cut_at_a_read_buffer_edge", good.left(3 * 65'536), "truncated"},
        {"a_file_cut_just_past_a_read_buffer_edge", good.left(3 * 65'536 + 2), "truncated"},
        {"a_file_cut_in_its_last_tensor", good.left(good.size() - 10), "truncated"},
        {"a_file_missing_whole_tensors", good.left(good.size() / 2), "truncated"},
        {"a_file_that_is_not_a_model", badMagic, "not a ggml Whisper model"},
        {"a_file_with_a_negative_layer_count", badLayers, "damaged"},
        {"a_file_with_trailing_garbage", extra, "damaged"},
        {"a_header_whose_tensor_sizes_outgrow_the_file", lyingSizes, "damaged"},
    };
    for (const auto& row : rows) {
        const QString path = writeBytes(QString::fromLatin1(row.name) + QStringLiteral(".bin"), row.bytes);
        QString error;
        EXPECT_FALSE(WhisperEngine::load(path, &error)) << row.name;
        EXPECT_TRUE(error.contains(QLatin1String(row.expected))) << row.name << ": " << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(WhisperEngine::load(testTempDir() + QStringLiteral("/missing.bin"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("cannot be read"))) << error.toStdString();
}

TEST(WavSampleReader, ReadsTheFormatsRecordingsComeIn)
{
    QByteArray stereo44k;
    for (int i = 0; i < 44100; ++i)
        stereo44k += pcm16({16384, 16384});
    QByteArray float32(8, '\0');
    qToLittleEndian<float>(0.5f, float32.data());
    qToLittleEndian<float>(-0.25f, float32.data() + 4);

    const struct {
        const char* name;
        QByteArray bytes;
        size_t samples;
        float first;
    } rows[] = {
        {"16-bit mono at 16 kHz", wav(1, 1, 16000, 16, pcm16({0, 16384, -32768})), 3, 0.0f},
        {"stereo at 44.1 kHz is mixed down and resampled", wav(1, 2, 44100, 16, stereo44k), 16000, 0.5f},
        {"32-bit float", wav(3, 1, 16000, 32, float32), 2, 0.5f},
        {"a recording whose sizes were never written", wav(1, 1, 16000, 16, pcm16({8192, 8192}), false), 2, 0.25f},
    };
    for (const auto& row : rows) {
        const auto result = WavSampleReader::read(writeBytes(QStringLiteral("audio.wav"), row.bytes));
        ASSERT_TRUE(result.error.isEmpty()) << row.name << ": " << result.error.toStdString();
        EXPECT_EQ(result.samples.size(), row.samples) << row.name;
        if (!result.samples.empty()) {
            EXPECT_NEAR(result.samples.front(), row.first, 1e-3) << row.name;
        }
    }

    for (const QByteArray& bad :
         {QByteArray("not audio at all"), wav(1, 1, 16000, 8, pcm16({1, 2})), wav(1, 0, 16000, 16, pcm16({1, 2}))}) {
        const auto result = WavSampleReader::read(writeBytes(QStringLiteral("bad.wav"), bad));
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_TRUE(result.samples.empty());
    }
    EXPECT_FALSE(WavSampleReader::read(testTempDir() + QStringLiteral("/none.wav")).error.isEmpty());
}
