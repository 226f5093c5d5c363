// SPDX-License-Identifier: MIT
// The term dictionaries and the history sections of the speech-recognition
// page over the real preferences and a real history store with recordings
// on disk. Time for the history limit's wait is moved by hand.
#include "capture/AudioRecorder.h"
#include "core/AnalyticsService.h"
#include "core/AppSettings.h"
#include "core/LocalizedText.h"
#include "core/Localizer.h"
#include "history/TranscriptionHistoryStore.h"
#include "processing/DictionaryAliasNormalizer.h"
#include "settings/ui/DictionariesSection.h"
#include "settings/ui/HistorySection.h"
#include "support/ManualClock.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/TestUtil.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::test;

namespace {

using namespace std::chrono_literals;

class SectionsTest : public ::testing::Test {
protected:
    SectionsTest()
    {
        static int generation = 0;
        const QString folder = testTempDir() + QStringLiteral("/sections-config-") + QString::number(++generation);
        QDir().mkpath(folder);
        qputenv("XDG_CONFIG_HOME", folder.toLocal8Bit());
        history = std::make_unique<TranscriptionHistoryStore>(QStringLiteral("sectionsTestHistory"));
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        environment.trimHistory = [this](int limit) { history->trim(limit); };
        settings = std::make_unique<AppSettings>(std::move(environment));
        analytics = std::make_unique<AnalyticsService>(*settings, analyticsClient);
    }

    ~SectionsTest() override
    {
        dictionaries.reset();
        historySection.reset();
    }

    void makeDictionaries()
    {
        dictionaries = std::make_unique<DictionariesSection>(*settings, analytics.get(), settings->interfaceLanguage());
    }

    void makeHistory()
    {
        historySection = std::make_unique<HistorySection>(
            *settings, *history,
            [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
                clock.runAfter(delay, context, std::move(work));
            },
            settings->interfaceLanguage());
    }

    // `count` dictations, newest first, each with its recording on disk.
    QStringList addDictations(int count)
    {
        settings->setTranscriptionHistoryLimit(50);
        QCoreApplication::processEvents();
        QStringList files;
        for (int i = 0; i < count; ++i) {
            const QString path = AudioRecorder::recordingsDirectory() + QStringLiteral("/sections-%1.wav").arg(i);
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("RIFF");
            file.close();
            history->add(QStringLiteral("dictation %1").arg(i), QStringLiteral("Dictation %1.").arg(i),
                         RecognitionLanguage::english, QUrl::fromLocalFile(path), {}, 50);
            files.prepend(path); // newest first, as the history lists them
        }
        return files;
    }

    // Steps the limit as a click on the arrows does.
    void step(int steps)
    {
        QSpinBox* box = historySection->limit();
        for (int i = 0; i < std::abs(steps); ++i)
            box->stepBy(steps > 0 ? 1 : -1);
        QCoreApplication::processEvents();
    }

    ManualClock clock;
    RecordingAnalyticsClient analyticsClient;
    std::unique_ptr<TranscriptionHistoryStore> history;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AnalyticsService> analytics;
    std::unique_ptr<DictionariesSection> dictionaries;
    std::unique_ptr<HistorySection> historySection;
};

QString countText(qsizetype count, InterfaceLanguage language)
{
    return dictionaryAliasCountText(count, language);
}

} // namespace

// ---- dictionaries ------------------------------------------------------------

TEST_F(SectionsTest, EachSwitchStoresItsCategoryAndOnlySwitchingOnIsReported)
{
    settings->setRecognitionLanguage(RecognitionLanguage::russian);
    settings->setEnabledDictionaries(QString());
    makeDictionaries();
    ASSERT_EQ(dictionaries->switches().size(), 7);
    const QStringList ids = {"development", "ai-llm", "product", "design", "marketing", "security", "infrastructure"};
    for (int i = 0; i < 7; ++i) {
        QCheckBox* box = dictionaries->switches()[i];
        EXPECT_EQ(box->objectName(), QStringLiteral("qrv-dictionary-") + ids[i]);
        EXPECT_FALSE(box->isChecked());
        box->click();
        EXPECT_TRUE(settings->enabledDictionaryIDs().contains(ids[i]));
        ASSERT_EQ(analyticsClient.events.size(), i + 1);
        EXPECT_EQ(analyticsClient.events.last().name, QStringLiteral("settings_dictionary_enabled"));
        EXPECT_EQ(analyticsClient.events.last().parameters.value("dictionary"), ids[i]);
        EXPECT_EQ(analyticsClient.events.last().parameters.value("language"), QStringLiteral("ru"));
    }
    EXPECT_EQ(settings->enabledDictionaryIDs(), ids) << "added at the end, in the order switched on";

    dictionaries->switches()[1]->click();
    EXPECT_FALSE(settings->enabledDictionaryIDs().contains(QStringLiteral("ai-llm")));
    EXPECT_EQ(analyticsClient.events.size(), 7) << "switching off is not reported";
}

TEST_F(SectionsTest, AutomaticRecognitionCountsThePacksOfTheInterfaceLanguage)
{
    settings->setInterfaceLanguage(InterfaceLanguage::ukrainian);
    settings->setRecognitionLanguage(RecognitionLanguage::automatic);
    settings->setEnabledDictionaries(QString());
    makeDictionaries();
    const InterfaceLanguage uk = InterfaceLanguage::ukrainian;
    EXPECT_EQ(dictionaries->languageLine()->text(), QStringLiteral("Мова: українська"));
    EXPECT_EQ(dictionaries->counts()[0]->text(),
              countText(DictionaryAliasNormalizer::aliasCount(QStringLiteral("development"),
                                                              RecognitionLanguage::ukrainian),
                        uk));
    dictionaries->switches()[0]->click();
    ASSERT_EQ(analyticsClient.events.size(), 1);
    EXPECT_EQ(analyticsClient.events[0].parameters.value("language"), QStringLiteral("uk"));

    // Another recognition language: the counts and the line follow at once.
    settings->setRecognitionLanguage(RecognitionLanguage::english);
    EXPECT_EQ(dictionaries->languageLine()->text(), QStringLiteral("Мова: англійська"));
    EXPECT_EQ(dictionaries->counts()[6]->text(),
              countText(DictionaryAliasNormalizer::aliasCount(QStringLiteral("infrastructure"),
                                                              RecognitionLanguage::english),
                        uk));
    EXPECT_GT(DictionaryAliasNormalizer::aliasCount(QStringLiteral("development"), RecognitionLanguage::english), 0);
}

TEST_F(SectionsTest, AStoredOlderCategoryNameShowsAsItsCategoryToday)
{
    settings->setEnabledDictionaries(QStringLiteral("developer"));
    makeDictionaries();
    EXPECT_TRUE(dictionaries->switches()[0]->isChecked());
    for (int i = 1; i < 7; ++i)
        EXPECT_FALSE(dictionaries->switches()[i]->isChecked());
}

// ---- history limit -------------------------------------------------------------

TEST_F(SectionsTest, OneStepDownDeletesNothingUntilTheValueHasSettled)
{
    const QStringList files = addDictations(10);
    settings->setTranscriptionHistoryLimit(10);
    QCoreApplication::processEvents();
    makeHistory();
    step(-1);
    EXPECT_EQ(history->items().size(), 10) << "a click alone deletes nothing";
    EXPECT_EQ(settings->transcriptionHistoryLimit(), 10);
    EXPECT_FALSE(historySection->pendingNote()->isHidden());

    clock.advance(HistorySection::kSettleDelay - 100ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(history->items().size(), 10);

    clock.advance(100ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(settings->transcriptionHistoryLimit(), 9);
    ASSERT_EQ(history->items().size(), 9);
    EXPECT_EQ(history->items().first().text, QStringLiteral("Dictation 9.")) << "the newest stay";
    EXPECT_FALSE(QFile::exists(files.last())) << "the oldest recording went with its item";
    EXPECT_TRUE(QFile::exists(files.first()));
    EXPECT_TRUE(historySection->pendingNote()->isHidden());
}

TEST_F(SectionsTest, ARunOfClicksDeletesOnceWhereItStops)
{
    addDictations(10);
    settings->setTranscriptionHistoryLimit(10);
    QCoreApplication::processEvents();
    makeHistory();
    QSignalSpy limits(settings.get(), &AppSettings::transcriptionHistoryLimitChanged);
    for (int i = 0; i < 5; ++i) {
        step(-1);
        clock.advance(HistorySection::kSettleDelay / 2); // each click within the wait of the one before
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(history->items().size(), 10);
    EXPECT_EQ(limits.count(), 0);
    clock.advance(HistorySection::kSettleDelay);
    QCoreApplication::processEvents();
    EXPECT_EQ(history->items().size(), 5);
    EXPECT_EQ(limits.count(), 1) << "one new limit, not one per click";
}

TEST_F(SectionsTest, SteppingBackUpOrKeepingThemDeletesNothing)
{
    addDictations(6);
    settings->setTranscriptionHistoryLimit(6);
    QCoreApplication::processEvents();
    makeHistory();
    step(-3);
    step(+3);
    EXPECT_TRUE(historySection->pendingNote()->isHidden());
    clock.advance(HistorySection::kSettleDelay * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(history->items().size(), 6);
    EXPECT_EQ(settings->transcriptionHistoryLimit(), 6);

    step(-2);
    historySection->keep()->click();
    EXPECT_EQ(historySection->limit()->value(), 6) << "the stored limit is shown again";
    clock.advance(HistorySection::kSettleDelay * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(history->items().size(), 6);

    // Closing the window before the wait ends deletes nothing either.
    step(-2);
    historySection.reset();
    clock.advance(HistorySection::kSettleDelay * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(history->items().size(), 6);
    EXPECT_EQ(settings->transcriptionHistoryLimit(), 6);
}

TEST_F(SectionsTest, DeleteNowAppliesTheSmallerLimitAtOnce)
{
    addDictations(4);
    settings->setTranscriptionHistoryLimit(4);
    QCoreApplication::processEvents();
    makeHistory();
    step(-2);
    historySection->deleteNow()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(settings->transcriptionHistoryLimit(), 2);
    EXPECT_EQ(history->items().size(), 2);
    EXPECT_TRUE(historySection->pendingNote()->isHidden());
}

TEST_F(SectionsTest, ALimitThatDeletesNothingIsStoredAtOnce)
{
    addDictations(2);
    settings->setTranscriptionHistoryLimit(10);
    QCoreApplication::processEvents();
    makeHistory();
    step(-5);
    EXPECT_EQ(settings->transcriptionHistoryLimit(), 5) << "only two dictations: nothing to lose";
    step(+7);
    EXPECT_EQ(settings->transcriptionHistoryLimit(), 12);
    EXPECT_TRUE(historySection->pendingNote()->isHidden());
    EXPECT_EQ(history->items().size(), 2);
}

TEST_F(SectionsTest, TheLimitStaysWithinOneToFifty)
{
    settings->setTranscriptionHistoryLimit(50);
    QCoreApplication::processEvents();
    makeHistory();
    step(+1);
    EXPECT_EQ(historySection->limit()->value(), 50);
    EXPECT_EQ(settings->transcriptionHistoryLimit(), 50);
    settings->setTranscriptionHistoryLimit(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(historySection->limit()->value(), 1) << "a change made elsewhere is shown";
    step(-1);
    EXPECT_EQ(historySection->limit()->value(), 1);
    EXPECT_EQ(settings->transcriptionHistoryLimit(), 1);
}

TEST_F(SectionsTest, ATypedLimitCountsWhenTypingEnds)
{
    addDictations(3);
    settings->setTranscriptionHistoryLimit(3);
    QCoreApplication::processEvents();
    makeHistory();
    QSignalSpy limits(settings.get(), &AppSettings::transcriptionHistoryLimitChanged);
    QSpinBox* box = historySection->limit();
    box->show();
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("25"));
    EXPECT_EQ(limits.count(), 0) << "\"2\" on the way to 25 is never a limit";
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(settings->transcriptionHistoryLimit(), 25);
    EXPECT_EQ(limits.count(), 1);
    EXPECT_EQ(history->items().size(), 3);
}

TEST_F(SectionsTest, TheExclusionNotificationSwitchIsStored)
{
    makeHistory();
    QCheckBox* box = historySection->exclusionNotifications();
    ASSERT_TRUE(box->isChecked());
    box->click();
    EXPECT_FALSE(settings->showExclusionNotifications());
    box->click();
    EXPECT_TRUE(settings->showExclusionNotifications());
}
