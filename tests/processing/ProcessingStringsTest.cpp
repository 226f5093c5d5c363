// SPDX-License-Identifier: MIT
#include "processing/AliasDictionaryCategory.h"
#include "processing/TranscriptionExclusionRule.h"

#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

namespace qrv {
namespace {

// Every key the processing code hands to the interface has a text in each
// interface language.
TEST(ProcessingStrings, everyKeyHasATextInEveryLanguage)
{
    QStringList keys;
    for (const AliasDictionaryCategory& category : AliasDictionaryCategory::all())
        keys.append(category.nameKey);
    for (const TranscriptionExclusionMatchMode mode : allMatchModes())
        keys.append(titleKey(mode));
    for (const TranscriptionExclusionAction action : allActions())
        keys.append(titleKey(action));

    // A language's table is every file of its folder (the match modes share
    // the labels of core.json).
    for (const char* language : {"en", "ru", "uk"}) {
        const QDir folder(test::sourceDir() + QStringLiteral("/resources/strings/%1").arg(QLatin1String(language)));
        QJsonObject table;
        for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << language;
            QJsonParseError error{};
            const QJsonObject part = QJsonDocument::fromJson(file.readAll(), &error).object();
            ASSERT_EQ(error.error, QJsonParseError::NoError) << language << ": " << name.toStdString();
            for (auto it = part.begin(); it != part.end(); ++it)
                table.insert(it.key(), it.value());
        }
        for (const QString& key : keys) {
            EXPECT_FALSE(table.value(key).toString().trimmed().isEmpty()) << language << ": " << key.toStdString();
        }
    }
}

} // namespace
} // namespace qrv
