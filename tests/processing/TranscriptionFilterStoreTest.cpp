// SPDX-License-Identifier: MIT
#include "processing/TranscriptionFilterStore.h"

#include "core/DiagnosticLog.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qrv {
namespace {

using Mode = TranscriptionExclusionMatchMode;
using Action = TranscriptionExclusionAction;

class RulesFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = test::testTempDir() + QLatin1Char('/') + QString::fromUtf8(info->name());
        QDir().mkpath(m_folder);
        m_path = m_folder + QStringLiteral("/transcription_filters.json");
    }

    void writeFile(const QByteArray& content) const
    {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray fileContent() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QJsonArray savedRules() const
    {
        return QJsonDocument::fromJson(fileContent()).object().value(QStringLiteral("rules")).toArray();
    }

    QStringList damagedCopies() const
    {
        return QDir(m_folder).entryList({QStringLiteral("transcription_filters.damaged-*.json")}, QDir::Files);
    }

    // The diagnostics records about this test's rules file.
    QList<DiagnosticLog::Entry> diagnostics(const QString& action) const
    {
        QList<DiagnosticLog::Entry> found;
        for (const QString& line : DiagnosticLog::readLastLines(1000)) {
            const auto entry = DiagnosticLog::Entry::fromJsonLine(line.toUtf8());
            if (entry && entry->action == action && entry->path
                && entry->path->endsWith(QFileInfo(m_folder).fileName()
                                         + QStringLiteral("/transcription_filters.json")))
                found.append(*entry);
        }
        return found;
    }

    QString m_folder;
    QString m_path;
};

TEST_F(RulesFile, theDefaultsAreTheFortyThreeRulesInOrder)
{
    const QList<TranscriptionExclusionRule> rules = TranscriptionFilterStore::defaultRules();
    ASSERT_EQ(rules.size(), 43);
    EXPECT_EQ(rules[0],
              (TranscriptionExclusionRule{QStringLiteral("редактор субтитров"), Mode::headOnly, Action::cancelResult}));
    EXPECT_EQ(rules[2],
              (TranscriptionExclusionRule{QStringLiteral("субтитры"), Mode::fullMatchOnly, Action::cancelResult}));
    EXPECT_EQ(rules[10], (TranscriptionExclusionRule{QStringLiteral("Спасибо за внимание"), Mode::tailOnly,
                                                     Action::removePhrase}));
    EXPECT_EQ(rules[6].matchMode, Mode::fullMatchOnly);
    EXPECT_EQ(rules[7], (TranscriptionExclusionRule{QStringLiteral("Пишите в комментариях"), Mode::headOnly,
                                                    Action::cancelResult}));
    EXPECT_EQ(rules[15].matchMode, Mode::fullMatchOnly);
    EXPECT_EQ(rules[32].action, Action::cancelResult);
    EXPECT_EQ(rules[29].phrase, QStringLiteral("[Music]"));
    EXPECT_EQ(rules[39],
              (TranscriptionExclusionRule{QStringLiteral("To be continued..."), Mode::tailOnly, Action::removePhrase}));
    EXPECT_EQ(rules[40].phrase, QStringLiteral("To be continued\u2026"));
    EXPECT_EQ(rules[42],
              (TranscriptionExclusionRule{QStringLiteral("Продовження буде"), Mode::tailOnly, Action::removePhrase}));
}

TEST_F(RulesFile, theFirstLoadWritesTheDefaultsAndAStoreStartsWithThem)
{
    EXPECT_EQ(TranscriptionFilterStore::loadRules(m_path), TranscriptionFilterStore::defaultRules());
    const QJsonArray saved = savedRules();
    ASSERT_EQ(saved.size(), 43);
    EXPECT_EQ(saved.at(0).toObject().value(QStringLiteral("phrase")).toString(), QStringLiteral("редактор субтитров"));
    TranscriptionFilterStore store(m_path);
    EXPECT_EQ(store.rules(), TranscriptionFilterStore::defaultRules());
}

TEST_F(RulesFile, savedRulesListTheirKeysInOrder)
{
    TranscriptionFilterStore store(m_path);
    ASSERT_TRUE(store.save());
    const QString text = QString::fromUtf8(fileContent());
    const qsizetype action = text.indexOf(QStringLiteral("\"action\""));
    const qsizetype mode = text.indexOf(QStringLiteral("\"matchMode\""));
    const qsizetype phrase = text.indexOf(QStringLiteral("\"phrase\""));
    EXPECT_LT(action, mode);
    EXPECT_LT(mode, phrase);
    EXPECT_TRUE(text.contains(QLatin1Char('\n'))) << "pretty-printed";
    EXPECT_EQ(QJsonDocument::fromJson(fileContent()).object().keys(), QStringList{QStringLiteral("rules")});
}

TEST_F(RulesFile, anEmptyListIsKeptAndTheDefaultsAreNotWrittenBack)
{
    writeFile(R"({"rules": []})");
    EXPECT_TRUE(TranscriptionFilterStore::loadRules(m_path).isEmpty());
    EXPECT_EQ(fileContent(), QByteArray(R"({"rules": []})"));
}

TEST_F(RulesFile, unreadableContentGivesTheDefaultsAndLeavesTheFileAlone)
{
    const QByteArray contents[] = {
        QByteArray(),
        QByteArray(R"({"rules": [{"action": "cancelResult", "matchMode": "anyw)"),
        QByteArray(R"([1, 2, 3])"),
        QByteArray(R"({"rules": [{"action": "cancelResult", "matchMode": "sometimes", "phrase": "x"}]})"),
        QByteArray(R"({"other": true})"),
    };
    for (const QByteArray& content : contents) {
        writeFile(content);
        EXPECT_EQ(TranscriptionFilterStore::loadRules(m_path), TranscriptionFilterStore::defaultRules())
            << content.constData();
        EXPECT_EQ(fileContent(), content);
    }
}

TEST_F(RulesFile, oneBadRuleCostsOnlyThatRule)
{
    const QByteArray content = R"({"rules": [
        {"action": "cancelResult", "matchMode": "anywhere", "phrase": "first"},
        {"action": "cancelResult", "matchMode": "sometimes", "phrase": "bad mode"},
        {"action": "removePhrase", "matchMode": "tailOnly"},
        {"action": "removePhrase", "matchMode": "tailOnly", "phrase": "last"}
    ]})";
    writeFile(content);
    const QList<TranscriptionExclusionRule> expected{
        {QStringLiteral("first"), Mode::anywhere, Action::cancelResult},
        {QStringLiteral("last"), Mode::tailOnly, Action::removePhrase},
    };
    EXPECT_EQ(TranscriptionFilterStore::loadRules(m_path), expected);
    EXPECT_EQ(fileContent(), content) << "loading never rewrites the file";

    TranscriptionFilterStore::loadRules(m_path);
    const QList<DiagnosticLog::Entry> records = diagnostics(QStringLiteral("processing.transcription_filters.load"));
    ASSERT_EQ(records.size(), 2) << "each bad rule once, however often the file is read";
    EXPECT_EQ(records.at(0).category, QStringLiteral("processing"));
    EXPECT_TRUE(records.at(0).errorDescription.contains(QStringLiteral("sometimes")));
    EXPECT_TRUE(records.at(1).errorDescription.startsWith(QStringLiteral("rule 2")));
    EXPECT_EQ(records.at(0).context->value(QStringLiteral("rulesKept")), QStringLiteral("2"));
}

TEST_F(RulesFile, aDamagedFileIsCopiedAsideBeforeTheFirstSave)
{
    const QByteArray content = R"({"rules": [{"action": "cancelResult", "matchMode": "sometimes", "phrase": "mine"}]})";
    writeFile(content);
    TranscriptionFilterStore store(m_path);
    store.addRule(QStringLiteral("new"), Mode::anywhere, Action::removePhrase);
    const QStringList copies = damagedCopies();
    ASSERT_EQ(copies.size(), 1);
    QFile copy(m_folder + QLatin1Char('/') + copies.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), content);
    EXPECT_EQ(savedRules().size(), 44);

    store.addRule(QStringLiteral("another"), Mode::anywhere, Action::removePhrase);
    EXPECT_EQ(damagedCopies().size(), 1) << "a sound file is not copied again";
}

TEST_F(RulesFile, aLegacyFileLoadsAsDiscardingRulesAndIsRewrittenInTheNewForm)
{
    writeFile(R"({"blockedFragments": ["Спасибо за внимание", "Ставьте лайк"]})");
    const QList<TranscriptionExclusionRule> expected{
        {QStringLiteral("Спасибо за внимание"), Mode::tailOnly, Action::cancelResult},
        {QStringLiteral("Ставьте лайк"), Mode::fullMatchOnly, Action::cancelResult},
    };
    TranscriptionFilterStore store(m_path);
    EXPECT_EQ(store.rules(), expected);
    ASSERT_TRUE(store.save());
    const QJsonObject root = QJsonDocument::fromJson(fileContent()).object();
    EXPECT_EQ(root.keys(), QStringList{QStringLiteral("rules")});
    EXPECT_EQ(TranscriptionFilterStore::loadRules(m_path), expected);
    EXPECT_TRUE(damagedCopies().isEmpty());
}

TEST_F(RulesFile, addingIgnoresBlankAndDuplicatePhrases)
{
    writeFile(R"({"rules": [{"action": "cancelResult", "matchMode": "fullMatchOnly", "phrase": "music"}]})");
    TranscriptionFilterStore store(m_path);
    const QByteArray before = fileContent();
    store.addRule(QStringLiteral("  Music \n"), Mode::anywhere, Action::removePhrase);
    store.addRule(QStringLiteral("   "), Mode::anywhere, Action::removePhrase);
    EXPECT_EQ(store.rules().size(), 1);
    EXPECT_EQ(fileContent(), before) << "nothing is written";
}

TEST_F(RulesFile, addingAppendsTheTrimmedPhraseAndSaves)
{
    writeFile(R"({"rules": [{"action": "cancelResult", "matchMode": "fullMatchOnly", "phrase": "[Music]"}]})");
    TranscriptionFilterStore store(m_path);
    QSignalSpy changed(&store, &TranscriptionFilterStore::rulesChanged);
    store.addRule(QStringLiteral(" Music "), Mode::edgeOnly, Action::removePhrase);
    ASSERT_EQ(store.rules().size(), 2);
    EXPECT_EQ(store.rules().last(),
              (TranscriptionExclusionRule{QStringLiteral("Music"), Mode::edgeOnly, Action::removePhrase}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(TranscriptionFilterStore::loadRules(m_path), store.rules());
}

TEST_F(RulesFile, editsKeepTheWorkingCopyAsTypedAndSaveItCleaned)
{
    TranscriptionFilterStore store(m_path);
    store.updatePhrase(0, QString());
    store.updatePhrase(14, QStringLiteral(" Ставьте лайк "));
    store.updateMatchMode(1, Mode::anywhere);
    store.updateAction(1, Action::removePhrase);
    EXPECT_EQ(store.rules().size(), 43);
    EXPECT_TRUE(store.rules().at(0).phrase.isEmpty());
    EXPECT_EQ(store.rules().at(14).phrase, QStringLiteral(" Ставьте лайк "));

    const QList<TranscriptionExclusionRule> saved = TranscriptionFilterStore::loadRules(m_path);
    ASSERT_EQ(saved.size(), 42) << "the blank rule is left out of the file";
    EXPECT_EQ(saved.at(0),
              (TranscriptionExclusionRule{QStringLiteral("корректор"), Mode::anywhere, Action::removePhrase}));
    EXPECT_EQ(saved.at(13).phrase, QStringLiteral("Ставьте лайк"));
    store.reload();
    EXPECT_EQ(store.rules(), saved);
}

TEST_F(RulesFile, editsOutsideTheListDoNothing)
{
    TranscriptionFilterStore store(m_path);
    ASSERT_TRUE(QFile::remove(m_path));
    QSignalSpy changed(&store, &TranscriptionFilterStore::rulesChanged);
    const qsizetype count = store.rules().size();
    store.removeRule(count);
    store.removeRule(-1);
    store.updatePhrase(count, QStringLiteral("x"));
    store.updateMatchMode(-1, Mode::anywhere);
    store.updateAction(count + 5, Action::removePhrase);
    EXPECT_EQ(store.rules().size(), count);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(m_path)) << "nothing is written";
    store.removeRule(0);
    EXPECT_EQ(TranscriptionFilterStore::loadRules(m_path).size(), count - 1);
}

TEST_F(RulesFile, aFailedSaveIsReportedAndTheWorkingCopyKeepsTheEdit)
{
    // A plain file where the folder should be: the folder cannot be made.
    const QString blocker = m_folder + QStringLiteral("/blocked");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TranscriptionFilterStore store(blocker + QStringLiteral("/transcription_filters.json"));
    QSignalSpy failed(&store, &TranscriptionFilterStore::saveFailed);
    store.addRule(QStringLiteral("new phrase"), Mode::anywhere, Action::removePhrase);
    EXPECT_EQ(store.rules().last().phrase, QStringLiteral("new phrase"));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(store.save());
    bool recorded = false;
    for (const QString& line : DiagnosticLog::readLastLines(1000)) {
        const auto entry = DiagnosticLog::Entry::fromJsonLine(line.toUtf8());
        recorded = recorded
                   || (entry && entry->action == QStringLiteral("processing.transcription_filters.save") && entry->path
                       && entry->path->contains(QStringLiteral("/blocked/")));
    }
    EXPECT_TRUE(recorded) << "the failed write is in the diagnostics log";
}

TEST_F(RulesFile, processingReadsTheFileAfreshOnEveryCall)
{
    TranscriptionFilterStore store(m_path);
    EXPECT_FALSE(TranscriptionFilterStore::process(QStringLiteral("hello there"), m_path).isExcluded);
    store.addRule(QStringLiteral("hello"), Mode::headOnly, Action::cancelResult);
    EXPECT_TRUE(TranscriptionFilterStore::process(QStringLiteral("hello there"), m_path).isExcluded);
}

} // namespace
} // namespace qrv
