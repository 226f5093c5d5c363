// SPDX-License-Identifier: MIT
// The setup's texts exist in every interface language.
#include "onboarding/SetupStep.h"

#include "support/TestUtil.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

QJsonObject table(const char* language)
{
    QFile file(test::sourceDir()
               + QStringLiteral("/resources/strings/%1/onboarding.json").arg(QLatin1String(language)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(file.readAll(), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << language;
    return object;
}

TEST(OnboardingStrings, russianAndUkrainianHaveEveryEnglishKeyAndNothingElse)
{
    const QJsonObject english = table("en");
    ASSERT_FALSE(english.isEmpty());
    const QStringList englishKeys = english.keys();
    for (const char* language : {"ru", "uk"}) {
        const QJsonObject other = table(language);
        EXPECT_EQ(other.keys(), englishKeys) << language;
        for (auto it = other.constBegin(); it != other.constEnd(); ++it)
            EXPECT_FALSE(it.value().toString().trimmed().isEmpty()) << language << ": " << it.key().toStdString();
    }
}

TEST(OnboardingStrings, everySidebarTitleHasAText)
{
    const QJsonObject english = table("en");
    for (int i = int(SetupStep::welcome); i <= int(SetupStep::finish); ++i)
        EXPECT_TRUE(english.contains(setupStepTitleKey(SetupStep(i)))) << i;
}

} // namespace
