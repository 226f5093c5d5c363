// SPDX-License-Identifier: MIT
#include "utility_windows/HelpContent.h"

#include "core/Localizer.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

// String tables of a test: one English file with the given texts.
QString writeTables(const QByteArray& englishJson)
{
    const QString root = test::testTempDir() + QStringLiteral("/strings");
    QDir().mkpath(root + QStringLiteral("/en"));
    QFile file(root + QStringLiteral("/en/help.json"));
    file.open(QIODevice::WriteOnly);
    file.write(englishJson);
    return root;
}

} // namespace

TEST(HelpContent, ASectionShowsTheRowsThatHaveTextsInTheirOrder)
{
    const Localizer localizer(writeTables(R"({
        "help.tips.1": "first",
        "help.tips.2": "second",
        "help.tips.4": "fourth",
        "help.hotkeys.1": "help.hotkeys is what this row starts with",
        "help.hotkeys.2": "kept"
    })"));
    EXPECT_EQ(HelpContent::rows(QStringLiteral("help.tips"), InterfaceLanguage::english, localizer),
              (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("fourth")}))
        << "rows 3, 5 and 6 have no text and drop out";
    EXPECT_EQ(HelpContent::rows(QStringLiteral("help.hotkeys"), InterfaceLanguage::english, localizer),
              QStringList{QStringLiteral("kept")})
        << "a text that begins with the section's prefix is not shown";
    EXPECT_TRUE(HelpContent::rows(QStringLiteral("help.privacy"), InterfaceLanguage::english, localizer).isEmpty())
        << "a section without texts has no rows";
    EXPECT_EQ(HelpContent::rows(QStringLiteral("help.tips"), InterfaceLanguage::ukrainian, localizer).size(), 3)
        << "a language without a table reads the English one";
}

TEST(HelpContent, TheAppsSevenSectionsAreWrittenInEveryLanguage)
{
    const auto english = HelpContent::sections(InterfaceLanguage::english);
    ASSERT_EQ(english.beforePermissions.size(), 6u);
    ASSERT_EQ(english.afterPermissions.size(), 1u);
    for (const InterfaceLanguage language : kAllInterfaceLanguages) {
        const auto sections = HelpContent::sections(language);
        std::vector<HelpSectionText> all = sections.beforePermissions;
        all.insert(all.end(), sections.afterPermissions.begin(), sections.afterPermissions.end());
        for (size_t i = 0; i < all.size(); ++i) {
            const std::string where = rawValue(language).toStdString() + " section " + std::to_string(i + 1);
            EXPECT_FALSE(all[i].title.startsWith(QStringLiteral("help."))) << where << " has a title";
            EXPECT_GE(all[i].rows.size(), 3) << where;
            if (language != InterfaceLanguage::english) {
                const auto& englishSection = i < 6 ? english.beforePermissions[i] : english.afterPermissions[0];
                EXPECT_NE(all[i].title, englishSection.title) << where << " is translated";
                EXPECT_EQ(all[i].rows.size(), englishSection.rows.size()) << where;
            }
        }
    }
}
