// SPDX-License-Identifier: MIT
// The helper runtime against real processes: small scripted helpers for
// every way a helper can end, and the real qrv-translate of the build.
#include "processing/TranslationHelperRuntime.h"
#include "processing/LocalTranslationService.h"
#include "processing/PromptTranslationError.h"
#include "processing/SystemError.h"
#include "processing/TranslationModelStore.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <variant>

namespace {

using namespace qrv;
using namespace std::chrono_literals;

using HelperOutcome = std::variant<QString, PromptTranslationError, SystemError>;

HelperOutcome awaitHelper(QFuture<QString> future)
{
    EXPECT_TRUE(qrv::test::waitUntil([&] { return future.isFinished(); }));
    try {
        return future.result();
    } catch (const PromptTranslationError& error) {
        return error;
    } catch (const SystemError& error) {
        return error;
    }
}

QString describeQ(const HelperOutcome& outcome)
{
    if (const auto* text = std::get_if<QString>(&outcome))
        return QStringLiteral("text: ") + *text;
    if (const auto* error = std::get_if<PromptTranslationError>(&outcome))
        return QStringLiteral("error: ") + error->localizedDescription();
    return QStringLiteral("system: ") + std::get<SystemError>(outcome).localizedDescription();
}

// As std::string, so a failing comparison prints the texts.
std::string describe(const HelperOutcome& outcome)
{
    return describeQ(outcome).toStdString();
}

// Writes an executable bash script into the test's temporary folder.
QString writeHelper(const QString& name, const QByteArray& body)
{
    const QString path = qrv::test::testTempDir() + QStringLiteral("/helpers/") + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/bash\n" + body + "\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

const QByteArray kRequest = TranslationHelperRuntime::Request{QStringLiteral("/m"), QStringLiteral("ru"),
                                                              QStringLiteral("en"), QStringLiteral("x")}
                                .encoded();

struct HelperCase {
    const char* name;
    const char* script;
    const char* expected; // describe() of the outcome
};

class ScriptedHelper : public ::testing::TestWithParam<HelperCase> {};

TEST_P(ScriptedHelper, EndsAsExpected)
{
    const HelperCase& c = GetParam();
    TranslationHelperRuntime runtime;
    const HelperOutcome outcome = awaitHelper(runtime.run(kRequest, writeHelper(QString::fromUtf8(c.name), c.script)));
    EXPECT_EQ(describe(outcome), std::string(c.expected));
}

const HelperCase kHelpers[] = {
    {"a_translation_is_trimmed", R"(cat >/dev/null; printf '%s' '{"translatedText":"  Hello there \n","error":null}')",
     "text: Hello there"},
    {"a_unicode_escape_in_the_answer_is_read",
     R"(cat >/dev/null; printf '%s' '{"translatedText":"caf\u00e9","error":null}')", "text: café"},
    {"an_error_member_fails",
     R"(cat >/dev/null; printf '%s' '{"translatedText":null,"error":"Missing request field: text"}')",
     "error: Local translation failed: Missing request field: text"},
    {"the_error_wins_over_a_translation", R"(cat >/dev/null; printf '%s' '{"translatedText":"Hi","error":" bad "}')",
     "error: Local translation failed:  bad "},
    {"an_empty_error_is_no_error", R"(cat >/dev/null; printf '%s' '{"translatedText":"Hi","error":""}')", "text: Hi"},
    {"missing_members_count_as_null", R"(cat >/dev/null; printf '%s' '{"other":1}')", "text: "},
    {"a_non_zero_exit_gives_the_trimmed_standard_error", R"(cat >/dev/null; echo '  cannot load libfoo  ' >&2; exit 3)",
     "error: Local translation failed: cannot load libfoo"},
    {"standard_error_that_is_not_utf8_gives_the_exit_code", R"(cat >/dev/null; printf '\xff\xfe' >&2; exit 4)",
     "error: Local translation failed: helper exited with code 4"},
    {"a_helper_killed_by_a_signal_says_so", R"(cat >/dev/null; kill -9 $$)",
     "error: Local translation failed: helper was stopped by signal 9"},
    {"an_empty_answer_is_not_a_response", R"(cat >/dev/null; exit 0)",
     "system: The translation helper's answer is not valid: it wrote nothing."},
    {"a_member_of_the_wrong_type_is_not_a_response", R"(cat >/dev/null; printf '%s' '{"translatedText":5}')",
     "system: The translation helper's answer is not valid: not a response object."},
    {"a_helper_that_exits_before_reading_its_input", R"(exit 5)",
     "error: Local translation failed: helper exited with code 5"},
    {"a_program_that_cannot_start_is_a_launch_error", nullptr, ""},
};

INSTANTIATE_TEST_SUITE_P(Helpers, ScriptedHelper, ::testing::ValuesIn(std::begin(kHelpers), std::end(kHelpers) - 1),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HelperRuntime, AProgramThatCannotStartIsALaunchError)
{
    TranslationHelperRuntime runtime;
    const QString path = writeHelper(QStringLiteral("bad-interpreter"), "");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/nonexistent/interpreter\n");
    file.close();
    const HelperOutcome outcome = awaitHelper(runtime.run(kRequest, path));
    ASSERT_TRUE(std::holds_alternative<SystemError>(outcome)) << describe(outcome);
    EXPECT_EQ(std::get<SystemError>(outcome).kind(), SystemError::Kind::launch);
}

TEST(HelperRuntime, AHelperThatExitsBeforeReadingALargeRequestDoesNotEndTheApp)
{
    TranslationHelperRuntime runtime;
    const QByteArray big = TranslationHelperRuntime::Request{QStringLiteral("/m"), QStringLiteral("ru"),
                                                             QStringLiteral("en"), QString(2 * 1024 * 1024, u'x')}
                               .encoded();
    const HelperOutcome outcome = awaitHelper(runtime.run(big, writeHelper(QStringLiteral("early-exit"), "exit 7")));
    EXPECT_EQ(describe(outcome), "error: Local translation failed: helper exited with code 7");
}

TEST(HelperRuntime, AnAnswerLargerThanAPipeBufferArrivesWhole)
{
    TranslationHelperRuntime runtime;
    const HelperOutcome outcome = awaitHelper(runtime.run(
        kRequest,
        writeHelper(
            QStringLiteral("large"),
            R"(cat >/dev/null; printf '{"translatedText":"'; head -c 300000 /dev/zero | tr '\0' 'y'; printf '","error":null}')")));
    ASSERT_TRUE(std::holds_alternative<QString>(outcome)) << describe(outcome);
    EXPECT_EQ(std::get<QString>(outcome), QString(300000, u'y'));
}

// Whether a process runs whose command line holds `marker` (its arguments
// are separated by NUL bytes there).
bool anyProcessRuns(const QByteArray& marker)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(marker))
            return true;
    }
    return false;
}

// A helper that never answers: a script that becomes `sleep`, with an
// argument of this test process's own. It is found by its command line, the
// script before it becomes sleep and sleep after, so a helper ended before
// it even started (a deadline on a busy machine) is seen to be gone too.
struct SilentHelper {
    explicit SilentHelper(const QString& name, int serial)
        : seconds(QByteArray::number(serial * 1'000'000 + QCoreApplication::applicationPid())),
          path(writeHelper(name, "exec sleep " + seconds))
    {}
    bool sleeping() const { return anyProcessRuns(QByteArray("sleep") + '\0' + seconds + '\0'); }
    bool gone() const { return !anyProcessRuns(path.toUtf8()) && !sleeping(); }

    QByteArray seconds;
    QString path;
};

TEST(HelperRuntime, AHelperThatNeverAnswersIsEndedAtTheDeadline)
{
    const SilentHelper helper(QStringLiteral("silent"), 1);
    // The helper never answers, so any deadline passes first.
    TranslationHelperRuntime runtime(300ms);
    const HelperOutcome outcome = awaitHelper(runtime.run(kRequest, helper.path));
    EXPECT_EQ(describe(outcome), "error: Local translation failed: helper did not answer within 0.3 s");
    EXPECT_TRUE(qrv::test::waitUntil([&] { return helper.gone(); }));
}

TEST(HelperRuntime, CancellingEndsTheHelperAndTheFutureQuietly)
{
    const SilentHelper helper(QStringLiteral("cancelled"), 2);
    TranslationHelperRuntime runtime;
    QFuture<QString> future = runtime.run(kRequest, helper.path);
    ASSERT_TRUE(qrv::test::waitUntil([&] { return helper.sleeping(); }));
    future.cancel();
    ASSERT_TRUE(qrv::test::waitUntil([&] { return future.isFinished(); }));
    EXPECT_TRUE(future.isCanceled());
    EXPECT_NO_THROW(future.waitForFinished());
    EXPECT_TRUE(qrv::test::waitUntil([&] { return helper.gone(); }));
}

TEST(HelperRequest, EscapesAsTheHelperReadsIt)
{
    const TranslationHelperRuntime::Request request{QStringLiteral("/home/u/Data Folder/m"), QStringLiteral("uk"),
                                                    QStringLiteral("en"),
                                                    QString::fromUtf8("q\"b\\s\nt\t\r\b\f \xd0\xaf\x0b/")};
    EXPECT_EQ(request.encoded(),
              QByteArray("{\"modelPath\":\"\\/home\\/u\\/Data Folder\\/m\",\"sourceLanguage\":\"uk\","
                         "\"targetLanguage\":\"en\",\"text\":\"q\\\"b\\\\s\\nt\\t\\r\\b\\f \xd0\xaf\\u000b\\/\"}"));
}

struct LookupCase {
    const char* name;
    const char* variable; // nullptr: unset; "EXEC": an executable script; "PLAIN": a file that is not executable
    bool expectScript;
};

TEST(HelperLookup, TheVariableWinsOnlyWhenItNamesAnExecutableFile)
{
    const QString script = writeHelper(QStringLiteral("lookup"), "exit 0");
    const QString plain = qrv::test::testTempDir() + QStringLiteral("/plain-helper");
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString buildTree = qrv::test::binaryDir() + QStringLiteral("/translate_helper/qrv-translate");

    const LookupCase rows[] = {
        {"an executable file is taken", "EXEC", true},
        {"a file that is not executable is passed over", "PLAIN", false},
        {"an empty variable is ignored", "", false},
        {"no variable", nullptr, false},
    };
    for (const LookupCase& row : rows) {
        if (!row.variable)
            qunsetenv("QRV_TRANSLATION_HELPER");
        else if (QByteArray(row.variable) == "EXEC")
            qputenv("QRV_TRANSLATION_HELPER", script.toUtf8());
        else if (QByteArray(row.variable) == "PLAIN")
            qputenv("QRV_TRANSLATION_HELPER", plain.toUtf8());
        else
            qputenv("QRV_TRANSLATION_HELPER", QByteArray());
        const auto found = TranslationHelperRuntime::helperExecutablePath();
        if (row.expectScript) {
            EXPECT_EQ(found, std::optional<QString>(script)) << row.name;
        } else {
            // The helper of the build tree stands in.
            ASSERT_TRUE(found.has_value()) << row.name;
            EXPECT_EQ(QFileInfo(*found).canonicalFilePath(), QFileInfo(buildTree).canonicalFilePath()) << row.name;
        }
    }
    qunsetenv("QRV_TRANSLATION_HELPER");
}

// A model folder with the five files, enough for the installed check.
QString fakeInstalledModel(LocalTranslationModel model)
{
    const QString folder = TranslationModelStore::modelFolder(model);
    QDir().mkpath(folder);
    for (const QString& name : localTranslationModelFiles()) {
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    return folder;
}

TEST(LocalTranslation, SendsTheModelFolderTheSourceLanguageAndTheTextToTheHelper)
{
    const QString folder = fakeInstalledModel(LocalTranslationModel::opusMtUkEn);
    const QString captured = qrv::test::testTempDir() + QStringLiteral("/request.json");
    qputenv("QRV_TRANSLATION_HELPER",
            writeHelper(QStringLiteral("capture"),
                        "cat > '" + captured.toUtf8()
                            + R"('; printf '%s' '{"translatedText":"Good day","error":null}')")
                .toUtf8());
    LocalTranslationService service;
    const QString text = QString::fromUtf8("Добрий \"день\"\n\t\\");
    const HelperOutcome outcome = awaitHelper(
        service.translate(text, RecognitionLanguage::ukrainian, RecognitionLanguage::english));
    qunsetenv("QRV_TRANSLATION_HELPER");
    EXPECT_EQ(describe(outcome), "text: Good day");
    QFile file(captured);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              (TranslationHelperRuntime::Request{folder, QStringLiteral("uk"), QStringLiteral("en"), text}.encoded()));
}

TEST(LocalTranslation, RefusesWhatTheLocalModelsCannotDo)
{
    fakeInstalledModel(LocalTranslationModel::opusMtRuEn);
    QDir(TranslationModelStore::modelFolder(LocalTranslationModel::opusMtUkEn)).removeRecursively();
    LocalTranslationService service;
    struct Row {
        RecognitionLanguage source;
        RecognitionLanguage target;
        const char* expected;
    };
    const Row rows[] = {
        {RecognitionLanguage::automatic, RecognitionLanguage::english,
         "error: Local translation does not support auto as a fixed source language."},
        {RecognitionLanguage::english, RecognitionLanguage::english,
         "error: Local translation does not support en \xe2\x86\x92 en."},
        {RecognitionLanguage::russian, RecognitionLanguage::ukrainian,
         "error: Local translation does not support ru \xe2\x86\x92 uk."},
        {RecognitionLanguage::ukrainian, RecognitionLanguage::english,
         "error: Local translation model is not installed: Ukrainian \xe2\x86\x92 English."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(describe(awaitHelper(service.translate(QStringLiteral("x"), row.source, row.target))),
                  std::string(row.expected));
}

// The real helper of this build: the protocol end to end.
class RealHelper : public ::testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("QRV_TRANSLATION_HELPER");
        const auto helper = TranslationHelperRuntime::helperExecutablePath();
        ASSERT_TRUE(helper.has_value());
        m_helper = *helper;
    }
    HelperOutcome translate(const QString& modelPath, const QString& text)
    {
        return awaitHelper(m_runtime.run(
            TranslationHelperRuntime::Request{modelPath, QStringLiteral("ru"), QStringLiteral("en"), text}.encoded(),
            m_helper));
    }
    TranslationHelperRuntime m_runtime;
    QString m_helper;
};

TEST_F(RealHelper, ABlankTextIsAnEmptyTranslationWithoutAModel)
{
    EXPECT_EQ(describe(translate(QStringLiteral("/no/such/model"), QStringLiteral("  \n\t "))), "text: ");
}

TEST_F(RealHelper, AMissingModelIsReportedWithItsPath)
{
    const QString folder = qrv::test::testTempDir() + QStringLiteral("/Application Data/no model");
    EXPECT_EQ(describe(translate(folder, QString::fromUtf8("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"))),
              "error: Local translation failed: Could not load SentencePiece model: " + folder.toStdString()
                  + "/source.spm");
}

TEST_F(RealHelper, ARequestWithAControlCharacterIsReadAndGoesOnToTheModel)
{
    EXPECT_EQ(describe(translate(QStringLiteral("/m"), QStringLiteral("a\x0b"
                                                                      "b"))),
              "error: Local translation failed: Could not load SentencePiece model: /m/source.spm");
}

} // namespace
