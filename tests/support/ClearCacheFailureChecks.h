// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "core/LocalizedText.h"
#include "core/ModelStatus.h"

#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

namespace qrv::test {

// A cache that could not be cleared, as the Settings window words it (its
// line and its tooltip): the folder left is named whole in every language,
// and in Russian and Ukrainian nothing else is in Latin letters.
inline void expectClearCacheFailureNames(const ModelStatus& status, const QString& folder)
{
    ASSERT_EQ(status.kind, ModelStatus::Kind::clearCacheFailed) << status.englishText().toStdString();
    for (const InterfaceLanguage language :
         {InterfaceLanguage::russian, InterfaceLanguage::ukrainian, InterfaceLanguage::english}) {
        const QString line = localizedModelStatus(status, language);
        const QString toolTip = localizedClearCacheFailure(status, language);
        const std::string shown = (line + QStringLiteral(" | ") + toolTip).toStdString();
        EXPECT_TRUE(toolTip.contains(folder)) << shown;
        if (language == InterfaceLanguage::english)
            continue;
        QString words = line + QLatin1Char(' ') + toolTip;
        words.remove(folder);
        EXPECT_FALSE(words.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << shown;
    }
}

} // namespace qrv::test
