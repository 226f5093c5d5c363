// SPDX-License-Identifier: MIT
#include "processing/AliasDictionaryCategory.h"
#include "processing/DictionaryAliasNormalizer.h"

#include <gtest/gtest.h>

#include <QSet>

namespace qrv {
namespace {

using Lang = RecognitionLanguage;

struct PackSize {
    Lang language;
    const char* category;
    qsizetype rows;
    qsizetype aliases; // what the settings window shows
};

void PrintTo(const PackSize& p, std::ostream* os)
{
    *os << rawValue(p.language).toStdString() << '/' << p.category;
}

// The shipped counts. They are below the full lists where an alias would turn
// an everyday word into a term ("cloud" -> Claude, "как" -> CAC, ...).
const PackSize kPackSizes[] = {
    {Lang::english, "ai-llm", 49, 64},          {Lang::english, "design", 33, 44},
    {Lang::english, "development", 83, 111},    {Lang::english, "infrastructure", 37, 48},
    {Lang::english, "marketing", 30, 36},       {Lang::english, "product", 48, 54},
    {Lang::english, "security", 38, 48},        {Lang::russian, "ai-llm", 49, 117},
    {Lang::russian, "design", 33, 66},          {Lang::russian, "development", 121, 425},
    {Lang::russian, "infrastructure", 37, 73},  {Lang::russian, "marketing", 29, 70},
    {Lang::russian, "product", 48, 101},        {Lang::russian, "security", 38, 91},
    {Lang::ukrainian, "ai-llm", 49, 127},       {Lang::ukrainian, "design", 33, 66},
    {Lang::ukrainian, "development", 119, 420}, {Lang::ukrainian, "infrastructure", 37, 66},
    {Lang::ukrainian, "marketing", 30, 65},     {Lang::ukrainian, "product", 48, 108},
    {Lang::ukrainian, "security", 38, 90},
};

class PackSizes : public ::testing::TestWithParam<PackSize> {};

TEST_P(PackSizes, holdTheirRowsAndAliases)
{
    const PackSize& p = GetParam();
    const QList<DictionaryAlias> pack = DictionaryAliasNormalizer::pack(QString::fromUtf8(p.category), p.language);
    EXPECT_EQ(pack.size(), p.rows);
    EXPECT_EQ(DictionaryAliasNormalizer::aliasCount(QString::fromUtf8(p.category), p.language), p.aliases);
    QSet<QString> canonicals;
    for (const DictionaryAlias& row : pack) {
        EXPECT_FALSE(row.canonical.isEmpty());
        EXPECT_FALSE(canonicals.contains(row.canonical)) << "row listed twice: " << row.canonical.toStdString();
        canonicals.insert(row.canonical);
        for (const QString& alias : row.aliases) {
            EXPECT_EQ(alias, alias.trimmed()) << row.canonical.toStdString();
            if (p.language != Lang::english) {
                EXPECT_NE(alias.compare(row.canonical, Qt::CaseInsensitive), 0)
                    << "a Cyrillic pack alias equals its canonical form: " << alias.toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PackSizes, ::testing::ValuesIn(kPackSizes));

struct PackRow {
    Lang language;
    const char* category;
    qsizetype index;
    const char* canonical;
    std::vector<const char*> aliases;
};

void PrintTo(const PackRow& r, std::ostream* os)
{
    *os << rawValue(r.language).toStdString() << '/' << r.category << '/' << r.canonical;
}

const PackRow kSampleRows[] = {
    {Lang::english, "ai-llm", 0, "Claude", {"claude"}},
    {Lang::english, "ai-llm", 7, "GPT-4o-mini", {"gpt 4o mini", "gpt mini"}},
    {Lang::english, "ai-llm", 15, "ElevenLabs", {"eleven labs", "11 labs"}},
    {Lang::english, "ai-llm", 47, "Pinecone", {"pinecone"}},
    {Lang::english, "design", 20, "Tailwind", {"tailwind"}},
    {Lang::english, "design", 30, "CSS-in-JS", {"css in js", "css-in-js"}},
    {Lang::english, "development", 1, ".env", {"env"}},
    {Lang::english, "development", 3, "README.md", {"readme"}},
    {Lang::english, "development", 4, "AGENTS.md", {"agents.md", "agents.em dee"}},
    {Lang::english, "development", 73, "repository pattern", {"repository pattern"}},
    {Lang::english, "infrastructure", 3, "HTTP/2", {"http 2", "http/2"}},
    {Lang::english, "infrastructure", 32, "Kubernetes", {"kubernetes", "k8s"}},
    {Lang::english, "marketing", 9, "Google Analytics", {"google analytics", "ga"}},
    {Lang::english, "marketing", 16, "Beehiiv", {"beehiiv"}},
    {Lang::english, "product", 16, "A/B test", {"a b test", "ab test"}},
    {Lang::english, "product", 46, "CAC", {"cac"}},
    {Lang::english, "security", 12, "OAuth 2.0", {"oauth 2", "oauth two", "oauth 2.0"}},
    {Lang::english, "security", 34, "1Password", {"1password"}},
    {Lang::russian, "ai-llm", 6, "GPT-4o", {"джипити четыре о", "джипити четыре ноль", "gpt четыре о", "гпт 4о"}},
    {Lang::russian, "ai-llm", 17, "Cursor", {"карсор", "керсор", "кёрсор"}},
    {Lang::russian, "ai-llm", 43, "chain of thought", {"чейн оф сот", "цепочка мыслей", "ланцюжок думок"}},
    {Lang::russian, "design", 5, "wireframe", {"вайрфрейм", "вайр фрейм", "каркас"}},
    {Lang::russian, "design", 28, "viewport", {"вьюпорт", "вью порт", "в\u02BCюпорт"}},
    {Lang::russian,
     "development",
     1,
     "merge request",
     {"мерж реквест", "мёрж реквест", "мердж реквест", "мерч реквест", "merge реквест", "мерж request", "мерж-реквест",
      "мержреквест", "мёрж-реквест", "мерж реквэст", "мерж реквеста", "мерж реквесты"}},
    {Lang::russian, "development", 4, "pull", {"пулл", "запулить", "пулни", "пульни", "пуллни", "пулл реквест"}},
    {Lang::russian,
     "development",
     19,
     "index.html",
     {"индекс html", "индекс аштиемель", "index аштиемель", "индекс точка html", "индекс точка аштиемель"}},
    {Lang::russian, "development", 77, "API key", {"api ключ", "апи ключ", "эйпиай ключ", "api кей"}},
    {Lang::russian, "infrastructure", 9, "Nginx", {"энджин икс", "энжинкс", "энджинкс"}},
    {Lang::russian, "infrastructure", 10, "Traefik", {"трэфик", "трейфик"}},
    {Lang::russian, "marketing", 9, "GA4", {"джи эй четыре", "га четыре", "ga четыре"}},
    {Lang::russian, "marketing", 25, "MQL", {"эм кью эл", "мкюэл", "ем кью ел"}},
    {Lang::russian, "product", 16, "A/B test", {"а б тест", "эй би тест", "а/б тест"}},
    {Lang::russian, "product", 46, "CAC", {"сак", "си эй си"}},
    {Lang::russian, "security", 7, "SHA-256", {"ша 256", "ша два пять шесть"}},
    {Lang::russian, "security", 34, "1Password", {"ван пассворд"}},
    {Lang::ukrainian, "ai-llm", 5, "ChatGPT", {"чат gpt", "чат джипити", "чатгпт", "джипити", "чаджипити"}},
    {Lang::ukrainian, "ai-llm", 32, "token", {"токен", "токени", "токенов", "токенів"}},
    {Lang::ukrainian, "design", 13, "mobile-first", {"мобайл ферст", "сначала мобилка", "спочатку мобільний"}},
    {Lang::ukrainian, "development", 13, "HEAD", {"хед", "хеду", "в хед"}},
    {Lang::ukrainian,
     "development",
     15,
     ".gitignore",
     {"гитигнор", "гит игнор", "гіт ігнор", "джит игнор", "файл гитигнор", "точка гитигнор"}},
    {Lang::ukrainian, "development", 107, "event-driven", {"ивент дривен", "івент дрівен", "подієвий"}},
    {Lang::ukrainian, "development", 108, "dependency injection", {"депенденси инжекшн", "ін\u02BCєкція залежностей"}},
    {Lang::ukrainian, "infrastructure", 32, "Kubernetes", {"кубернетес", "кубер", "кубернетіс"}},
    {Lang::ukrainian, "marketing", 9, "Google Analytics", {"гугл аналитикс", "гугл аналітикс"}},
    {Lang::ukrainian, "product", 10, "north star metric", {"норт стар метрика", "північна зірка"}},
    {Lang::ukrainian, "product", 47, "churn rate", {"черн рейт", "уровень оттока", "рівень відтоку"}},
    {Lang::ukrainian, "security", 7, "SHA-256", {"ша 256", "ша два пять шесть", "ша двісті п\u02BCятдесят шість"}},
    {Lang::ukrainian, "security", 22, "SQL injection", {"sql ін\u02BCєкція"}},
};

class SampleRows : public ::testing::TestWithParam<PackRow> {};

TEST_P(SampleRows, areTranscribedExactly)
{
    const PackRow& r = GetParam();
    const QList<DictionaryAlias> pack = DictionaryAliasNormalizer::pack(QString::fromUtf8(r.category), r.language);
    ASSERT_LT(r.index, pack.size());
    QStringList aliases;
    for (const char* alias : r.aliases)
        aliases.append(QString::fromUtf8(alias));
    EXPECT_EQ(pack.at(r.index), (DictionaryAlias{QString::fromUtf8(r.canonical), aliases}));
}

INSTANTIATE_TEST_SUITE_P(Table, SampleRows, ::testing::ValuesIn(kSampleRows));

TEST(AliasPacks, theToolkitRowStandsBetweenWhisperAndElevenLabs)
{
    for (const Lang language : {Lang::english, Lang::russian, Lang::ukrainian}) {
        const QList<DictionaryAlias> pack = DictionaryAliasNormalizer::pack(QStringLiteral("ai-llm"), language);
        ASSERT_EQ(pack.size(), 49);
        EXPECT_EQ(pack.at(13).canonical, QStringLiteral("Whisper"));
        EXPECT_EQ(pack.at(14).canonical, QStringLiteral("whisper.cpp"));
        EXPECT_EQ(pack.at(14).aliases.size(), language == Lang::russian ? 1 : 2);
        EXPECT_EQ(pack.at(15).canonical, QStringLiteral("ElevenLabs"));
    }
}

TEST(AliasPacks, theCyrillicPacksShareTheEnglishCanonicalForms)
{
    for (const AliasDictionaryCategory& category : AliasDictionaryCategory::all()) {
        QStringList english;
        for (const DictionaryAlias& row : DictionaryAliasNormalizer::pack(category.id, Lang::english))
            english.append(row.canonical);
        for (const Lang language : {Lang::russian, Lang::ukrainian}) {
            QStringList common;
            for (const DictionaryAlias& row : DictionaryAliasNormalizer::pack(category.id, language)) {
                if (english.contains(row.canonical))
                    common.append(row.canonical);
            }
            QStringList expected = english;
            expected.removeIf([&](const QString& c) { return !common.contains(c); });
            EXPECT_EQ(common, expected) << "common rows keep their relative order: " << category.id.toStdString();
        }
    }
}

} // namespace
} // namespace qrv
