// SPDX-License-Identifier: MIT
// Numbers with nouns: ICU's plural categories for the three interface
// languages, and the texts picked by them.
#include "core/PluralText.h"
#include "core/Localizer.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

using L = InterfaceLanguage;
using P = PluralCategory;

TEST(PluralCategory, followsEachLanguagesRules)
{
    struct Row {
        const char* sentence;
        qint64 count;
        InterfaceLanguage language;
        PluralCategory expected;
    };
    const Row rows[] = {
        {"one in Russian", 1, L::russian, P::one},
        {"twenty-one ends in one in Russian", 21, L::russian, P::one},
        {"a hundred and one in Russian", 101, L::russian, P::one},
        {"two to four are few in Russian", 3, L::russian, P::few},
        {"twenty-two is few in Russian", 22, L::russian, P::few},
        {"five is many in Russian", 5, L::russian, P::many},
        {"eleven to fourteen are many in Russian", 12, L::russian, P::many},
        {"a hundred and eleven is many in Russian", 111, L::russian, P::many},
        {"zero is many in Russian", 0, L::russian, P::many},
        {"one in Ukrainian", 31, L::ukrainian, P::one},
        {"four is few in Ukrainian", 4, L::ukrainian, P::few},
        {"eleven is many in Ukrainian", 11, L::ukrainian, P::many},
        {"one in English", 1, L::english, P::one},
        {"zero is other in English", 0, L::english, P::other},
        {"twenty-one is other in English", 21, L::english, P::other},
    };
    for (const Row& row : rows)
        EXPECT_EQ(pluralCategory(row.count, row.language), row.expected) << row.sentence;
}

class PluralTables : public ::testing::Test {
protected:
    PluralTables()
    {
        write("en", R"({"files.one":"%1 file","files.other":"%1 files"})");
        write("ru",
              R"({"files.one":"%1 файл","files.few":"%1 файла","files.many":"%1 файлов","files.other":"%1 файла"})");
        // Ukrainian has only the form for "other": every count falls back to it.
        write("uk", R"({"files.other":"файлів: %1"})");
        localizer = std::make_unique<Localizer>(m_root);
    }

    void write(const char* language, const QByteArray& json)
    {
        QDir().mkpath(m_root + QLatin1Char('/') + QLatin1String(language));
        QFile out(m_root + QLatin1Char('/') + QLatin1String(language) + QStringLiteral("/core.json"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(json);
    }

    QString m_root = test::testTempDir() + QStringLiteral("/plural-strings");
    std::unique_ptr<Localizer> localizer;
};

TEST_F(PluralTables, pickTheFormOfTheCountsCategory)
{
    struct Row {
        const char* sentence;
        qint64 count;
        InterfaceLanguage language;
        QString expected;
    };
    const QString nbsp(QChar(0x00A0));
    const Row rows[] = {
        {"one file", 1, L::english, QStringLiteral("1 file")},
        {"no files", 0, L::english, QStringLiteral("0 files")},
        {"Russian one", 21, L::russian, QStringLiteral("21 файл")},
        {"Russian few", 23, L::russian, QStringLiteral("23 файла")},
        {"Russian many", 14, L::russian, QStringLiteral("14 файлов")},
        {"a missing form falls back to other", 2, L::ukrainian, QStringLiteral("файлів: 2")},
        {"groups of digits are kept together in Russian", 12345, L::russian,
         QStringLiteral("12") + nbsp + QStringLiteral("345 файлов")},
        {"English groups with a comma", 1234, L::english, QStringLiteral("1,234 files")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(pluralText(*localizer, QStringLiteral("files"), row.count, row.language), row.expected)
            << row.sentence;
}

} // namespace
