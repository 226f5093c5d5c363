// SPDX-License-Identifier: MIT
// The text attached to a problem report: which parts, in which form, and
// that no key, token, stranger's e-mail address or home folder reaches it.
#include "feedback/FeedbackAttachments.h"
#include "LongLogLine.h"
#include "core/AppSettings.h"
#include "core/DiagnosticLog.h"
#include "core/Localizer.h"
#include "support/SplitKeyRows.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::test;

namespace {

const QString kPlantedKey = QStringLiteral("sk-proj-Zx81Qw0PlantedKey4455667788aa");
const QString kReply = QStringLiteral("me@example.org");

class FeedbackAttachmentsTest : public ::testing::Test {
protected:
    FeedbackAttachmentsTest()
    {
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        environment.recordFailure = [](const auto&) {};
        settings = std::make_unique<AppSettings>(std::move(environment));
        item.id = QUuid(QStringLiteral("{0f8e7a6b-5c4d-4e3f-a2b1-c0d9e8f7a6b5}"));
        item.createdAt = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), QTimeZone::utc());
        item.language = RecognitionLanguage::ukrainian;
        item.text = QStringLiteral("Привіт, світе");
        item.rawText = QStringLiteral("привіт світе ");
    }

    static FeedbackRedaction redaction() { return FeedbackRedaction(kPlantedKey, kReply, QDir::homePath()); }

    FeedbackAttachments attachments() const
    {
        return FeedbackAttachments(*settings,
                                   FeedbackMachine{QStringLiteral("Test CPU"), 16, QStringLiteral("Debian 12")},
                                   redaction());
    }

    // The attachment with the log's tail read and redacted as the form's
    // thread does it.
    QString logs(FeedbackType type, const FeedbackInitialContext& context, FeedbackAttachmentChoice choice) const
    {
        const QString tail = FeedbackAttachments::redactedTail(FeedbackAttachments::readLogLines(), redaction());
        return attachments().attachedLogs(type, context, choice, tail);
    }

    static void writeLog(const QByteArray& content)
    {
        const std::optional<QString> path = DiagnosticLog::logFileURL();
        ASSERT_TRUE(path);
        QFile file(*path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    std::unique_ptr<AppSettings> settings;
    TranscriptionHistoryItem item;
};

} // namespace

TEST_F(FeedbackAttachmentsTest, AFeatureRequestAndAReportWithoutChoicesAttachNothing)
{
    const auto recognition = FeedbackInitialContext::recognition(item);
    EXPECT_EQ(logs(FeedbackType::featureRequest, recognition, {true, true, true}), QString());
    EXPECT_EQ(logs(FeedbackType::featureRequest, FeedbackInitialContext::general(), {true, true, true}), QString());
    EXPECT_EQ(logs(FeedbackType::bugReport, recognition, {}), QString());
    EXPECT_EQ(logs(FeedbackType::bugReport, FeedbackInitialContext::general(), {}), QString());
}

TEST_F(FeedbackAttachmentsTest, TheDiagnosticsBlockHas24LinesWithTheSettingsAsTheyAreNow)
{
    settings->setTranscriptionEngine(TranscriptionEngine::local);
    settings->setWhisperModel(QStringLiteral("openai_whisper-small"));
    settings->setRecognitionLanguage(RecognitionLanguage::automatic);
    const QString block = attachments().recognitionDiagnostics(item);
    const QStringList lines = block.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 24);
    EXPECT_FALSE(block.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(lines.at(0), QStringLiteral("--- Recognition diagnostics ---"));
    EXPECT_EQ(lines.at(1), QStringLiteral("History item id: 0F8E7A6B-5C4D-4E3F-A2B1-C0D9E8F7A6B5"));
    EXPECT_EQ(lines.at(2), QStringLiteral("Created at: 2026-03-14T09:26:53Z"));
    EXPECT_EQ(lines.at(4), QStringLiteral("Platform: Linux Debian 12"));
    EXPECT_EQ(lines.at(5), QStringLiteral("Device: Test CPU"));
    EXPECT_EQ(lines.at(6), QStringLiteral("Memory GB: 16"));
    EXPECT_EQ(lines.at(7), QStringLiteral("Transcription engine: local"));
    EXPECT_EQ(lines.at(8), QStringLiteral("Local Whisper model: openai_whisper-small"));
    EXPECT_EQ(lines.at(10), QStringLiteral("Current recognition language setting: auto"));
    EXPECT_EQ(lines.at(11), QStringLiteral("Item language: uk"));
    EXPECT_EQ(lines.at(12), QStringLiteral("Dictionary language: uk"));
    EXPECT_EQ(lines.at(18), QStringLiteral("Text chars: 13"));
    EXPECT_EQ(lines.at(19), QStringLiteral("Raw text chars: 13"));
    EXPECT_EQ(lines.at(20), QStringLiteral("Project markers count: 0"));
    EXPECT_EQ(lines.at(21), QStringLiteral("Audio file exists: false"));
    EXPECT_EQ(lines.at(22), QStringLiteral("Audio file extension: <none>"));
    EXPECT_EQ(lines.at(23), QStringLiteral("Audio file bytes: 0"));
}

TEST_F(FeedbackAttachmentsTest, AudioFileFactsReadTheFileWhenItIsThere)
{
    const QString path = testTempDir() + QStringLiteral("/take.wav");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1234, '\0'));
    file.close();
    EXPECT_EQ(FeedbackAttachments::audioFileFacts(QUrl::fromLocalFile(path)),
              (AudioFileFacts{true, QStringLiteral("wav"), 1234}));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(FeedbackAttachments::audioFileFacts(QUrl::fromLocalFile(path)),
              (AudioFileFacts{false, QStringLiteral("wav"), 0}));
    EXPECT_EQ(FeedbackAttachments::audioFileFacts(std::nullopt), (AudioFileFacts{false, QStringLiteral("<none>"), 0}));
}

TEST_F(FeedbackAttachmentsTest, BothDictationPartsAreOneEmptyLineApart)
{
    const QString text = logs(FeedbackType::bugReport, FeedbackInitialContext::recognition(item), {false, true, true});
    EXPECT_TRUE(text.startsWith(QStringLiteral("--- Recognition diagnostics ---\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\nAudio file bytes: 0\n\n--- Recognized text ---\nПривіт, світе")));

    item.text = QStringLiteral("   ");
    EXPECT_EQ(logs(FeedbackType::bugReport, FeedbackInitialContext::recognition(item), {false, false, true}),
              QStringLiteral("--- Recognized text ---\nпривіт світе"));
}

TEST_F(FeedbackAttachmentsTest, TheLogTailIsItsLast50LinesUnderItsHeader)
{
    QByteArray log;
    for (int i = 1; i <= 120; ++i)
        log += "{\"action\":\"entry." + QByteArray::number(i) + "\"}\n";
    writeLog(log);
    const QString text = logs(FeedbackType::bugReport, FeedbackInitialContext::general(), {true, false, false});
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 51);
    EXPECT_EQ(lines.at(0), QStringLiteral("--- App diagnostic log, last 50 lines ---"));
    EXPECT_EQ(lines.at(1), QStringLiteral("{\"action\":\"entry.71\"}"));
    EXPECT_EQ(lines.at(50), QStringLiteral("{\"action\":\"entry.120\"}"));

    writeLog("{\"a\":1}\n{\"a\":2}\n{\"a\":3}\n");
    EXPECT_EQ(logs(FeedbackType::bugReport, FeedbackInitialContext::general(), {true, false, false}).count('\n'), 3);
}

TEST_F(FeedbackAttachmentsTest, ALogWithBytesThatAreNotUtf8KeepsItsReadableLines)
{
    // Read as a whole, one bad byte (a cut multi-byte letter) made the
    // whole tail empty, and the report said there was no log.
    writeLog("{\"a\":\"\xd0\"}\n{\"action\":\"still here\"}\n");
    const QString text = logs(FeedbackType::bugReport, FeedbackInitialContext::general(), {true, false, false});
    EXPECT_TRUE(text.startsWith(QStringLiteral("--- App diagnostic log, last 50 lines ---\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("still here")));
}

TEST_F(FeedbackAttachmentsTest, NoLogOrABlankLogSaysSo)
{
    const QString none = localizedString(QStringLiteral("feedback.no_diagnostic_log"), InterfaceLanguage::english);
    QFile::remove(*DiagnosticLog::logFileURL());
    EXPECT_EQ(logs(FeedbackType::bugReport, FeedbackInitialContext::general(), {true, false, false}), none);
    writeLog("\n  \n\n");
    EXPECT_EQ(logs(FeedbackType::bugReport, FeedbackInitialContext::general(), {true, false, false}), none);
}

namespace {

// A secret in a log line longer than the tail's read, cut where the read
// begins (its start is not read) or where the shown end of the line begins
// (its start is read and redacted with the rest, but not shown).
struct CutSecretCase {
    const char* name;
    QByteArray secret;
    qsizetype cutAt;         // the characters before the cut (the first stands before the secret)
    bool cutWhereReadBegins; // else where the shown end begins
    QString hidden;          // what must not be sent of it
};

class CutLogLine : public FeedbackAttachmentsTest, public ::testing::WithParamInterface<CutSecretCase> {};

} // namespace

// The log is one line, 4 KiB longer than the tail reads: the report carries
// the line's end, and no piece of a secret that either cut falls in.
TEST_P(CutLogLine, ShowsTheLinesEndWithNoPieceOfTheSecret)
{
    const CutSecretCase& row = GetParam();
    constexpr qsizetype kUnread = 4096;
    const qsizetype size = DiagnosticLog::kRotationThresholdBytes + kUnread - 1;
    const qsizetype cut = row.cutWhereReadBegins ? kUnread : size - FeedbackAttachments::kCutLineShownChars;
    const QByteArray line = longLogLine(size, row.secret, cut - row.cutAt);
    ASSERT_NO_FATAL_FAILURE(writeLog(line + '\n'));

    const QString text = logs(FeedbackType::bugReport, FeedbackInitialContext::general(), {true, false, false});
    const QString header = QStringLiteral("--- App diagnostic log, last 50 lines ---\n");
    ASSERT_TRUE(text.startsWith(header + QChar(0x2026))) << text.left(200).toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1String(kLongLineEnd)));
    EXPECT_EQ(text.count(QLatin1Char('\n')), 1);
    EXPECT_GE(text.size(), header.size() + FeedbackAttachments::kCutLineShownChars - 64) << "the line's end is shown";
    EXPECT_LE(text.size(), header.size() + 1 + FeedbackAttachments::kCutLineShownChars);
    for (qsizetype i = 0; i + 6 <= row.hidden.size(); ++i)
        EXPECT_FALSE(text.contains(row.hidden.mid(i, 6))) << "sent " << row.hidden.mid(i, 6).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    FeedbackAttachments, CutLogLine,
    ::testing::Values(
        CutSecretCase{"an_openai_key_cut_where_the_read_begins", " sk-live-Qz7Xw2Lp9Rt4Vb6Nm8Kj3Hg5Fd1Sa0Ye", 21, true,
                      QStringLiteral("sk-live-Qz7Xw2Lp9Rt4Vb6Nm8Kj3Hg5Fd1Sa0Ye")},
        CutSecretCase{"a_json_password_cut_where_the_read_begins", ",\"password\":\"correct horse battery staple\"", 18,
                      true, QStringLiteral("correct horse battery staple")},
        CutSecretCase{"an_assignment_cut_in_its_name_where_the_read_begins", " token = Zq81LmNx02PwRt", 4, true,
                      QStringLiteral("Zq81LmNx02PwRt")},
        CutSecretCase{"an_openai_key_cut_where_the_shown_end_begins", " sk-live-Qz7Xw2Lp9Rt4Vb6Nm8Kj3Hg5Fd1Sa0Ye", 21,
                      false, QStringLiteral("sk-live-Qz7Xw2Lp9Rt4Vb6Nm8Kj3Hg5Fd1Sa0Ye")},
        CutSecretCase{"a_json_password_cut_where_the_shown_end_begins",
                      ",\"password\":\"correct horse battery staple\"", 18, false,
                      QStringLiteral("correct horse battery staple")},
        CutSecretCase{"an_email_address_cut_after_its_at_sign_where_the_shown_end_begins",
                      " stranger.person@mail.example", 17, false, QStringLiteral("stranger.person@mail.example")}),
    [](const auto& info) { return std::string(info.param.name); });

// Redaction may leave less of the line than is shown (a value of most of a
// megabyte becomes one "<redacted>"): the start of what was read, where the
// read may have cut a secret, is still never shown.
TEST_F(FeedbackAttachmentsTest, TheStartOfACutLineStaysHiddenWhenRedactionShortensIt)
{
    constexpr qsizetype kUnread = 4096;
    const qsizetype size = DiagnosticLog::kRotationThresholdBytes + kUnread - 1;
    const QByteArray key = " sk-live-Qz7Xw2Lp9Rt4Vb6Nm8Kj3Hg5Fd1Sa0Ye";
    QByteArray line = longLogLine(size, key, kUnread - 21);
    const qsizetype valueAt = kUnread + 32 * 1024;
    const QByteArray value = " token=" + QByteArray(size - 4096 - valueAt - 8, 'v') + ' ';
    line.replace(valueAt, value.size(), value);
    ASSERT_NO_FATAL_FAILURE(writeLog(line + '\n'));

    const QString text = logs(FeedbackType::bugReport, FeedbackInitialContext::general(), {true, false, false});
    ASSERT_TRUE(text.startsWith(QStringLiteral("--- App diagnostic log, last 50 lines ---\n") + QChar(0x2026)))
        << text.left(200).toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("<redacted> ") + QString::fromLatin1(line.right(4096))));
    EXPECT_LT(text.size(), 32 * 1024 - FeedbackAttachments::kCutLineContextChars + 4096 + 64);
    EXPECT_FALSE(text.contains(QStringLiteral("vvvvvv")));
    for (qsizetype i = 1; i + 6 <= key.size(); ++i)
        EXPECT_FALSE(text.contains(QString::fromLatin1(key.mid(i, 6)))) << "sent " << key.mid(i, 6).constData();
}

TEST_F(FeedbackAttachmentsTest, APlantedKeyEmailAndHomePathLeaveNoAttachment)
{
    const QString home = QDir::homePath();
    const QString escapedHome = QString(home).replace(QLatin1Char('/'), QStringLiteral("\\/"));
    const QString secrets = QStringLiteral("key %1 mailed to boss@corp.example and %2 saved %3/notes/plan.txt "
                                           "(json \"%4\\/notes\")")
                                .arg(kPlantedKey, kReply, home, escapedHome);
    auto expectClean = [&](const QString& text, const char* where) {
        EXPECT_FALSE(text.contains(kPlantedKey)) << where;
        EXPECT_FALSE(text.contains(QStringLiteral("boss@corp.example"))) << where;
        EXPECT_FALSE(text.contains(home + QLatin1Char('/'))) << where;
        EXPECT_FALSE(text.contains(escapedHome + QStringLiteral("\\/"))) << where;
        EXPECT_TRUE(text.contains(kReply)) << where << ": the reply address stays";
        EXPECT_TRUE(text.contains(QStringLiteral("~/notes/plan.txt"))) << where;
        EXPECT_TRUE(text.contains(QStringLiteral("~\\/notes"))) << where;
    };

    // The recognised text.
    item.text = secrets;
    expectClean(logs(FeedbackType::bugReport, FeedbackInitialContext::recognition(item), {false, false, true}),
                "recognized text");
    // The diagnostics block, with the planted values in a line of its own.
    const FeedbackAttachments planted(*settings, FeedbackMachine{QStringLiteral("CPU"), 8, secrets},
                                      FeedbackRedaction(kPlantedKey, kReply, home));
    expectClean(planted.recognitionDiagnostics(item), "diagnostics");
    // The log tail.
    writeLog(secrets.toUtf8() + "\n");
    expectClean(logs(FeedbackType::bugReport, FeedbackInitialContext::general(), {true, false, false}), "log tail");
}

namespace {

struct RedactionCase {
    const char* name;
    QString text;
    QString expected;
};

void PrintTo(const RedactionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Redaction : public ::testing::TestWithParam<RedactionCase> {};

} // namespace

TEST_P(Redaction, HidesSecretsAndLeavesTheRest)
{
    const RedactionCase& c = GetParam();
    EXPECT_EQ(FeedbackRedaction(QString(), kReply, QStringLiteral("/home/ann")).redact(c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    FeedbackAttachments, Redaction,
    ::testing::Values(
        RedactionCase{"an_api_key_assignment_is_hidden_whole", "api_key  =  abc123 rest", "<redacted> rest"},
        RedactionCase{"a_capital_token_keeps_the_comma_and_the_rest", "TOKEN: xyz, and more", "<redacted>, and more"},
        RedactionCase{"a_longer_name_ending_in_token_keeps_its_start", "refresh_token=abc", "refresh_<redacted>"},
        RedactionCase{"password_without_a_value_stays", "the password was wrong", "the password was wrong"},
        RedactionCase{"a_license_key_assignment_is_hidden", "License-Key: 12-34", "<redacted>"},
        RedactionCase{"an_openai_style_key_is_hidden", "use sk-abcdefghijklmnopqrst now", "use <redacted> now"},
        RedactionCase{"a_bearer_token_is_hidden", "Authorization: Bearer eyJ.abc.def",
                      "Authorization: Bearer <redacted>"},
        RedactionCase{"the_fixed_secret_is_hidden_inside_a_word",
                      "x6e1f9a3c0b7d2e8f4a1c6b3d9e0f7a2c5b8d1e4f0a3c6b9d2e5f8a1c4by", "x<redacted>y"},
        RedactionCase{"the_fixed_secret_in_capitals_stays",
                      "6E1F9A3C0B7D2E8F4A1C6B3D9E0F7A2C5B8D1E4F0A3C6B9D2E5F8A1C4B",
                      "6E1F9A3C0B7D2E8F4A1C6B3D9E0F7A2C5B8D1E4F0A3C6B9D2E5F8A1C4B"},
        RedactionCase{"another_email_is_hidden_the_reply_address_stays",
                      "from a.b+c@mail.example.com to ME@example.org", "from <redacted> to ME@example.org"},
        RedactionCase{"the_home_folder_becomes_a_tilde", "open /home/ann/x.wav and /home/ann", "open ~/x.wav and ~"},
        RedactionCase{"a_longer_folder_name_is_not_the_home", "/home/anna/x", "/home/anna/x"},
        RedactionCase{"text_without_secrets_is_unchanged", "Привіт, світе: 42", "Привіт, світе: 42"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A stored key, a home folder with letters outside ASCII and the reply
// address; each row plants one written form of a secret.
const QString kStoredKey = QStringLiteral("sk-proj-PlantedKey0123456789abcdef");
const QString kCyrillicHome = QStringLiteral("/home/анна");

class RedactionOfEveryForm : public ::testing::TestWithParam<RedactionCase> {};

} // namespace

TEST_P(RedactionOfEveryForm, HidesTheSecretHoweverItIsWritten)
{
    const RedactionCase& c = GetParam();
    EXPECT_EQ(FeedbackRedaction(kStoredKey, kReply, kCyrillicHome).redact(c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    FeedbackAttachments, RedactionOfEveryForm,
    ::testing::Values(
        // The stored key, whole or in pieces.
        RedactionCase{"the_key_split_by_a_line_break", "key sk-proj-PlantedKey01234\n56789abcdef end",
                      "key <redacted> end"},
        RedactionCase{"the_key_split_by_cr_lf", "sk-proj-PlantedKey01234\r\n56789abcdef", "<redacted>"},
        RedactionCase{"the_key_split_by_punctuation", "k=sk-proj-Planted.Key0123-4567,89abcdef;", "k=<redacted>;"},
        RedactionCase{"the_key_split_by_other_words", "half sk-proj-PlantedKey01234, then 56789abcdef.",
                      "half <redacted>, then <redacted>."},
        RedactionCase{"the_second_half_alone_on_a_log_line", "[12:00:01] 56789abcdef", "[12:00:01] <redacted>"},
        RedactionCase{"another_sk_key_wrapped_onto_the_next_line", "sk-abcdefghijklmnopqrstu\nvwxyz0123456 rest",
                      "<redacted>\n<redacted> rest"},
        // Another key broken over log lines: a line made only of key
        // characters after a line that ends in a key goes with it.
        RedactionCase{"another_key_broken_over_two_log_lines",
                      "[12:00:01] key sk-proj-SplitAAAAbbbbCCCC\nddddEEEEffff0000GGGGhhhhSPLIT\n[12:00:02] next",
                      "[12:00:01] key <redacted>\n<redacted>\n[12:00:02] next"},
        RedactionCase{"another_key_broken_after_a_short_first_half",
                      "[12:00:01] key sk-proj-Split\nAAAAbbbbCCCCddddEEEEffff0000GGGGhhhhSPLIT\n[12:00:02] next",
                      "[12:00:01] key <redacted>\n<redacted>\n[12:00:02] next"},
        RedactionCase{"another_key_broken_over_three_lines",
                      "sk-proj-Split\r\n  AAAAbbbbCCCC-dddd\r\nEEEEffff0000_GGGGhhhhSPLIT \r\ndone.",
                      "<redacted>\r\n  <redacted>\r\n<redacted> \r\ndone."},
        RedactionCase{"the_rest_of_a_key_the_log_already_removed",
                      "[12:00:01] Bearer <redacted>\nddddEEEEffff0000GGGGhhhhSPLIT",
                      "[12:00:01] Bearer <redacted>\n<redacted>"},
        RedactionCase{"a_short_line_after_a_key_is_its_last_piece", "sk-proj-SplitAAAAbbbbCCCC\nok\n",
                      "<redacted>\n<redacted>\n"},
        RedactionCase{"a_line_of_key_characters_after_other_words_stays",
                      "sk-proj-SplitAAAAbbbbCCCC is gone\nddddEEEEffff0000GGGGhhhhSPLIT",
                      "<redacted> is gone\nddddEEEEffff0000GGGGhhhhSPLIT"},
        RedactionCase{"a_short_run_of_key_letters_stays", "abcdef and 0123", "abcdef and 0123"},
        // E-mail addresses by their shape.
        RedactionCase{"a_cyrillic_address", "пишите иван.петров@почта.рф.", "пишите <redacted>."},
        RedactionCase{"an_address_with_accents", "cc: Jürgen.Groß@straße.de", "cc: <redacted>"},
        RedactionCase{"a_greek_address", "x ΑΒΓ@παράδειγμα.ελ y", "x <redacted> y"},
        RedactionCase{"a_version_after_an_at_is_no_address", "nodejs-whisper@0.3.1", "nodejs-whisper@0.3.1"},
        RedactionCase{"the_reply_address_stays_in_any_case", "to ME@Example.org", "to ME@Example.org"},
        // The home folder however a path writes it.
        RedactionCase{"the_home_folder", "/home/анна/x", "~/x"},
        RedactionCase{"the_home_folder_with_a_trailing_slash", "in /home/анна/", "in ~/"},
        RedactionCase{"the_home_folder_at_a_sentence_end", "(/home/анна).", "(~)."},
        RedactionCase{"a_file_url", "file:///home/анна/x.wav", "file://~/x.wav"},
        RedactionCase{"a_file_url_with_a_host", "file://localhost/home/анна/x", "file://localhost~/x"},
        RedactionCase{"a_percent_encoded_file_url", "file:///home/%D0%B0%D0%BD%D0%BD%D0%B0/x", "file://~/x"},
        RedactionCase{"percent_encoding_in_small_letters", "file:///home/%d0%b0%d0%bd%d0%bd%d0%b0", "file://~"},
        RedactionCase{"percent_encoded_slashes", "?path=%2Fhome%2F%D0%B0%D0%BD%D0%BD%D0%B0%2Fx", "?path=~%2Fx"},
        RedactionCase{"repeated_slashes", "/home//анна/x", "~/x"},
        RedactionCase{"escaped_slashes_in_json", "\"\\/home\\/анна\\/x\"", "\"~\\/x\""},
        RedactionCase{"the_owner_after_a_tilde", "~анна/x", "~/x"},
        RedactionCase{"a_tilde_and_home_variable_name_no_one", "~/x and $HOME/x and ${HOME}",
                      "~/x and $HOME/x and ${HOME}"},
        RedactionCase{"a_longer_name_is_another_folder", "/home/аннаx/y /home/анна.bak",
                      "/home/аннаx/y /home/анна.bak"},
        RedactionCase{"the_home_inside_another_path_stays", "/srv/home/анна", "/srv/home/анна"},
        // Values of pairs named as secrets.
        RedactionCase{"a_json_password", "{\"password\": \"hunter2 with spaces\", \"user\": \"ann\"}",
                      "{\"password\": \"<redacted>\", \"user\": \"ann\"}"},
        RedactionCase{"escaped_json_inside_a_string", "{\\\"db_password\\\":\\\"s3cr3t\\\"}",
                      "{\\\"db_password\\\":\\\"<redacted>\\\"}"},
        RedactionCase{"a_json_token_that_is_not_a_string", "{\"token\": 12345}", "{\"token\": <redacted>}"},
        RedactionCase{"a_single_quoted_value", "private.key: 'pk-1 2'", "private.key: '<redacted>'"},
        RedactionCase{"a_camel_case_secret", "{\"clientSecret\":\"cs\"}", "{\"clientSecret\":\"<redacted>\"}"},
        RedactionCase{"an_ini_passwd", "passwd=p4ss", "passwd=<redacted>"},
        RedactionCase{"a_header_named_as_a_token", "X-Access-Token: zzz", "X-Access-<redacted>"},
        RedactionCase{"a_hotkey_or_keyboard_is_no_secret", "{\"hotkey\": \"Right Alt\"} keyboard=us",
                      "{\"hotkey\": \"Right Alt\"} keyboard=us"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

class KeyContinuation : public ::testing::TestWithParam<SplitKeyRow> {};
class KeyInTheLogTail : public FeedbackAttachmentsTest, public ::testing::WithParamInterface<SplitKeyRow> {};

} // namespace

// A key that is not the stored one, broken over lines by a log, a terminal
// or a JSON string: only its shape finds its rest.
TEST_P(KeyContinuation, RemovesTheRestOfABrokenKeyAndNothingElse)
{
    const SplitKeyRow& row = GetParam();
    EXPECT_EQ(FeedbackRedaction(QString(), kReply, QStringLiteral("/home/ann")).redact(row.text), row.redacted);
}

// A log grows a line at a time, so every line of a broken key is at the top
// of the attached tail at some moment: the tail is redacted with the lines
// before it, and shows exactly what the whole log redacted shows there.
TEST_P(KeyInTheLogTail, LeavesNoPieceWhereverTheTailsTopFalls)
{
    const SplitKeyRow& row = GetParam();
    const QStringList lines = logLinesOf(row.text);
    const QStringList redacted = logLinesOf(row.redacted);
    ASSERT_EQ(lines.size(), redacted.size()) << "the table's redaction keeps the lines";
    for (qsizetype top = 0; top < lines.size(); ++top) {
        // Log records after the row, so that the last 50 lines begin at `top`.
        QStringList after;
        for (qsizetype i = lines.size() - top; i < FeedbackAttachments::kLogTailLines; ++i)
            after << QStringLiteral("{\"action\":\"entry.%1\"}").arg(i);
        ASSERT_NO_FATAL_FAILURE(writeLog((lines + after).join(QLatin1Char('\n')).toUtf8() + '\n'));
        const QString text = logs(FeedbackType::bugReport, FeedbackInitialContext::general(), {true, false, false});
        const QString expected = QStringLiteral("--- App diagnostic log, last 50 lines ---\n")
                                 + (redacted.mid(top) + after).join(QLatin1Char('\n'));
        EXPECT_EQ(text, expected) << "the tail's top at line " << top;
        for (qsizetype i = 0; i + 4 <= row.secret.size(); ++i)
            EXPECT_FALSE(text.contains(row.secret.mid(i, 4)))
                << "the tail's top at line " << top << " sent " << row.secret.mid(i, 4).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(FeedbackAttachments, KeyContinuation, ::testing::ValuesIn(splitKeyRows()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(FeedbackAttachments, KeyInTheLogTail, ::testing::ValuesIn(splitKeyRows()),
                         [](const auto& info) { return std::string(info.param.name); });
