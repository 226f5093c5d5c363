// SPDX-License-Identifier: MIT
// Qt's own texts (standard buttons, context menus) follow the interface
// language, also when it changes while the app runs.
#include "shell/QtTranslations.h"

#include "core/AppSettings.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

QString standardCancelText()
{
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

TEST(QtTranslations, standardButtonsFollowTheInterfaceLanguage)
{
    AppSettingsEnvironment environment;
    environment.systemDefaultLanguage = InterfaceLanguage::english;
    AppSettings settings(std::move(environment));
    settings.setInterfaceLanguage(InterfaceLanguage::russian);
    QtTranslations translations(settings);
    EXPECT_EQ(standardCancelText(), QStringLiteral("Отмена"));

    settings.setInterfaceLanguage(InterfaceLanguage::ukrainian);
    EXPECT_EQ(standardCancelText(), QStringLiteral("Скасувати"));

    settings.setInterfaceLanguage(InterfaceLanguage::english);
    EXPECT_EQ(standardCancelText(), QStringLiteral("Cancel"));
}

TEST(QtTranslations, aMissingCatalogueLeavesQtsEnglishTexts)
{
    AppSettingsEnvironment environment;
    AppSettings settings(std::move(environment));
    settings.setInterfaceLanguage(InterfaceLanguage::russian);
    QtTranslations translations(settings, QStringLiteral("/nonexistent/translations"));
    EXPECT_FALSE(translations.apply(InterfaceLanguage::russian));
    EXPECT_EQ(standardCancelText(), QStringLiteral("Cancel"));
}

} // namespace
