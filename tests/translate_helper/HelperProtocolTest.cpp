// SPDX-License-Identifier: MIT
// The request reader, the escaper and the response frame, in process.
// (QrvTranslateProgramTest runs the same protocol through the real program.)
#include "translate_helper/HelperProtocol.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

using namespace qrv::translate;

namespace {

std::string respond(const std::string& request, const TranslateFunction& translate, int* calls = nullptr)
{
    std::istringstream in(request);
    std::ostringstream out;
    int count = 0;
    const int status = runHelper(in, out, [&](const std::string& path, const std::string& text) {
        ++count;
        return translate(path, text);
    });
    EXPECT_EQ(status, 0);
    if (calls)
        *calls = count;
    return out.str();
}

TEST(HelperProtocol, EscapingWritesEveryByteAsTheTableSays)
{
    for (int byte = 0; byte < 256; ++byte) {
        const std::string escaped = jsonEscape(std::string(1, static_cast<char>(byte)));
        std::string expected;
        switch (byte) {
        case '"':
            expected = "\\\"";
            break;
        case '\\':
            expected = "\\\\";
            break;
        case '\b':
            expected = "\\b";
            break;
        case '\t':
            expected = "\\t";
            break;
        case '\n':
            expected = "\\n";
            break;
        case '\f':
            expected = "\\f";
            break;
        case '\r':
            expected = "\\r";
            break;
        default:
            if (byte < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
                expected = buffer;
            } else {
                expected = std::string(1, static_cast<char>(byte));
            }
        }
        EXPECT_EQ(escaped, expected) << "byte " << byte;
    }
    EXPECT_EQ(jsonEscape("a/b\x7f\x1b\xD0\xBA"), "a/b\x7f\\u001b\xD0\xBA");
}

TEST(HelperProtocol, TheResponseHasOneOfThreeShapes)
{
    const auto write = [](const std::string& text, const std::string& error) {
        std::ostringstream out;
        writeResponse(out, text, error);
        return out.str();
    };
    EXPECT_EQ(write("hello", ""), R"({"translatedText":"hello","error":null})");
    EXPECT_EQ(write("", ""), R"({"translatedText":"","error":null})");
    EXPECT_EQ(write("", "boom"), R"({"translatedText":null,"error":"boom"})");
}

struct UnicodeRow {
    const char* name;
    std::string escaped;
    std::string bytes; // empty: refused
};

class UnicodeEscapes : public ::testing::TestWithParam<UnicodeRow> {};

TEST_P(UnicodeEscapes, DecodeToUtf8OrAreRefused)
{
    const UnicodeRow& row = GetParam();
    JsonParser parser("{\"k\":\"" + row.escaped + "\"}");
    if (row.bytes.empty()) {
        try {
            parser.parseObject();
            FAIL() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid JSON unicode escape.");
        }
    } else {
        EXPECT_EQ(parser.parseObject().at("k"), row.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(HelperProtocol, UnicodeEscapes,
                         ::testing::Values(UnicodeRow{"a_control_character", "\\u001b", "\x1b"},
                                           UnicodeRow{"a_vertical_tab", "a\\u000Bb", "a\vb"},
                                           UnicodeRow{"a_two_byte_letter", "\\u043a", "\xD0\xBA"},
                                           UnicodeRow{"a_three_byte_sign", "\\u20AC", "\xE2\x82\xAC"},
                                           UnicodeRow{"a_surrogate_pair", "\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
                                           UnicodeRow{"the_highest_code_point", "\\uDBFF\\uDFFF", "\xF4\x8F\xBF\xBF"},
                                           UnicodeRow{"a_nul", "x\\u0000y", std::string("x\0y", 3)},
                                           UnicodeRow{"too_few_digits", "\\u12\"", ""},
                                           UnicodeRow{"a_digit_that_is_not_hexadecimal", "\\u00g0", ""},
                                           UnicodeRow{"a_lone_high_surrogate", "\\ud83dx", ""},
                                           UnicodeRow{"a_high_surrogate_before_another_escape", "\\ud83d\\n", ""},
                                           UnicodeRow{"a_high_surrogate_before_a_non_surrogate", "\\ud83d\\u0041", ""},
                                           UnicodeRow{"a_lone_low_surrogate", "\\ude00", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HelperProtocol, RawControlBytesAndBytesThatAreNotUtf8PassThroughUnchanged)
{
    // The two things the request reader accepts that a validating JSON
    // parser would refuse (see JsonParser.h).
    JsonParser parser(std::string("{\"text\":\"line\none\ttab \xff\xfe \xD0\"}"));
    EXPECT_EQ(parser.parseObject().at("text"), std::string("line\none\ttab \xff\xfe \xD0"));
}

TEST(HelperProtocol, TextThatIsNotUtf8GetsOneReplacementPerIllFormedPart)
{
    const std::string r = "\xEF\xBF\xBD";
    struct Row {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const Row rows[] = {
        {"ASCII, Cyrillic, CJK and an emoji stay", "a\xD1\x84\xE4\xB8\xAD\xF0\x9F\x98\x80",
         "a\xD1\x84\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {"bytes that never start a sequence", "\xff\xfe\x80", r + r + r},
        {"a sequence cut short by the end", "a\xE2\x82", "a" + r},
        {"a sequence cut short by an ASCII byte", "\xF0\x9F\x98x", r + "x"},
        {"an overlong form of the solidus", "\xC0\xAF", r + r},
        {"an overlong three-byte form", "\xE0\x80\xAF", r + r + r},
        {"an encoded surrogate", "\xED\xA0\x80", r + r + r},
        {"a value past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"the largest value and the last before the surrogates", "\xF4\x8F\xBF\xBF\xED\x9F\xBF",
         "\xF4\x8F\xBF\xBF\xED\x9F\xBF"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(validUtf8(row.bytes), row.expected) << row.name;

    EXPECT_EQ(respond(R"({"modelPath":"m","text":"x"})",
                      [](const std::string&, const std::string&) -> std::string {
                          throw std::runtime_error("no model at /m/\xff\xD1");
                      }),
              "{\"translatedText\":null,\"error\":\"no model at /m/" + r + r + "\"}");
}

TEST(HelperProtocol, ARequestOverTheSizeLimitIsRefusedBeforeTranslating)
{
    int calls = -1;
    const std::string text(kMaxRequestBytes, 'a');
    const auto response = respond(R"({"modelPath":"m","text":")" + text + R"("})",
                                  [](const std::string&, const std::string&) -> std::string {
                                      throw std::runtime_error("must not run");
                                  },
                                  &calls);
    EXPECT_EQ(response, R"({"translatedText":null,"error":"The request is larger than the 1048576 bytes (1 MiB) )"
                        R"(this helper accepts; translate a shorter text."})");
    EXPECT_EQ(calls, 0);
}

TEST(HelperProtocol, ABlankTextNeverReachesTheTranslator)
{
    int calls = -1;
    const auto response = respond(R"({"modelPath":"/nowhere","text":" \t\n\u000b"})",
                                  [](const std::string&, const std::string&) -> std::string {
                                      throw std::runtime_error("must not run");
                                  },
                                  &calls);
    EXPECT_EQ(response, R"({"translatedText":"","error":null})");
    EXPECT_EQ(calls, 0);
}

TEST(HelperProtocol, TheTranslatorGetsTheLastValuesAndItsFailureBecomesTheError)
{
    std::string seenPath;
    std::string seenText;
    const auto response = respond(R"({"text":"first","modelPath":"\/models\/ru","text":"second"})",
                                  [&](const std::string& path, const std::string& text) {
                                      seenPath = path;
                                      seenText = text;
                                      return std::string("done\n");
                                  });
    EXPECT_EQ(seenPath, "/models/ru");
    EXPECT_EQ(seenText, "second");
    EXPECT_EQ(response, R"({"translatedText":"done\n","error":null})");

    EXPECT_EQ(respond(R"({"modelPath":"m","text":"x"})",
                      [](const std::string&, const std::string&) -> std::string {
                          throw std::runtime_error("model exploded");
                      }),
              R"({"translatedText":null,"error":"model exploded"})");
    EXPECT_EQ(respond(R"({"modelPath":"m","text":"x"})",
                      [](const std::string&, const std::string&) -> std::string { throw std::bad_alloc(); }),
              R"({"translatedText":null,"error":"std::bad_alloc"})");
}

TEST(HelperProtocol, AFailureWithoutAMessageIsStillAnError)
{
    struct Silent : std::exception {
        const char* what() const noexcept override { return ""; }
    };
    EXPECT_EQ(respond(R"({"modelPath":"m","text":"x"})",
                      [](const std::string&, const std::string&) -> std::string { throw Silent(); }),
              R"({"translatedText":null,"error":"The translation failed without a message."})");
}

} // namespace
