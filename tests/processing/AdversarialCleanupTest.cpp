// SPDX-License-Identifier: MIT
// Texts on which a clean-up stage once did work quadratic in their length,
// or a great deal of work for every character. Each is kept short here, and
// each expected result is what the formatter's rules give for it (the
// patterns, the trimming of a span's edges, the earliest and longest span
// winning), so the fast scans are held to the rules, not to an older run.
// bench/processing holds the same shapes at 100,000 characters.
#include "processing/DictionaryAliasNormalizer.h"
#include "processing/MarkdownTechnicalFormatter.h"

#include <QStringList>

#include "support/Utf8Text.h"

#include <gtest/gtest.h>

namespace qrv {
namespace {

QString repeated(const char* piece, int times)
{
    return u(piece).repeated(times);
}

enum class Stage { Markdown, Dictionaries };

struct AdversarialCase {
    const char* name;
    Stage stage;
    QString input;
    QString expected;
};

void PrintTo(const AdversarialCase& c, std::ostream* os)
{
    *os << c.name;
}

class AdversarialCleanup : public ::testing::TestWithParam<AdversarialCase> {};

TEST_P(AdversarialCleanup, givesTheSameResultAsBefore)
{
    const AdversarialCase& c = GetParam();
    const QString actual =
        c.stage == Stage::Markdown
            ? MarkdownTechnicalFormatter::format(c.input)
            : DictionaryAliasNormalizer::apply(c.input, {QStringLiteral("ai-llm")}, RecognitionLanguage::english).text;
    EXPECT_EQ(actual.toStdString(), c.expected.toStdString()) << c.name;
}

// clang-format off
const AdversarialCase kCases[] = {
    { "dotted letters before a Cyrillic letter are not a file name", Stage::Markdown,
      u("x ") + repeated("a.", 30) + u("aы y"),
      "x a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.aы y" },
    { "dotted letters before a space are not a file name", Stage::Markdown,
      u("x ") + repeated("a.", 30) + u("a y"),
      "x a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a y" },
    { "dotted letters ending in a known extension are one file name", Stage::Markdown,
      u("x ") + repeated("a.", 30) + u("md y"),
      "x `a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.md` y" },
    { "dotted letters with a known extension inside stop before the Cyrillic tail", Stage::Markdown,
      u("x ") + repeated("a.", 10) + u("md.") + repeated("a.", 10) + u("aы y"),
      "x `a.a.a.a.a.a.a.a.a.a.md`.a.a.a.a.a.a.a.a.a.a.aы y" },
    { "dashed letters before a slash and a Cyrillic letter are not a path", Stage::Markdown,
      u("x ") + repeated("a-", 30) + u("a/ы y"),
      "x a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a/ы y" },
    { "dashed letters before a trailing slash are not a path", Stage::Markdown,
      u("x ") + repeated("a-", 30) + u("a/ y"),
      "x a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a/ y" },
    { "dashed letters with a name after the slash are one path", Stage::Markdown,
      u("x ") + repeated("a-", 30) + u("a/b-ы y"),
      "x `a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a-a/b`-ы y" },
    { "a path of many steps before a Cyrillic letter stops at its last slash", Stage::Markdown,
      u("x ") + repeated("a/", 30) + u("aы y"),
      "x `a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a`/aы y" },
    { "a doubled slash splits a path", Stage::Markdown,
      u("see a//b/c.txt and ") + repeated("a-", 10) + u("a//b-c/d y"),
      "see a//`b/c.txt` and a-a-a-a-a-a-a-a-a-a-a//`b-c/d` y" },
    { "a home path and dotted prefixes stay paths, and a slash after a path character opens none", Stage::Markdown,
      u("~/a-b/c.md ./x/y ../p/q.ts ~/ы ~//a/b x~/a/b"),
      "`~/a-b/c.md` `./x/y` `../p/q.ts` ~/ы ~//`a/b` x~/`a/b`" },
    { "a path ending in a dotted tail before a Cyrillic letter", Stage::Markdown,
      u("x ") + repeated("a/", 5) + repeated("b.", 20) + u("cы y"),
      "x `a/a/a/a/a/b.b.b.b.b.b.b.b.b.b.b.b.b.b.b.b.b.b.b.b`.cы y" },
    { "dotfile-like runs before a Cyrillic letter", Stage::Markdown,
      u("x ") + repeated("..a", 20) + u("ы -.") + repeated("a", 20) + u("ы y"),
      "x .`.a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a`..aы -.aaaaaaaaaaaaaaaaaaaaы y" },
    { "known names next to extensions keep their order", Stage::Markdown,
      u("README.md.txt docker-compose.yml/ a+b@c.json Makefile.lock x.jsx.js"),
      "`README.md`.txt `docker-compose.yml`/ a+b@c.json `Makefile`.lock `x.jsx.js`" },
    { "addresses next to file names leave only the file names wrapped", Stage::Markdown,
      repeated("user@example.com notes.md ", 20) + u("https://a.b/c.md d.md"),
      "user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` user@example.com `notes.md` https://a.b/c.md `d.md`" },
    { "a run of letters before a lone at sign", Stage::Markdown,
      repeated("a", 300) + u(" @ b.md"),
      repeated("a", 300) + u(" @ `b.md`") },
    { "a run of letters before a lone scheme separator", Stage::Markdown,
      repeated("a", 300) + u(" :// c.md"),
      repeated("a", 300) + u(" :// `c.md`") },
    { "a run of letters into an at sign with no domain", Stage::Markdown,
      repeated("a", 300) + u("@ x.md"),
      repeated("a", 300) + u("@ `x.md`") },
    { "a run of letters into a scheme separator with nothing after it", Stage::Markdown,
      repeated("a", 300) + u(":// y.md"),
      repeated("a", 300) + u(":// `y.md`") },
    { "runs of letters each before an e-mail address", Stage::Markdown,
      (repeated("a", 200) + u(" me@example.com notes.md ")).repeated(3),
      (repeated("a", 200) + u(" me@example.com `notes.md` ")).repeated(3) },
    { "runs of letters each before a web address", Stage::Markdown,
      (repeated("a", 200) + u(" https://ex.com/a.md b.md ")).repeated(3),
      (repeated("a", 200) + u(" https://ex.com/a.md `b.md` ")).repeated(3) },
    { "a dotted local part with no domain before an address", Stage::Markdown,
      repeated("a.", 100) + u("@b c@d.e f.md"),
      repeated("a.", 100) + u("@b c@d.e `f.md`") },
    { "underscored letters run into a scheme", Stage::Markdown,
      repeated("a_", 100) + u("b://c/d.md e_f@g.h i.md"),
      repeated("a_", 100) + u("b://c/d.md e_f@g.h `i.md`") },
    { "dotted letters that could each begin a fixed name are no file name", Stage::Markdown,
      u("x ") + repeated("d.", 30) + u("dы y"),
      "x d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.dы y" },
    { "the same dotted letters ending in a known extension are one file name", Stage::Markdown,
      u("x ") + repeated("d.", 30) + u("md y"),
      "x `d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.d.md` y" },
    { "a dotfile in every step of a path before a Cyrillic letter", Stage::Markdown,
      u("x ") + repeated(".a/", 20) + u("ы y"),
      "x `.a/.a/.a/.a/.a/.a/.a/.a/.a/.a/.a/.a/.a/.a/.a/.a/.a/.a/.a/.a`/ы y" },
    { "relative path prefixes back to back are no path", Stage::Markdown,
      u("x ") + repeated("./", 20) + u("ы y"),
      "x ././././././././././././././././././././ы y" },
    { "an UpperCamel run before a Cyrillic letter is left alone", Stage::Markdown,
      u("x ") + repeated("Ab", 30) + u("Cы y"),
      "x AbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbCы y" },
    { "an UpperCamel run before a space is one identifier", Stage::Markdown,
      u("x ") + repeated("Ab", 30) + u("C y"),
      "x `AbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbAbC` y" },
    { "a snake case run before a Cyrillic letter is left alone", Stage::Markdown,
      u("x ") + repeated("a_", 30) + u("ы y"),
      "x a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_ы y" },
    { "a snake case run before a space is one identifier", Stage::Markdown,
      u("x ") + repeated("a_", 30) + u("b y"),
      "x `a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_a_b` y" },
    { "fixed names back to back are each wrapped", Stage::Markdown,
      u("x ") + repeated("Dockerfile.", 10) + u("ы y"),
      "x `Dockerfile`.`Dockerfile`.`Dockerfile`.`Dockerfile`.`Dockerfile`.`Dockerfile`.`Dockerfile`.`Dockerfile`.`Dockerfile`.`Dockerfile`.ы y" },
    { "file names, paths and identifiers one after another", Stage::Markdown,
      repeated("x.md a/b aB ", 5),
      "`x.md` `a/b` `aB` `x.md` `a/b` `aB` `x.md` `a/b` `aB` `x.md` `a/b` `aB` `x.md` `a/b` `aB` " },
    { "identifiers glued to backticks on every side are left alone", Stage::Markdown,
      repeated("aB`", 11),
      repeated("aB`", 11) },
    { "a long run of spaces between words", Stage::Dictionaries,
      u("say open") + repeated(" ", 60) + u("ai and") + repeated(" ", 60) + u("open\n \t ai"),
      "say OpenAI and                                                            OpenAI" },
    { "a text of spaces only", Stage::Dictionaries, repeated(" ", 80),
      "" },
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, AdversarialCleanup, ::testing::ValuesIn(kCases));

} // namespace
} // namespace qrv
