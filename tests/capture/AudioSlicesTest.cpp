// SPDX-License-Identifier: MIT
// Measuring recordings and cutting time slices out of them.
#include "capture/AudioRecorder.h"
#include "capture/WavFormat.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace qrv;
using namespace qrv::test;

namespace {

// A recording whose sample i has the value i (mod 2^15), so every slice
// shows where it was cut.
QString writeRecording(const QString& name, int frames, bool completeHeader = true)
{
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(i % 32768);
        data.append(reinterpret_cast<const char*>(&v), 2);
    }
    const QString path = testTempDir() + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(WavFormat::header(16000, 1, completeHeader ? static_cast<std::uint32_t>(data.size()) : 0));
    file.write(data);
    return path;
}

std::vector<std::int16_t> samplesOf(const QString& path)
{
    const auto info = WavFormat::read(path);
    if (!info)
        return {};
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    file.seek(info->dataOffset);
    const QByteArray bytes = file.read(info->dataBytes);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size() / 2));
    if (!bytes.isEmpty())
        std::memcpy(samples.data(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return samples;
}

class AudioSlices : public ::testing::Test {
protected:
    void SetUp() override
    {
        tempFolder = testTempDir() + QStringLiteral("/tmp");
        QDir().mkpath(tempFolder);
        qputenv("TMPDIR", tempFolder.toUtf8());
    }
    void TearDown() override { qunsetenv("TMPDIR"); }
    QStringList tempFiles() const { return QDir(tempFolder).entryList(QDir::Files | QDir::Hidden); }

    QString tempFolder;
};

struct SliceCase {
    const char* name;
    double start;
    double end;
    int firstFrame;
    int frames;
};

class SliceRanges : public AudioSlices, public ::testing::WithParamInterface<SliceCase> {};

} // namespace

TEST_F(AudioSlices, TheDurationIsTheSampleCountOverTheRate)
{
    EXPECT_DOUBLE_EQ(AudioRecorder::audioDuration(writeRecording(QStringLiteral("a.wav"), 40000)), 2.5);
    EXPECT_DOUBLE_EQ(AudioRecorder::audioDuration(writeRecording(QStringLiteral("cut.wav"), 8000, false)), 0.5)
        << "a recording whose header was never completed counts the samples it holds";
    for (const QString& bad : {testTempDir() + QStringLiteral("/missing.wav"), [] {
                                   const QString p = testTempDir() + QStringLiteral("/text.wav");
                                   QFile f(p);
                                   f.open(QIODevice::WriteOnly);
                                   f.write("not audio at all, just some words");
                                   return p;
                               }()}) {
        try {
            AudioRecorder::audioDuration(bad);
            ADD_FAILURE() << "no duration for " << bad.toStdString();
        } catch (const AudioRecorderError& error) {
            EXPECT_EQ(error.kind(), AudioRecorderError::Kind::AudioFileUnreadable);
            EXPECT_EQ(error.path(), bad);
        }
    }
}

TEST_P(SliceRanges, HoldExactlyTheSamplesOfTheirTimeRange)
{
    const SliceCase c = GetParam();
    const QString source = writeRecording(QStringLiteral("source.wav"), 48000); // 3 s
    const QString slice = AudioRecorder::exportSegment(source, c.start, c.end);

    EXPECT_EQ(QFileInfo(slice).absolutePath(), QFileInfo(tempFolder).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(slice).fileName().contains(QRegularExpression(
        QStringLiteral("^Quorvellantis-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.wav$"))));
    QFile file(slice);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(44), WavFormat::header(16000, 1, static_cast<std::uint32_t>(c.frames * 2)));
    const auto samples = samplesOf(slice);
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(c.frames));
    for (int i = 0; i < c.frames; ++i)
        ASSERT_EQ(samples[static_cast<std::size_t>(i)], static_cast<std::int16_t>((c.firstFrame + i) % 32768)) << i;
    EXPECT_EQ(samplesOf(source).size(), 48000u) << "the source is never changed";
}

INSTANTIATE_TEST_SUITE_P(Ranges, SliceRanges,
                         ::testing::Values(SliceCase{"TheWholeRecording", 0.0, 3.0, 0, 48000},
                                           SliceCase{"AMiddlePiece", 0.5, 1.25, 8000, 12000},
                                           SliceCase{"TimesBetweenSamplesRoundToTheNearestSample", 0.00172, 0.10003, 28,
                                                     1572},
                                           SliceCase{"AnEndPastTheRecordingStopsAtItsEnd", 2.9, 10.0, 46400, 1600},
                                           SliceCase{"ANegativeStartBeginsAtZero", -1.0, 0.01, 0, 160},
                                           SliceCase{"AnEndBeforeTheStartIsEmpty", 2.0, 1.0, 32000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioSlices, EveryExportIsANewFileAndDeletingToleratesMissingFiles)
{
    const QString source = writeRecording(QStringLiteral("twice.wav"), 16000);
    const QString first = AudioRecorder::exportSegment(source, 0.0, 0.5);
    const QString second = AudioRecorder::exportSegment(source, 0.0, 0.5);
    EXPECT_NE(first, second);
    EXPECT_EQ(samplesOf(first), samplesOf(second));

    AudioRecorder::deleteSegments({});
    QFile::remove(first);
    AudioRecorder::deleteSegments({{first, 0.0, 0.5}, {second, 0.0, 0.5}});
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_F(AudioSlices, AFailedExportLeavesNoPartialFile)
{
    const QString source = writeRecording(QStringLiteral("long.wav"), 160000); // 320 kB
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 100000; // the disk is "full" after 100 kB
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::optional<AudioRecorderError> failure;
    try {
        AudioRecorder::exportSegment(source, 0.0, 10.0);
    } catch (const AudioRecorderError& error) {
        failure = error;
    }
    setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), AudioRecorderError::Kind::SliceExportFailed);
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(QLatin1Char(' ')).toStdString();

    try {
        AudioRecorder::exportSegment(testTempDir() + QStringLiteral("/gone.wav"), 0.0, 1.0);
        ADD_FAILURE() << "a missing recording cannot be cut";
    } catch (const AudioRecorderError& error) {
        EXPECT_EQ(error.kind(), AudioRecorderError::Kind::AudioFileUnreadable);
    }
    EXPECT_TRUE(tempFiles().isEmpty());
}
