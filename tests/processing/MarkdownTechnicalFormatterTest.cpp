// SPDX-License-Identifier: MIT
#include "processing/MarkdownTechnicalFormatter.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace qrv {
namespace {

struct FormatCase {
    const char* name;
    const char* input;
    const char* expected;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class MarkdownFormatting : public ::testing::TestWithParam<FormatCase> {};

TEST_P(MarkdownFormatting, wrapsTechnicalTokens)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(MarkdownTechnicalFormatter::format(QString::fromUtf8(c.input)).toStdString(), std::string(c.expected))
        << c.name;
}

const FormatCase kFormatCases[] = {
    {"an empty text stays empty", "", ""},
    {"a text without technical tokens is returned character for character", "Привет!  Как дела?\nВсё хорошо, спасибо.",
     "Привет!  Как дела?\nВсё хорошо, спасибо."},
    {"text between backticks is never changed", "see `src/app/main.swift` and `fooBar`",
     "see `src/app/main.swift` and `fooBar`"},
    {"after an unmatched backtick the rest stays as it is", "open src/a.ts then `src/b.ts or fooBar",
     "open `src/a.ts` then `src/b.ts or fooBar"},
    {"tokens glued to a code span are left alone", "fooBar`x` a.md`y` and `z`init()",
     "fooBar`x` a.md`y` and `z`init()"},
    {"a branch name glued to a code span is left alone", "ветка main`x` and branch dev-1 `y`",
     "ветка main`x` and branch `dev-1` `y`"},
    {"a token beside a code span with a space between is wrapped", "`x` fooBar `y`", "`x` `fooBar` `y`"},
    {"a relative path with a file name is one span", "Open src/components/Button.tsx now",
     "Open `src/components/Button.tsx` now"},
    {"a dot-slash prefix is part of the path", "run ./scripts/run.sh first", "run `./scripts/run.sh` first"},
    {"a dot-dot-slash prefix is part of the path", "see ../lib/util.py", "see `../lib/util.py`"},
    {"a tilde prefix is part of the path", "в ~/projects/app/notes.md лежит", "в `~/projects/app/notes.md` лежит"},
    {"an absolute path keeps its leading slash inside the span", "edit /etc/nginx/nginx.conf please",
     "edit `/etc/nginx/nginx.conf` please"},
    {"after a doubled slash the path begins behind it, never between the two slashes", "see a//b/c.txt or ~//d/e",
     "see a//`b/c.txt` or ~//`d/e`"},
    {"a slash glued to a tilde after a word begins no absolute path", "x~/a/b and в x~/Проект/a.txt",
     "x~/`a/b` and в x~/`Проект/a.txt`"},
    {"a file name ending a sentence leaves its full stop outside", "Check README.md.", "Check `README.md`."},
    {"known file names and dotfiles are wrapped", "Dockerfile, Makefile and .env here",
     "`Dockerfile`, `Makefile` and `.env` here"},
    {"a file name in Cyrillic text is wrapped", "открой файл config.yaml и поправь",
     "открой файл `config.yaml` и поправь"},
    {"an extension outside the list is not a file name", "send notes.docx and photo.jpeg",
     "send notes.docx and photo.jpeg"},
    {"a command with its arguments is one span", "then git commit -m fix and push",
     "then `git commit -m fix and push`"},
    {"a seventh argument of a command stays outside", "git log --oneline -n 5 --graph --all --stat",
     "`git log --oneline -n 5 --graph --all` --stat"},
    {"docker compose with a space is a command", "run docker compose up -d", "run `docker compose up -d`"},
    {"a command with a web address is not wrapped, nor is any piece of the address",
     "curl https://example.com/api/v1 now", "curl https://example.com/api/v1 now"},
    {"an e-mail address is not wrapped", "write to dev.team@example.md today", "write to dev.team@example.md today"},
    {"ignored product names are not wrapped", "OpenAI and GitHub and ChatGPT", "OpenAI and GitHub and ChatGPT"},
    {"camel case identifiers are wrapped", "вызови useState и MyViewModel", "вызови `useState` и `MyViewModel`"},
    {"a snake case identifier is wrapped", "set max_retry_count to 3", "set `max_retry_count` to 3"},
    {"a camel case name keeps its parentheses outside", "call fetchData() now", "call `fetchData`() now"},
    {"a lower-case name keeps its parentheses inside", "call init() now", "call `init()` now"},
    {"leading underscores stay inside the span", "call __init__() now", "call `__init__()` now"},
    {"a trailing underscore stays inside the span", "set foo_bar_ now", "set `foo_bar_` now"},
    {"a branch name after a Russian word for branch is wrapped", "переключись на ветку main",
     "переключись на ветку `main`"},
    {"a branch name after a Ukrainian word for branch is wrapped", "створи гілку fix-42", "створи гілку `fix-42`"},
    {"a branch name with a slash gives one span", "ветка feature/login-form готова",
     "ветка `feature/login-form` готова"},
    {"a branch word in capitals still counts", "BRANCH release-1 is out", "BRANCH `release-1` is out"},
    {"a branch is never named to", "push the branch to GitHub", "push the branch to GitHub"},
    {"a branch is never named into", "merge the branch into the release", "merge the branch into the release"},
    {"a branch is never named from", "the branch from yesterday", "the branch from yesterday"},
    {"a branch is never named on", "the branch on the server", "the branch on the server"},
    {"a branch is never named in", "the branch in question", "the branch in question"},
    {"a branch is never named at", "the branch at the top", "the branch at the top"},
    {"a branch is never named for", "a branch for the fix", "a branch for the fix"},
    {"a branch is never named with", "a branch with two commits", "a branch with two commits"},
    {"a branch is never named and", "the branch and the tag", "the branch and the tag"},
    {"a function word in capitals is no branch either", "push the branch TO origin", "push the branch TO origin"},
    {"a Russian function word after the branch word is left alone", "залей ветку на сервер", "залей ветку на сервер"},
    {"a Ukrainian function word after the branch word is left alone", "злий гілку з main", "злий гілку з main"},
    {"a name that starts like a function word is still a branch", "branch into-prod is ready",
     "branch `into-prod` is ready"},
    {"a path under a folder with a Russian name is one span", "открой Проект-Ромашка/config.json и поправь",
     "открой `Проект-Ромашка/config.json` и поправь"},
    {"a path under a folder with a Ukrainian name is one span", "відкрий Проєкт-Ромашка/src/main.cpp.",
     "відкрий `Проєкт-Ромашка/src/main.cpp`."},
    {"a Cyrillic path with a tilde in front keeps it inside", "лежит в ~/Документы/Отчёты/итоги.txt, смотри",
     "лежит в `~/Документы/Отчёты/итоги.txt`, смотри"},
    {"a Ukrainian apostrophe stays inside the path", "файл Обʼєкти/план.md готовий", "файл `Обʼєкти/план.md` готовий"},
    {"an absolute path of Cyrillic folders is one span", "в /home/Юля/Проекты есть", "в `/home/Юля/Проекты` есть"},
    {"a Cyrillic folder followed by an ASCII folder is one span", "в Проект-Ромашка/src всё",
     "в `Проект-Ромашка/src` всё"},
    {"Cyrillic words joined by a slash are not a path", "да и/или нет, 60 км/ч", "да и/или нет, 60 км/ч"},
    {"a run of capitals ending in a Cyrillic letter is left alone", "xABCDEFGHIJKLMNOPQRSTUVWXYZы",
     "xABCDEFGHIJKLMNOPQRSTUVWXYZы"},
    {"an UpperCamel run ending in an underscore word is taken as snake case", "AbCdEfGhIjKlMnOpQrStUvWxYz_x",
     "`AbCdEfGhIjKlMnOpQrStUvWxYz_x`"},
};

INSTANTIATE_TEST_SUITE_P(Table, MarkdownFormatting, ::testing::ValuesIn(kFormatCases));

TEST(MarkdownFormattingHazards, backtrackingInputsFinishAtOnce)
{
    // The nested identifier patterns took minutes on these; the flattened ones
    // are linear. A generous bound only keeps a regression from hanging.
    const QStringList inputs{
        QStringLiteral("xABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZы"),
        QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYzAbCdEfGhIjKlMnOpQrStUvWxYzé"),
        QStringLiteral("aBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB_"),
    };
    for (const QString& input : inputs)
        EXPECT_EQ(MarkdownTechnicalFormatter::format(input).remove(QLatin1Char('`')), input);
}

} // namespace
} // namespace qrv
