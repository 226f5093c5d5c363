// SPDX-License-Identifier: MIT
// The one-pass address scan against the regular expression it stands for,
// searched left to right by the pattern engine: the same spans on a table of
// edge cases and on many short texts drawn from the characters that matter.
#include "processing/AddressScan.h"
#include "processing/IcuRegex.h"

#include <QString>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace qrv;

namespace {

const QString kPattern = QStringLiteral(
    R"([A-Za-z][A-Za-z0-9+.-]*://[^\s`]*|[A-Za-z0-9_.+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+)");

std::vector<std::pair<qsizetype, qsizetype>> bySearch(const QString& text)
{
    static const auto regex = IcuRegex::compile(kPattern, IcuRegex::Case::Sensitive);
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    const auto found = regex->findAll(text);
    EXPECT_TRUE(found.has_value()) << text.toStdString();
    if (found) {
        for (const IcuRegex::Match& m : *found)
            spans.emplace_back(m.whole.start, m.whole.end);
    }
    return spans;
}

std::vector<std::pair<qsizetype, qsizetype>> byScan(const QString& text)
{
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    for (const IcuRegex::Span& span : AddressScan::find(text))
        spans.emplace_back(span.start, span.end);
    return spans;
}

TEST(AddressScan, findsWhatTheSearchFindsOnEdgeCases)
{
    const char16_t* const texts[] = {
        u"",
        u"https://example.com/a?b=c#d and more",
        u"write to dev.team@example.md today",
        u"me@notes.md, you@a.b.c. and x@y",
        u"a@b@c.d",
        u"a@b.c@d.e",
        u"x_y://z w_v@q.r",
        u"9a://b _://c -a://d a://",
        u"mailto:me@example.com",
        u"http://a.b/c`d http://e.f g",
        u"user@-a-.b-c- user@a..b user@a.-b user@.a.b",
        u"a.b.c.d@e.f.g.h://i",
        u"s://a\u00a0b s://c\u2003d s://e\u3000f s://g\u200bh s://i\u0085j s://k\u000bl s://m\u2028n",
        u"s://\U0001F600x y \U0001F600@a.b \u044b@a.b a\u044b@c.d",
        u"aaaa aaa @ aaaa ://",
        u"ftp+ssh.v2-x://host/path",
        u"1@2.3 _@_._ +@a.b-",
    };
    for (const char16_t* text : texts) {
        const QString s = QString::fromUtf16(text);
        EXPECT_EQ(byScan(s), bySearch(s)) << s.toStdString();
    }
}

TEST(AddressScan, findsWhatTheSearchFindsOnManyShortTexts)
{
    // The characters each class tells apart, plus white space of several
    // kinds, a backtick and a Cyrillic letter.
    const char16_t alphabet[] = {u'a', u'Z', u'7',      u'_',  u'.', u'+',      u'-', u'@', u':',
                                 u'/', u' ', u'\u00a0', u'\t', u'`', u'\u044b', u'h', u'/'};
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> pick(0, int(std::size(alphabet)) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int i = 0; i < 20000; ++i) {
        QString text;
        const int n = length(random);
        for (int k = 0; k < n; ++k)
            text += QChar(alphabet[pick(random)]);
        // Seed real addresses into some of them.
        if (i % 3 == 0)
            text.insert(text.size() / 2, i % 2 ? QStringLiteral("a://b") : QStringLiteral("x@y.z"));
        ASSERT_EQ(byScan(text), bySearch(text)) << text.toStdString();
    }
}

TEST(AddressScan, longRunsWithoutAnAddressFindNothing)
{
    for (const char* tail : {" @", " ://", "@", "@.", "@a"}) {
        const QString text = QString(5000, QLatin1Char('a')) + QString::fromLatin1(tail);
        EXPECT_TRUE(AddressScan::find(text).empty()) << tail;
    }
    // A run of letters straight before "://" is a scheme: the whole run is one address.
    const QString scheme = QString(5000, QLatin1Char('a')) + QStringLiteral("://");
    ASSERT_EQ(AddressScan::find(scheme).size(), 1u);
    EXPECT_EQ(AddressScan::find(scheme).front().start, 0);
    EXPECT_EQ(AddressScan::find(scheme).front().end, scheme.size());
    const QString withAddress = QString(5000, QLatin1Char('a')) + QStringLiteral(" me@example.com");
    const auto found = AddressScan::find(withAddress);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().start, 5001);
    EXPECT_EQ(found.front().end, withAddress.size());
}

} // namespace
