// SPDX-License-Identifier: MIT
#include "processing/AliasDictionaryCategory.h"
#include "processing/TranscriptionExclusionRule.h"

#include "support/TestUtil.h"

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

    for (const char* language : { "en", "ru", "uk" }) {
        QFile file(test::sourceDir() + QStringLiteral("/resources/strings/%1/processing.json").arg(QLatin1String(language)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << language;
        QJsonParseError error {};
        const QJsonObject table = QJsonDocument::fromJson(file.readAll(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << language;
        for (const QString& key : keys) {
            EXPECT_FALSE(table.value(key).toString().trimmed().isEmpty())
                << language << ": " << key.toStdString();
        }
    }
}

} // namespace
} // namespace qrv
