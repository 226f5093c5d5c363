// SPDX-License-Identifier: MIT
// The hand-written path, file-name and identifier scans against the regular
// expressions they stand for, searched left to right by the pattern engine:
// the same spans on a table of edge cases, on long runs of the shapes that
// made the search slow, and on many short texts drawn from the characters
// that matter, over whole texts and over parts of them.
#include "processing/TechnicalTokenScan.h"
#include "processing/IcuRegex.h"

#include <QString>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace qrv;

namespace {

using Spans = std::vector<std::pair<qsizetype, qsizetype>>;
using Scan = void (*)(QStringView, qsizetype, qsizetype, std::vector<TechnicalTokenScan::Span>&);

struct Rule {
    const char* name;
    QString pattern;
    Scan scan;
};

const std::vector<Rule>& rules()
{
    static const std::vector<Rule> list{
        {"path",
         QStringLiteral(R"((?<![\w`])(?:~\/|\.{1,2}\/|\/)?(?:[A-Za-z0-9_@+.-]+\/)+[A-Za-z0-9_@+.-]+)"
                        R"((?:\.[A-Za-z0-9]+)?(?![\w`]))"),
         &TechnicalTokenScan::paths},
        {"file name",
         QStringLiteral(R"((?<![\w`])(?:\.[A-Za-z][A-Za-z0-9_.-]*|Dockerfile|Makefile|README\.md|package-lock\.json)"
                        R"(|package\.json|tsconfig\.json|docker-compose\.ya?ml|[A-Za-z0-9_@+-][A-Za-z0-9_@+.-]*\.)"
                        R"((?:swift|js|jsx|ts|tsx|vue|py|go|rs|java|kt|html|css|scss|json|yml|yaml|toml|xml|md|txt)"
                        R"(|plist|sh|zsh|bash|sql|mjs|cjs|lock|env))(?![\w`]))"),
         &TechnicalTokenScan::fileNames},
        {"identifier",
         QStringLiteral(R"((?<![\w`])(?:[a-z]+[A-Z][A-Za-z0-9]*|[A-Z][a-z0-9]+[A-Z][A-Za-z0-9]+)"
                        R"(|[A-Za-z][A-Za-z0-9]*_[A-Za-z0-9_]+|[A-Za-z_][A-Za-z0-9_]*\(\))(?![\w`]))"),
         &TechnicalTokenScan::identifiers},
    };
    return list;
}

Spans bySearch(const Rule& rule, const QString& text, qsizetype start, qsizetype end)
{
    static std::vector<std::shared_ptr<const IcuRegex>> compiled;
    if (compiled.empty()) {
        for (const Rule& r : rules())
            compiled.push_back(IcuRegex::compile(r.pattern, IcuRegex::Case::Sensitive));
    }
    const IcuRegex& regex = *compiled.at(static_cast<size_t>(&rule - rules().data()));
    Spans spans;
    const auto scanner = regex.scanner(text);
    const auto found = scanner->findAll(start, end);
    EXPECT_TRUE(found.has_value()) << rule.name << ": " << text.toStdString();
    if (found) {
        for (const IcuRegex::Match& m : *found)
            spans.emplace_back(m.whole.start, m.whole.end);
    }
    return spans;
}

Spans byScan(const Rule& rule, const QString& text, qsizetype start, qsizetype end)
{
    std::vector<TechnicalTokenScan::Span> found;
    rule.scan(text, start, end, found);
    Spans spans;
    for (const TechnicalTokenScan::Span& span : found)
        spans.emplace_back(span.start, span.end);
    return spans;
}

TEST(TechnicalTokenScan, findsWhatTheSearchFindsOnEdgeCases)
{
    const char16_t* const texts[] = {
        u"",
        // Paths: prefixes, steps, doubled and trailing slashes, endings.
        u"src/components/Button.tsx ./scripts/run.sh ../lib/util.py ~/projects/app/notes.md /etc/nginx/nginx.conf",
        u"./a ../a ~/a /a .../a/b ./../a/b ~./a/b ~~/a/b /./a x~/a/b a//b/c a/b//c a/b/ a/ /a/ //a/b",
        u"../a/b\u044b ./a/b\u044b ~/a/b\u044b /a/b\u044b a/b/c\u044b a/b-\u044b a/b.c\u044b a/.b a/b. a/b.-",
        u"a-a-a-a/\u044b a-a-a-a/b-\u044b a/a/a/a/a\u044b a/b.c.d.e\u044b a@b/c+d/e.f @/+ -/- ./. ../..",
        u"a/b`c a/b_ a/b_\u044b a/b\u0301 a/b\u200d a/b\u203f a/b\u0663 a/b\U0001D400 a/b\U0001F600 a/b c/d",
        // File names: dotfiles, fixed names, extensions and what follows them.
        u"README.md.txt docker-compose.yml/ a+b@c.json Makefile.lock x.jsx.js .env .env.local .a-b.c_ .1a .a\u044b",
        u"Dockerfile Dockerfiles Dockerfile_ Makefile\u044b package.json package-lock.json tsconfig.json.md",
        u"docker-compose.yaml docker-compose.yml docker-compose.yamlx a.js a.jsx a.jsy a.ts.tsx a.md\u044b a.md_",
        u"a.swift a.js a.jsx a.ts a.tsx a.vue a.py a.go a.rs a.java a.kt a.html a.css a.scss a.json a.yml a.yaml",
        u"a.toml a.xml a.md a.txt a.plist a.sh a.zsh a.bash a.sql a.mjs a.cjs a.lock a.env a.docx a.jpeg a.c a.j",
        u"a.b.c.md\u044b a.md.b a..md -a.md @a.md +a.md _a.md 1.md a.MD a.md` `a.md a.md\u0301 \U0001D400a.md",
        // Identifiers: each alternative, and where each stops.
        u"useState MyViewModel max_retry_count fetchData() init() __init__() foo_bar_ aB Ab AbC AbCd A1B2 a1B",
        u"xABCDEFGHIJKLMNOPQRSTUVWXYZ\u044b AbCdEfGhIjKlMnOpQrStUvWxYz_x aBBBBBBBBBB_ a_ _a a__b a_b() a() _()",
        u"aB\u044b aB` aB_ aB( aB() aB()x aB()\u044b aB(x) Ab1C a-bC a.bC a/bC \u044baB \U0001D400aB \U0001F600aB",
        u"aB\u0301 aB\u200d aB\u200c aB\u203f aB\u0663 `aB aB\u00a0x \u0301aB",
    };
    for (const Rule& rule : rules()) {
        for (const char16_t* text : texts) {
            const QString s = QString::fromUtf16(text);
            EXPECT_EQ(byScan(rule, s, 0, s.size()), bySearch(rule, s, 0, s.size()))
                << rule.name << ": " << s.toStdString();
        }
    }
}

TEST(TechnicalTokenScan, findsWhatTheSearchFindsOnLongRuns)
{
    const char* const shapes[][2] = {
        {"a.", "a\u044b"}, {"a.", "md"},       {"d.", "\u044b"},     {"Dockerfile.", "\u044b"}, {"..a", "\u044b"},
        {"-.a", "\u044b"}, {"a-", "a/\u044b"}, {"a-", "a/b-\u044b"}, {"a/", "a\u044b"},         {".a/", "\u044b"},
        {"~/a", "\u044b"}, {"./", "\u044b"},   {"../", "a/b"},       {"a.md/", "\u044b"},       {"/a", "\u044b"},
        {"aB", "\u044b"},  {"Ab", "C\u044b"},  {"a_", "\u044b"},     {"_a", "()\u044b"},        {"a.", "B"},
    };
    for (const Rule& rule : rules()) {
        for (const auto& shape : shapes) {
            const QString piece = QString::fromUtf8(shape[0]);
            const QString text = piece.repeated(int(600 / piece.size())) + QString::fromUtf8(shape[1]);
            EXPECT_EQ(byScan(rule, text, 0, text.size()), bySearch(rule, text, 0, text.size()))
                << rule.name << ": " << shape[0] << "… " << shape[1];
        }
    }
}

TEST(TechnicalTokenScan, findsWhatTheSearchFindsOnManyShortTexts)
{
    // Single characters each class tells apart, word characters outside
    // ASCII (a letter, a combining mark, a supplementary letter), and the
    // pieces the patterns spell out.
    const char16_t* const pieces[] = {
        u"a",      u"B", u"d",          u"7",          u".",
        u"_",      u"-", u"/",          u"@",          u":",
        u"\u044b", u" ", u"`",          u"(",          u")",
        u"~",      u"+", u"\u0301",     u"\U0001D400", u"md",
        u"js",     u"x", u"Dockerfile", u"README.md",  u"docker-compose.y",
        u"ml",
    };
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int i = 0; i < 6000; ++i) {
        QString text;
        const int n = length(random);
        for (int k = 0; k < n; ++k)
            text += QString::fromUtf16(pieces[pick(random)]);
        std::uniform_int_distribution<qsizetype> position(0, text.size());
        qsizetype start = position(random);
        qsizetype end = position(random);
        if (start > end)
            std::swap(start, end);
        for (const Rule& rule : rules()) {
            ASSERT_EQ(byScan(rule, text, 0, text.size()), bySearch(rule, text, 0, text.size()))
                << rule.name << ": " << text.toStdString();
            ASSERT_EQ(byScan(rule, text, start, end), bySearch(rule, text, start, end))
                << rule.name << " in [" << start << ", " << end << "): " << text.toStdString();
        }
    }
}

} // namespace
