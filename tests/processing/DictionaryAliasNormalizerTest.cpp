// SPDX-License-Identifier: MIT
#include "processing/DictionaryAliasNormalizer.h"
#include "processing/AliasDictionaryCategory.h"

#include "support/Utf8Text.h"

#include <gtest/gtest.h>

namespace qrv {
namespace {

using Lang = RecognitionLanguage;

QStringList ids(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* id : list)
        result.append(u(id));
    return result;
}

struct RewriteCase {
    const char* name;
    Lang language;
    std::vector<const char*> categories;
    const char* input;
    const char* expected;
};

void PrintTo(const RewriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class Rewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(Rewrite, givesTheWrittenForm)
{
    const RewriteCase& c = GetParam();
    QStringList categories;
    for (const char* id : c.categories)
        categories.append(u(id));
    const auto result = DictionaryAliasNormalizer::apply(u(c.input), categories, c.language);
    EXPECT_EQ(result.text.toStdString(), std::string(c.expected)) << c.name;
}

const RewriteCase kRewriteCases[] = {
    // Trimming and the empty cases.
    {"a text is trimmed even with no category on", Lang::russian, {}, "  привет  ", "привет"},
    {"a blank text comes back empty", Lang::english, {"ai-llm"}, " \n\t ", ""},
    {"the automatic language only trims", Lang::automatic, {"ai-llm"}, "  open ai ", "open ai"},
    {"an unknown category changes nothing", Lang::english, {"cooking"}, "open ai", "open ai"},
    {"a legacy category id selects today's pack", Lang::english, {"aiPrompting"}, "open ai", "OpenAI"},
    // Matching.
    {"aliases match in any letter case", Lang::english, {"ai-llm"}, "OPEN AI rocks", "OpenAI rocks"},
    {"a space in an alias matches runs of whitespace and line breaks",
     Lang::english,
     {"ai-llm"},
     "open   ai and open\nai",
     "OpenAI and OpenAI"},
    {"the longer alias wins over the shorter one inside it",
     Lang::english,
     {"ai-llm"},
     "gpt 4o mini and gpt 4o",
     "GPT-4o-mini and GPT-4o"},
    {"an alias equal to its canonical form but for case is dropped",
     Lang::english,
     {"development"},
     "docker",
     "docker"},
    {"Cyrillic letter case is folded", Lang::russian, {"ai-llm"}, "КЛОД, помоги", "Claude, помоги"},
    {"an alias inside a longer word stays", Lang::russian, {"development"}, "пушка", "пушка"},
    {"punctuation bounds an alias", Lang::russian, {"development"}, "пуш, (пуш)", "push, (push)"},
    {"a hyphen bounds an alias", Lang::russian, {"development"}, "пуш-уведомление", "push-уведомление"},
    {"a digit or an underscore touching an alias keeps it", Lang::russian, {"development"}, "пуш2 пуш_x", "пуш2 пуш_x"},
    {"the first row that claims an alias keeps it",
     Lang::russian,
     {"development"},
     "закоммить и сделай пулл реквест",
     "commit и сделай pull request"},
    {"an alias seen before ignoring diacritics is dropped",
     Lang::russian,
     {"development"},
     "мерж реквест и мёрж реквест",
     "merge request и мёрж реквест"},
    {"the Ukrainian apostrophe is a letter inside an alias",
     Lang::ukrainian,
     {"security"},
     "ша двісті п\u02BCятдесят шість",
     "SHA-256"},
    {"the Ukrainian apostrophe after an alias keeps it whole",
     Lang::ukrainian,
     {"design"},
     "в\u02BCюпорт та в\u02BCюпорт\u02BCи",
     "viewport та в\u02BCюпорт\u02BCи"},
    // Canonical forms already in the text, or just inserted, stay as they are.
    {"a file name already written stays",
     Lang::english,
     {"development"},
     "edit README.md and readme",
     "edit README.md and README.md"},
    {"a dotfile already written stays", Lang::english, {"development"}, "copy .env from env", "copy .env from .env"},
    {"a version already written stays", Lang::english, {"security"}, "OAuth 2.0 or oauth 2", "OAuth 2.0 or OAuth 2.0"},
    {"an alias that covers a canonical form replaces it",
     Lang::english,
     {"development"},
     "a rest api call",
     "a REST call"},
    {"an inserted form is not rewritten again", Lang::russian, {"development"}, "сделай гит пуш", "сделай git push"},
    // English packs.
    {"cloud is left as the word it is",
     Lang::english,
     {"ai-llm"},
     "we host it in the cloud",
     "we host it in the cloud"},
    {"cloud code becomes the product", Lang::english, {"ai-llm"}, "ask cloud code", "ask Claude Code"},
    {"gtm in any case becomes the tag manager",
     Lang::english,
     {"marketing"},
     "gtm and GTM",
     "Google Tag Manager and Google Tag Manager"},
    {"ga becomes analytics but ga4 stays", Lang::english, {"marketing"}, "ga and ga4", "Google Analytics and ga4"},
    {"docker compose is a canonical form of its own in infrastructure",
     Lang::english,
     {"infrastructure"},
     "docker compose",
     "docker compose"},
    {"with development on docker compose becomes the file",
     Lang::english,
     {"infrastructure", "development"},
     "docker compose",
     "docker-compose.yml"},
    {"two factor and single sign on", Lang::english, {"security"}, "two factor and single sign on", "2FA and SSO"},
    {"development spoken forms", Lang::english, {"development"}, "k8s, s three, use state", "Kubernetes, S3, useState"},
    {"one password stays a phrase", Lang::english, {"security"}, "use one password", "use one password"},
    // Russian packs.
    {"каркас is not taken for Cursor",
     Lang::russian,
     {"ai-llm"},
     "Открой каркас и попроси клод код",
     "Открой каркас и попроси Claude Code"},
    {"file names with the dot spoken",
     Lang::russian,
     {"development"},
     "открой индекс точка html и main питон",
     "открой index.html и main.py"},
    {"как stays a word, отток is churn", Lang::russian, {"product"}, "как считать отток", "как считать churn"},
    {"Ukrainian forms in the Russian packs",
     Lang::russian,
     {"security"},
     "включи двухфакторка и шифрування",
     "включи 2FA и encryption"},
    {"докер композ goes to development when it came first",
     Lang::russian,
     {"development", "infrastructure"},
     "докер композ",
     "docker-compose.yml"},
    {"докер композ goes to infrastructure when it came first",
     Lang::russian,
     {"infrastructure", "development"},
     "докер композ",
     "Docker Compose"},
    {"кёрсор and чёрн fold onto earlier aliases and stay",
     Lang::russian,
     {"ai-llm", "product"},
     "кёрсор чёрн керсор черн",
     "кёрсор чёрн Cursor churn"},
    {"каркас is a wireframe in design", Lang::russian, {"development", "ai-llm", "design"}, "каркас", "wireframe"},
    {"температура stays an everyday word", Lang::russian, {"ai-llm"}, "у меня температура", "у меня температура"},
    // Ukrainian packs.
    {"Ukrainian product names", Lang::ukrainian, {"ai-llm"}, "попроси чаджипити і клод", "попроси ChatGPT і Claude"},
    {"an alias with its preposition",
     Lang::ukrainian,
     {"development"},
     "відкат на стейджинг через пул реквест",
     "rollback staging через pull request"},
    {"голова stays a head", Lang::ukrainian, {"development"}, "голова болить", "голова болить"},
    {"Ukrainian product terms",
     Lang::ukrainian,
     {"product"},
     "рівень відтоку і північна зірка",
     "churn rate і north star metric"},
    {"каркас is a wireframe whichever category came first",
     Lang::ukrainian,
     {"ai-llm", "design"},
     "каркас",
     "wireframe"},
};

INSTANTIATE_TEST_SUITE_P(Table, Rewrite, ::testing::ValuesIn(kRewriteCases));

TEST(DictionaryAliasNormalizer, reportsReplacementsLongestAliasFirstWithTheirCounts)
{
    const auto result = DictionaryAliasNormalizer::apply(QStringLiteral("I use open ai and chat gpt"), ids({"ai-llm"}),
                                                         Lang::english);
    EXPECT_EQ(result.text, QStringLiteral("I use OpenAI and ChatGPT"));
    const QList<DictionaryAliasReplacement> expected{
        {QStringLiteral("chat gpt"), QStringLiteral("ChatGPT"), 1},
        {QStringLiteral("open ai"), QStringLiteral("OpenAI"), 1},
    };
    EXPECT_EQ(result.replacements, expected);

    const auto twice = DictionaryAliasNormalizer::apply(QStringLiteral("open  ai, then OPEN\nAI"), ids({"ai-llm"}),
                                                        Lang::english);
    ASSERT_EQ(twice.replacements.size(), 1);
    EXPECT_EQ(twice.replacements.first().count, 2);
}

TEST(DictionaryAliasNormalizer, nothingMatchedGivesNoReplacements)
{
    const auto result = DictionaryAliasNormalizer::apply(QStringLiteral("  привет  "), {}, Lang::russian);
    EXPECT_EQ(result.text, QStringLiteral("привет"));
    EXPECT_TRUE(result.replacements.isEmpty());
}

TEST(DictionaryAliasNormalizer, entriesAreCleanedDeduplicatedAndLongestFirst)
{
    const QList<DictionaryAlias> rows{
        {QStringLiteral("Docker"), {QStringLiteral("docker"), QStringLiteral("  докер "), QStringLiteral(" ")}},
        {QStringLiteral("pull request"), {QStringLiteral("пулл реквест")}},
        {QStringLiteral("pull"), {QStringLiteral("ПУЛЛ РЕКВЕСТ"), QStringLiteral("пулл")}},
        {QStringLiteral("merge request"), {QStringLiteral("мерж"), QStringLiteral("мёрж")}},
        {QStringLiteral("b"), {QStringLiteral("ab"), QStringLiteral("aa")}},
    };
    const QList<DictionaryAliasNormalizer::Entry> expected{
        {QStringLiteral("пулл реквест"), QStringLiteral("pull request")},
        {QStringLiteral("докер"), QStringLiteral("Docker")},
        {QStringLiteral("мерж"), QStringLiteral("merge request")},
        {QStringLiteral("пулл"), QStringLiteral("pull")},
        {QStringLiteral("aa"), QStringLiteral("b")},
        {QStringLiteral("ab"), QStringLiteral("b")},
    };
    EXPECT_EQ(DictionaryAliasNormalizer::entries(rows), expected);
}

TEST(DictionaryAliasNormalizer, automaticAndUnknownCategoriesHaveNoAliases)
{
    for (const AliasDictionaryCategory& category : AliasDictionaryCategory::all())
        EXPECT_EQ(DictionaryAliasNormalizer::aliasCount(category.id, Lang::automatic), 0);
    EXPECT_EQ(DictionaryAliasNormalizer::aliasCount(QStringLiteral("cooking"), Lang::english), 0);
    EXPECT_EQ(DictionaryAliasNormalizer::pack(QStringLiteral("developer"), Lang::russian),
              DictionaryAliasNormalizer::pack(QStringLiteral("development"), Lang::russian));
    EXPECT_EQ(DictionaryAliasNormalizer::aliasCount(QStringLiteral("ai-llm"), Lang::english), 64);
}

TEST(DictionaryAliasNormalizer, aCategoryListedTwiceCountsOnce)
{
    const auto once = DictionaryAliasNormalizer::apply(QStringLiteral("open ai"), ids({"ai-llm"}), Lang::english);
    const auto twice = DictionaryAliasNormalizer::apply(QStringLiteral("open ai"), ids({"ai-llm", "ai-llm"}),
                                                        Lang::english);
    EXPECT_EQ(once.text, twice.text);
    EXPECT_EQ(once.replacements, twice.replacements);
    EXPECT_EQ(DictionaryAliasNormalizer::builtInAliases(ids({"ai-llm", "ai-llm"}), Lang::english).size(), 98);
}

struct LegacyId {
    const char* id;
    const char* canonical;
};

TEST(AliasDictionaryCategory, mapsLegacyIdsExactly)
{
    const LegacyId cases[] = {
        {"developer", "development"},
        {"aiPrompting", "ai-llm"},
        {"productManager", "product"},
        {"designer", "design"},
        {"Developer", "Developer"},
        {"security", "security"},
        {"", ""},
    };
    for (const LegacyId& c : cases)
        EXPECT_EQ(AliasDictionaryCategory::canonicalID(u(c.id)), u(c.canonical)) << c.id;
    QStringList order;
    for (const AliasDictionaryCategory& category : AliasDictionaryCategory::all())
        order.append(category.id + QLatin1Char('=') + category.nameKey);
    EXPECT_EQ(order,
              QStringList({QStringLiteral("development=dictionary.development"),
                           QStringLiteral("ai-llm=dictionary.ai_llm"), QStringLiteral("product=dictionary.product"),
                           QStringLiteral("design=dictionary.design"), QStringLiteral("marketing=dictionary.marketing"),
                           QStringLiteral("security=dictionary.security"),
                           QStringLiteral("infrastructure=dictionary.infrastructure")}));
}

} // namespace
} // namespace qrv
