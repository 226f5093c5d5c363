// SPDX-License-Identifier: MIT
#include "dictation/PostProcessingChain.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "dictation/DictationAnalytics.h"
#include "support/FakeDictationServices.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"

#include "core/DiagnosticLog.h"
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

ProjectFileMarker clipboardMarker(const QString& text, double offset)
{
    return ProjectFileMarker{QUuid::createUuid(),
                             DictationInsertionMarkerKind::ClipboardText,
                             QString(),
                             QStringLiteral("Clipboard"),
                             text,
                             offset};
}

class Chain : public ::testing::Test {
protected:
    Chain()
    {
        QFile::remove(AppPaths::settingsFilePath());
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        analytics = std::make_unique<DictationAnalytics>(*settings, counters, clock,
                                                         [this](const QString& name,
                                                                const QMap<QString, QString>& parameters) {
                                                             events.append({name, parameters});
                                                         });
        PostProcessingChain::Hooks hooks;
        hooks.localize = [](const QString& key) { return key; };
        hooks.setAIFixing = [](bool) {};
        chain = std::make_unique<PostProcessingChain>(*settings, services, *analytics, hooks);
    }

    std::unique_ptr<AppSettings> settings;
    test::FakeDictationServices services;
    DictationCounters counters;
    test::ManualClock clock;
    QList<QPair<QString, QMap<QString, QString>>> events;
    std::unique_ptr<DictationAnalytics> analytics;
    std::unique_ptr<PostProcessingChain> chain;
};

} // namespace

TEST_F(Chain, EqualClipboardTextsTakeSuccessiveOccurrencesAndTrimmedTextsAreFoundToo)
{
    const ProjectFileMarkers markers{clipboardMarker(QStringLiteral("abc"), 1),
                                     clipboardMarker(QStringLiteral("abc"), 2),
                                     clipboardMarker(QStringLiteral("\n\nxyz\n\n"), 3),
                                     clipboardMarker(QStringLiteral("missing"), 4)};
    const auto protectedText = chain->protectClipboardMarkers(QStringLiteral("abc then abc and xyz"), markers,
                                                              QStringLiteral("main recording"));
    EXPECT_EQ(protectedText.text, QStringLiteral("<<<QUORVELLANTS_CLIPBOARD_1>>> then <<<QUORVELLANTS_CLIPBOARD_2>>> "
                                                 "and <<<QUORVELLANTS_CLIPBOARD_3>>>"));
    ASSERT_EQ(protectedText.placeholders.size(), 3);
    // Restoring puts back the text as stored, white space included.
    const QString restored = chain->restoreProtectedClipboardMarkers(protectedText.text, protectedText.placeholders,
                                                                     QStringLiteral("fallback"), QStringLiteral("l"));
    EXPECT_EQ(restored, QStringLiteral("abc then abc and \n\nxyz\n\n"));
}

TEST_F(Chain, AnAnswerThatLostAPlaceholderFallsBackToTheTextBeforeTheAISteps)
{
    const ProjectFileMarkers markers{clipboardMarker(QStringLiteral("snippet"), 1)};
    const auto protectedText = chain->protectClipboardMarkers(QStringLiteral("use snippet here"), markers, QString());
    EXPECT_EQ(chain->restoreProtectedClipboardMarkers(QStringLiteral("Use it here."), protectedText.placeholders,
                                                      QStringLiteral("use snippet here"), QString()),
              QStringLiteral("use snippet here"));
    // A placeholder a model made up on its own is put back as well.
    EXPECT_EQ(chain->restoreClipboardPlaceholders(QStringLiteral("x <<<QUORVELLANTS_CLIPBOARD_1>>> y"), markers,
                                                  QString()),
              QStringLiteral("x snippet y"));
}

TEST_F(Chain, EnglishIsItsOwnTranslationAndCountsAsSuccess)
{
    std::optional<PostProcessingChain::Translation> result;
    chain->translate(QStringLiteral("hello"), RecognitionLanguage::english, QString(), QStringLiteral("main_recording"),
                     [&](const PostProcessingChain::Translation& translation) { result = translation; });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("hello"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().second.value("status"), "success");
    EXPECT_EQ(events.first().second.value("language"), "en");
}

TEST_F(Chain, PlainModeLeavesTechnicalTokensAlone)
{
    settings->setMarkdownFormattingMode(MarkdownFormattingMode::plain);
    EXPECT_EQ(chain->applyMarkdownFormatting(QStringLiteral("open README.md")), QStringLiteral("open README.md"));
    settings->setMarkdownFormattingMode(MarkdownFormattingMode::markdown);
    EXPECT_EQ(chain->applyMarkdownFormatting(QStringLiteral("open README.md")), QStringLiteral("open `README.md`"));
}

struct BucketRow {
    const char* name;
    std::optional<int> millisecondsAgo;
    const char* bucket;
};

class DurationBuckets : public Chain, public ::testing::WithParamInterface<BucketRow> {};

TEST_P(DurationBuckets, TheRecordingTimeFallsIntoItsBucket)
{
    if (GetParam().millisecondsAgo) {
        counters.startedAt = clock.now();
        clock.advance(std::chrono::milliseconds(*GetParam().millisecondsAgo));
    }
    EXPECT_EQ(analytics->durationBucket(), QString::fromLatin1(GetParam().bucket));
}

INSTANTIATE_TEST_SUITE_P(Rows, DurationBuckets,
                         ::testing::Values(BucketRow{"not_started", std::nullopt, "unknown"},
                                           BucketRow{"just_under_five", 4900, "0-5"}, BucketRow{"five", 5000, "5-15"},
                                           BucketRow{"half_minute", 30000, "30-60"},
                                           BucketRow{"a_minute", 60000, "60+"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DictationAnalyticsBuckets, LengthsAndInsertionCounts)
{
    EXPECT_EQ(DictationAnalytics::lengthBucket(0), "0");
    EXPECT_EQ(DictationAnalytics::lengthBucket(100), "1-100");
    EXPECT_EQ(DictationAnalytics::lengthBucket(101), "101-500");
    EXPECT_EQ(DictationAnalytics::lengthBucket(2000), "501-2000");
    EXPECT_EQ(DictationAnalytics::lengthBucket(2001), "2000+");
    EXPECT_EQ(DictationAnalytics::insertionCountBucket(1), "1");
    EXPECT_EQ(DictationAnalytics::insertionCountBucket(3), "2-3");
    EXPECT_EQ(DictationAnalytics::insertionCountBucket(4), "4+");
}

TEST_F(Chain, RichTextIsReportedUnderItsAnalyticsName)
{
    settings->setMarkdownFormattingMode(MarkdownFormattingMode::markdownRich);
    counters.projectFileModeWasActive = true;
    const auto parameters = analytics->commonParameters(RecognitionLanguage::automatic);
    EXPECT_EQ(parameters.value("markdown_mode"), "rich_text");
    EXPECT_EQ(parameters.value("project_file_mode"), "true");
    EXPECT_EQ(parameters.value("language"), "auto");
    EXPECT_EQ(parameters.size(), 7);
}

TEST(DictationAnalyticsFiles, DeletingAGoneFileWritesNothingAndAFailedDeletionIsRecorded)
{
    const QString folder = test::testTempDir() + QStringLiteral("/locked");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/a.wav");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    DictationAnalytics::deleteRecordingFile(folder + QStringLiteral("/gone.wav"), QStringLiteral("r.gone"));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    DictationAnalytics::deleteRecordingFile(path, QStringLiteral("recording.no_speech.delete_audio"));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QStringList lines = DiagnosticLog::readLastLines(10);
    if (QFile::exists(path)) { // root may delete anyway
        ASSERT_EQ(lines.size(), 1);
        const auto entry = DiagnosticLog::Entry::fromJsonLine(lines.first().toUtf8());
        EXPECT_EQ(entry->category, "recording");
        EXPECT_EQ(entry->action, "recording.no_speech.delete_audio");
    } else {
        EXPECT_TRUE(lines.isEmpty());
    }
}
