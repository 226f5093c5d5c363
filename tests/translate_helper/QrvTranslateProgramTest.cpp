// SPDX-License-Identifier: MIT
// The qrv-translate program end to end: one request on standard input, one
// response on standard output, byte for byte, nothing on standard error, and
// exit status 0 — for every kind of request, good or bad.
#include "MapModel.h"

#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

struct Outcome {
    QByteArray out;
    QByteArray err;
    int status = -1;
};

Outcome runHelper(const std::string& request)
{
    QProcess process;
    process.start(qrv::test::binaryDir() + QStringLiteral("/translate_helper/qrv-translate"), {});
    EXPECT_TRUE(process.waitForStarted(10000));
    process.write(QByteArray::fromStdString(request));
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000));
    Outcome outcome;
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return outcome;
}

// The same, with the helper's address space bounded (0: unbounded) and the
// wait for its answer bounded: a helper still running after `waitMs` is
// stopped and the outcome has no status. The bound is set before the
// request is written, so all the work of the request runs under it.
Outcome runBoundedHelper(const std::string& request, int waitMs, rlim_t addressSpaceBytes)
{
    QProcess process;
    process.start(qrv::test::binaryDir() + QStringLiteral("/translate_helper/qrv-translate"), {});
    EXPECT_TRUE(process.waitForStarted(10000));
    if (addressSpaceBytes > 0) {
        const rlimit limit{addressSpaceBytes, addressSpaceBytes};
        EXPECT_EQ(prlimit(static_cast<pid_t>(process.processId()), RLIMIT_AS, &limit, nullptr), 0);
    }
    process.write(QByteArray::fromStdString(request));
    process.closeWriteChannel();
    Outcome outcome;
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        process.waitForFinished(10000);
        return outcome;
    }
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return outcome;
}

std::string jsonEscapedPath(const std::string& path)
{
    std::string escaped;
    for (const char c : path) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

class QrvTranslateProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A folder like the app's, with spaces in its path.
        s_model = qrv::test::testTempDir().toStdString()
                  + "/home/.local/share/Quorvellantis Data/translation-models/Pelkam7__opus-mt-ru-en";
        qrv::test::writeMapModel(s_model);
    }

    // The model path as the app's encoder writes it: every "/" as "\/".
    static std::string escapedModelPath()
    {
        std::string escaped;
        for (const char c : s_model) {
            if (c == '/')
                escaped += "\\/";
            else
                escaped += c;
        }
        return escaped;
    }

    static std::string s_model;
};

std::string QrvTranslateProgram::s_model;

struct Row {
    const char* name;
    std::string request;
    std::string response;
};

TEST_F(QrvTranslateProgram, AnswersEveryRequestWithExactlyOneResponseAndStatusZero)
{
    const std::string m = escapedModelPath();
    const std::string missingModelError =
        R"({"translatedText":null,"error":"Could not load SentencePiece model: /no/such/folder/source.spm"})";
    const Row rows[] = {
        {"empty input", "", R"({"translatedText":null,"error":"Unexpected end of JSON."})"},
        {"an empty object", "{}", R"({"translatedText":null,"error":"Missing request field: modelPath"})"},
        {"an empty object and trailing data", "{} x",
         R"({"translatedText":null,"error":"Unexpected trailing JSON data."})"},
        {"whitespace around the object", " \t\n{}\r\n ",
         R"({"translatedText":null,"error":"Missing request field: modelPath"})"},
        {"a byte-order mark before the object", "\xEF\xBB\xBF{}",
         R"({"translatedText":null,"error":"Unexpected JSON character."})"},
        {"only the text", R"({"text":"кот"})", R"({"translatedText":null,"error":"Missing request field: modelPath"})"},
        {"only the model path", R"({"modelPath":"/m"})",
         R"({"translatedText":null,"error":"Missing request field: text"})"},
        {"a blank text with a missing model folder", R"({"modelPath":"/no/such/folder","text":" \t\n \n"})",
         R"({"translatedText":"","error":null})"},
        {"a single line feed", R"({"modelPath":"/no/such/folder","text":"\n"})",
         R"({"translatedText":"","error":null})"},
        {"whitespace sent as unicode escapes is blank", R"({"modelPath":"/no","text":"\u0020\u000b\u000C"})",
         R"({"translatedText":"","error":null})"},
        {"a text with a missing model folder", R"({"modelPath":"/no/such/folder","text":"кот"})", missingModelError},
        {"a number as a value", R"({"modelPath":1,"text":"a"})",
         R"({"translatedText":null,"error":"Unexpected JSON character."})"},
        {"true as a value", R"({"modelPath":"m","text":true})",
         R"({"translatedText":null,"error":"Unexpected JSON character."})"},
        {"false as a value", R"({"modelPath":false})",
         R"({"translatedText":null,"error":"Unexpected JSON character."})"},
        {"null as a value", R"({"modelPath":null})", R"({"translatedText":null,"error":"Unexpected JSON character."})"},
        {"an array as a value", R"({"text":["a"]})", R"({"translatedText":null,"error":"Unexpected JSON character."})"},
        {"an object as a value", R"({"text":{}})", R"({"translatedText":null,"error":"Unexpected JSON character."})"},
        {"a trailing comma", R"({"modelPath":"m","text":"a",})",
         R"({"translatedText":null,"error":"Unexpected JSON character."})"},
        {"two members without a comma", R"({"modelPath":"m" "text":"a"})",
         R"({"translatedText":null,"error":"Invalid JSON object."})"},
        {"a key without a colon", R"({"modelPath" "m"})",
         R"({"translatedText":null,"error":"Unexpected JSON character."})"},
        {"input that ends after a member", R"({"modelPath":"m")",
         R"({"translatedText":null,"error":"Unexpected end of JSON."})"},
        {"input that ends inside a string", R"({"modelPath":"m)",
         R"({"translatedText":null,"error":"Unterminated JSON string."})"},
        {"input that ends after a backslash", "{\"modelPath\":\"m\\",
         R"({"translatedText":null,"error":"Invalid JSON escape."})"},
        {"an unknown escape", R"({"modelPath":"\x"})", R"({"translatedText":null,"error":"Unsupported JSON escape."})"},
        {"a broken unicode escape", R"({"text":"\u12"})",
         R"({"translatedText":null,"error":"Invalid JSON unicode escape."})"},
        {"a lone surrogate", R"({"text":"\ud800"})",
         R"({"translatedText":null,"error":"Invalid JSON unicode escape."})"},
        {"a syntax fault wins over a missing field", R"({"text":"a" x)",
         R"({"translatedText":null,"error":"Invalid JSON object."})"},
        {"control bytes, a solidus, DEL and Cyrillic in an error message",
         "{\"modelPath\":\"/no/\\u0001\x1f\x7f\\u0444/d\",\"text\":\"a\"}",
         "{\"translatedText\":null,\"error\":\"Could not load SentencePiece model: /no/\\u0001\\u001f\x7f\xD1\x84/d/source.spm\"}"},
        {"bytes that are not UTF-8 in the model path become replacement characters in the error",
         "{\"modelPath\":\"/no/\xff\xfe/\xD1/\xE2\x82/\xC0\xAF/\xED\xA0\x80/\xD1\x84\",\"text\":\"a\"}",
         "{\"translatedText\":null,\"error\":\"Could not load SentencePiece model: /no/"
         "\xEF\xBF\xBD\xEF\xBF\xBD/\xEF\xBF\xBD/\xEF\xBF\xBD/\xEF\xBF\xBD\xEF\xBF\xBD/"
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD/\xD1\x84/source.spm\"}"},
        {"a request just within the size limit is read",
         R"({"modelPath":"/no/such/folder","text":")" + std::string((1u << 20) - 41, ' ') + R"("})",
         R"({"translatedText":"","error":null})"},
        {"a request over the size limit is refused",
         R"({"modelPath":"/no/such/folder","text":")" + std::string((1u << 20) - 40, ' ') + R"("})",
         R"({"translatedText":null,"error":"The request is larger than the 1048576 bytes (1 MiB) this helper accepts; translate a shorter text."})"},
        {"a translation, the language members ignored in any position",
         R"({"sourceLanguage":"ru","modelPath":")" + m + R"(","text":"привет мир.","targetLanguage":"en"})",
         R"({"translatedText":"hello world.","error":null})"},
        {"a repeated text key translates the last value",
         R"({"text":"кот спит.","modelPath":")" + m + R"(","text":"где дом?"})",
         R"({"translatedText":"where home?","error":null})"},
        {"text written with unicode escapes",
         R"({"modelPath":")" + m + R"(","text":"\u043f\u0440\u0438\u0432\u0435\u0442"})",
         R"({"translatedText":"hello","error":null})"},
        {"a raw line feed and tab inside the text",
         "{\"modelPath\":\"" + m + "\",\"text\":\"привет мир.\nкот спит.\tгде дом?\n\"}",
         R"({"translatedText":"hello world.\ncat sleeps. where home?\n","error":null})"},
        {"quotation marks and backslashes in the translation",
         R"({"modelPath":")" + m + R"(","text":"\"цитата\" путь\\к"})",
         R"({"translatedText":"\"quote\" path\\to","error":null})"},
    };
    for (const Row& row : rows) {
        const Outcome outcome = runHelper(row.request);
        EXPECT_EQ(outcome.out.toStdString(), row.response) << row.name;
        EXPECT_TRUE(outcome.err.isEmpty()) << row.name << ": " << outcome.err.toStdString();
        EXPECT_EQ(outcome.status, 0) << row.name;
    }
}

TEST_F(QrvTranslateProgram, ARequestAsTheAppWritesItIsTranslated)
{
    // Compact, slashes escaped, member order the encoder's own.
    const std::string request = R"({"targetLanguage":"en","text":"привет мир.\n\nкот спит. где дом?","modelPath":")"
                                + escapedModelPath() + R"(","sourceLanguage":"ru"})";
    const Outcome outcome = runHelper(request);
    EXPECT_EQ(outcome.out.toStdString(),
              R"({"translatedText":"hello world.\n\ncat sleeps. where home?","error":null})");
    EXPECT_EQ(outcome.status, 0);
}

// A model file that is a FIFO would block the helper's open until some
// other program wrote to it; one that is not a regular file is refused with
// an error answer at once, whichever file of the folder it is.
TEST_F(QrvTranslateProgram, AModelFileThatIsNotARegularFileIsAnsweredWithAnError)
{
    namespace fs = std::filesystem;
    for (const char* name : {"source.spm", "target.spm", "model.bin", "config.json", "shared_vocabulary.json"}) {
        const std::string folder = qrv::test::testTempDir().toStdString() + "/fifo-" + name;
        fs::create_directories(folder);
        fs::copy(s_model, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const std::string file = folder + "/" + name;
        fs::remove(file);
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0) << name;
        const Outcome outcome = runBoundedHelper(R"({"modelPath":")" + jsonEscapedPath(folder)
                                                     + R"(","text":"кот спит."})",
                                                 60000, 0);
        EXPECT_EQ(outcome.out.toStdString(),
                  R"({"translatedText":null,"error":"The translation model file is not a regular file: )"
                      + jsonEscapedPath(file) + R"("})")
            << name;
        EXPECT_EQ(outcome.status, 0) << name;
    }
}

// A vocabulary, tokenizer model or config.json is read whole; one of
// gigabytes (a sparse file here) would take the helper's memory with it. A
// file past the helper's bound is refused with an error answer before it is
// read, in bounded memory.
TEST_F(QrvTranslateProgram, AnOversizedModelFileIsAnsweredWithAnErrorInBoundedMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr rlim_t kAddressSpace = RLIM_INFINITY; // the sanitizer's shadow memory needs terabytes
#else
    constexpr rlim_t kAddressSpace = rlim_t{1} << 30;
#endif
    namespace fs = std::filesystem;
    constexpr std::uintmax_t kBound = std::uintmax_t{64} << 20;
    const struct {
        const char* file;
        std::uintmax_t size;
    } rows[] = {
        {"shared_vocabulary.json", std::uintmax_t{6} << 30},
        {"source.spm", std::uintmax_t{6} << 30},
        {"target.spm", kBound + 1},
        {"config.json", kBound + 1},
    };
    for (const auto& row : rows) {
        const std::string folder = qrv::test::testTempDir().toStdString() + "/oversized-" + row.file;
        fs::create_directories(folder);
        fs::copy(s_model, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const std::string file = folder + "/" + row.file;
        fs::resize_file(file, row.size);
        const Outcome outcome = runBoundedHelper(R"({"modelPath":")" + jsonEscapedPath(folder)
                                                     + R"(","text":"кот спит."})",
                                                 60000, kAddressSpace);
        EXPECT_EQ(outcome.out.toStdString(),
                  R"({"translatedText":null,"error":"The translation model file is larger than the 67108864 bytes )"
                  R"(this helper reads: )"
                      + jsonEscapedPath(file) + R"("})")
            << row.file;
        EXPECT_EQ(outcome.status, 0) << row.file;
        fs::remove_all(folder);
    }
}

// One word of a megabyte would take the tokenizer past a gigabyte and many
// minutes; a word longer than the helper accepts is answered with an error
// that says so, in little memory: the helper runs with its address space
// bounded to 1 GiB, under which an ordinary translation still runs.
TEST_F(QrvTranslateProgram, AWordLongerThanTheHelperAcceptsIsAnsweredWithAnErrorInBoundedMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves terabytes of shadow address space, so a
    // sanitized helper cannot start under the bound; it runs unbounded there
    // and the answers are checked all the same.
    constexpr rlim_t kAddressSpace = RLIM_INFINITY;
#else
    constexpr rlim_t kAddressSpace = rlim_t{1} << 30;
#endif
    const std::string m = escapedModelPath();
    const Outcome ordinary = runBoundedHelper(R"({"modelPath":")" + m + R"(","text":"привет мир."})", 60000,
                                              kAddressSpace);
    EXPECT_EQ(ordinary.out.toStdString(), R"({"translatedText":"hello world.","error":null})");

    const std::string megabyteWord((1u << 20) - 1000, 'a');
    const struct {
        const char* name;
        std::string text;
        std::size_t longest;
    } rows[] = {
        {"a word of a megabyte", megabyteWord, megabyteWord.size()},
        {"a long word among short ones", "кот " + std::string(5000, 'b') + " спит.", 5000},
        {"a word one byte over the limit", std::string(1025, 'c'), 1025},
    };
    for (const auto& row : rows) {
        const Outcome outcome = runBoundedHelper(R"({"modelPath":")" + m + R"(","text":")" + row.text + R"("})", 60000,
                                                 kAddressSpace);
        EXPECT_EQ(outcome.out.toStdString(), R"({"translatedText":null,"error":"The text holds a word of )"
                                                 + std::to_string(row.longest)
                                                 + R"( bytes; the helper translates words of at most 1024 bytes."})")
            << row.name;
        EXPECT_EQ(outcome.status, 0) << row.name;
    }
}

} // namespace
