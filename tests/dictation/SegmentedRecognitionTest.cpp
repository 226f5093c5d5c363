// SPDX-License-Identifier: MIT
// Recognition cut at markers: real WAV recordings cut by the recorder's
// slicing, a fake recogniser that names each slice by its label.
#include "dictation/SegmentedRecognition.h"

#include "capture/WavFormat.h"
#include "support/FakeSliceRecognizer.h"
#include "support/TestUtil.h"

#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

QString writeRecording(double seconds)
{
    const auto frames = static_cast<std::uint32_t>(seconds * 16000);
    const QString path = test::testTempDir() + QStringLiteral("/rec-")
                         + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".wav");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(WavFormat::header(16000, 1, frames * 2));
    file.write(QByteArray(static_cast<qsizetype>(frames) * 2, '\0'));
    return path;
}

ProjectFileMarker clipboardMarker(double at, const QString& text)
{
    return {QUuid::createUuid(),
            DictationInsertionMarkerKind::ClipboardText,
            QString(),
            QStringLiteral("Clipboard"),
            text,
            at};
}

ProjectFileMarker fileMarker(double at, const QString& path, std::optional<QString> text = std::nullopt)
{
    return {QUuid::createUuid(), DictationInsertionMarkerKind::ProjectFile, path, path, std::move(text), at};
}

struct Recognition {
    std::shared_ptr<test::FakeSliceRecognizer> slices = std::make_shared<test::FakeSliceRecognizer>();
    std::optional<TextOutcome> outcome;

    CancelRequest start(const QString& recording, const ProjectFileMarkers& markers)
    {
        return SegmentedRecognition::run(slices, recording, markers, RecognitionLanguage::english, std::nullopt,
                                         QStringLiteral("main recording project markers"),
                                         [this](const TextOutcome& result) { outcome = result; });
    }

    void run(const QString& recording, const ProjectFileMarkers& markers)
    {
        start(recording, markers);
        ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    }
};

struct SliceRow {
    const char* name;
    double seconds;
    ProjectFileMarkers markers;
    QString text;
    QStringList sliceNumbers;
};

class SlicesAroundMarkers : public ::testing::TestWithParam<SliceRow> {};

TEST_P(SlicesAroundMarkers, SliceTextsAndMarkerTextsAreJoinedInTimeOrder)
{
    const SliceRow& row = GetParam();
    Recognition recognition;
    recognition.run(writeRecording(row.seconds), row.markers);
    ASSERT_TRUE(recognition.outcome->text) << recognition.outcome->failure.description.toStdString();
    EXPECT_EQ(*recognition.outcome->text, row.text);
    QStringList numbers;
    for (const QString& label : recognition.slices->labels)
        numbers << label.section(QLatin1Char(' '), -1);
    EXPECT_EQ(numbers, row.sliceNumbers);
    for (const QString& file : recognition.slices->sliceFiles)
        EXPECT_FALSE(QFile::exists(file)) << "slice left behind: " << file.toStdString();
}

const std::vector<SliceRow> kSliceRows = {
    {"one marker cuts the recording in two",
     10.0,
     {clipboardMarker(3.0, QStringLiteral("<clip>"))},
     QStringLiteral("TEXT 1 <clip> TEXT 2"),
     {"1", "2"}},
    {"a marker at the very start makes no first slice",
     10.0,
     {clipboardMarker(0.02, QStringLiteral("<clip>"))},
     QStringLiteral("<clip> TEXT 2"),
     {"2"}},
    {"two markers at one time are adjacent and skip the empty slice's number",
     10.0,
     {fileMarker(3.0, QStringLiteral("b.txt"), QStringLiteral("B")),
      fileMarker(3.0, QStringLiteral("a.txt"), QStringLiteral("A"))},
     QStringLiteral("TEXT 1 B A TEXT 3"),
     {"1", "3"}},
    {"markers are taken in time order whatever order they came in",
     10.0,
     {fileMarker(6.0, QStringLiteral("late"), QStringLiteral("LATE")),
      fileMarker(2.0, QStringLiteral("early"), QStringLiteral("EARLY"))},
     QStringLiteral("TEXT 1 EARLY TEXT 2 LATE TEXT 3"),
     {"1", "2", "3"}},
    {"a marker beyond the end is clamped and no final slice follows",
     4.0,
     {clipboardMarker(9.0, QStringLiteral("<clip>"))},
     QStringLiteral("TEXT 1 <clip>"),
     {"1"}},
    {"a project file marker without insertion text gives its path",
     10.0,
     {fileMarker(5.0, QStringLiteral("src/main.cpp"))},
     QStringLiteral("TEXT 1 src/main.cpp TEXT 2"),
     {"1", "2"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, SlicesAroundMarkers, ::testing::ValuesIn(kSliceRows), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST(SegmentedRecognition, SlicesCoverTheTimeBetweenTheMarkers)
{
    Recognition recognition;
    recognition.run(writeRecording(10.0), {clipboardMarker(3.0, QStringLiteral("x"))});
    ASSERT_EQ(recognition.slices->sliceSeconds.size(), 2);
    EXPECT_NEAR(recognition.slices->sliceSeconds[0], 3.0, 0.01);
    EXPECT_NEAR(recognition.slices->sliceSeconds[1], 7.0, 0.01);
}

TEST(SegmentedRecognition, ExcludedSlicesLeaveOnlyTheMarkerTexts)
{
    Recognition recognition;
    recognition.slices->excludeEverything = true;
    recognition.run(writeRecording(10.0),
                    {clipboardMarker(3.0, QStringLiteral("one")), clipboardMarker(6.0, QStringLiteral("two"))});
    ASSERT_TRUE(recognition.outcome->text);
    EXPECT_EQ(*recognition.outcome->text, QStringLiteral("one two"));
}

TEST(SegmentedRecognition, AFailedSliceEndsTheRunAndLeavesNoSliceFile)
{
    Recognition recognition;
    recognition.slices->failOnCall = 2;
    recognition.run(writeRecording(10.0), {clipboardMarker(3.0, QStringLiteral("x"))});
    EXPECT_FALSE(recognition.outcome->text);
    EXPECT_EQ(recognition.outcome->failure.description, QStringLiteral("offline"));
    ASSERT_EQ(recognition.slices->sliceFiles.size(), 2);
    for (const QString& file : recognition.slices->sliceFiles)
        EXPECT_FALSE(QFile::exists(file));
}

TEST(SegmentedRecognition, AnUnreadableRecordingFailsBeforeAnySlice)
{
    Recognition recognition;
    recognition.run(test::testTempDir() + QStringLiteral("/missing.wav"), {clipboardMarker(1.0, QStringLiteral("x"))});
    EXPECT_FALSE(recognition.outcome->text);
    EXPECT_FALSE(recognition.outcome->failure.description.isEmpty());
    EXPECT_TRUE(recognition.slices->labels.isEmpty());
}

TEST(SegmentedRecognition, AFileThatIsNoRecordingFailsInTheInterfaceLanguage)
{
    const QString path = test::testTempDir() + QStringLiteral("/words.wav");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not audio at all, just some words");
    file.close();
    Recognition recognition;
    recognition.run(path, {clipboardMarker(1.0, QStringLiteral("x"))});
    ASSERT_FALSE(recognition.outcome->text);
    const ServiceFailure& failure = recognition.outcome->failure;
    EXPECT_EQ(failure.text(InterfaceLanguage::russian),
              QStringLiteral(
                  "Не удалось прочитать запись (файл не является записью, которую может прочитать приложение)."));
    EXPECT_EQ(failure.text(InterfaceLanguage::ukrainian),
              QStringLiteral("Не вдалося прочитати запис (файл не є записом, який може прочитати застосунок)."));
    EXPECT_TRUE(failure.description.startsWith(QStringLiteral("The recording could not be read")))
        << "the log keeps the English text";
}

struct CancelRow {
    const char* name;
    TextOutcome lateAnswer; // what the stopped slice recognition answers
};

class CancelledRun : public ::testing::TestWithParam<CancelRow> {};

TEST_P(CancelledRun, StopsTheAwaitedSliceRecognisesNoFurtherSliceAndEndsCancelled)
{
    Recognition recognition;
    recognition.slices->holdAnswers = true;
    const CancelRequest cancel = recognition.start(writeRecording(10.0), {clipboardMarker(3.0, QStringLiteral("a")),
                                                                          clipboardMarker(6.0, QStringLiteral("b"))});
    ASSERT_EQ(recognition.slices->held.size(), 1);
    ASSERT_TRUE(cancel);
    cancel();
    EXPECT_EQ(recognition.slices->cancels, 1);
    EXPECT_FALSE(recognition.outcome.has_value()); // the run waits for the slice to let go

    recognition.slices->held.takeFirst()(GetParam().lateAnswer);
    ASSERT_TRUE(recognition.outcome.has_value());
    EXPECT_FALSE(recognition.outcome->text);
    EXPECT_TRUE(recognition.outcome->failure.cancelled);
    EXPECT_EQ(recognition.slices->labels.size(), 1);
    EXPECT_TRUE(recognition.slices->held.isEmpty());
    for (const QString& file : recognition.slices->sliceFiles)
        EXPECT_FALSE(QFile::exists(file)) << "slice left behind: " << file.toStdString();

    cancel(); // after the end: nothing left to stop
    EXPECT_EQ(recognition.slices->cancels, 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, CancelledRun,
                         ::testing::Values(CancelRow{"the_slice_reports_the_cancellation",
                                                     TextOutcome::failed(ServiceFailure::cancellation())},
                                           CancelRow{"the_slice_had_already_recognised_its_text",
                                                     TextOutcome::success(QStringLiteral("finished anyway"))}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
