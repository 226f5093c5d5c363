// SPDX-License-Identifier: MIT
// The hotkeys, projects and developer pages and the exclusion rules editor
// (with its popups and its damaged-file state) on a real X display in each
// interface language, whole, at the width the settings window gives a page;
// kept under the build tree (artifacts/settings/) for people to look at.
// Each also checks that no text is cut off and that no English text of these
// pages is left on a Russian or Ukrainian page.
#include "core/AppSettings.h"
#include "processing/TranscriptionFilterFile.h"
#include "processing/TranscriptionFilterStore.h"
#include "settings/ui/DeveloperPage.h"
#include "settings/ui/ExclusionRulesSection.h"
#include "settings/ui/HotkeysPage.h"
#include "settings/ui/ProjectsPage.h"
#include "support/FakeAppNavigator.h"
#include "support/ScreenshotChecks.h"
#include "support/TestUtil.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCursor>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace qrv;
using namespace qrv::test;

namespace {

// The width the settings window gives a page: 960 − 250 sidebar − 1 − 2 × 24.
constexpr int kPageWidth = 661;

QSet<QString> englishTexts()
{
    QSet<QString> texts;
    for (const char* file : {"settings_hotkeys", "settings_rules", "settings_developer"}) {
        QFile table(sourceDir() + QStringLiteral("/resources/strings/en/%1.json").arg(QString::fromLatin1(file)));
        if (!table.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(table.readAll()).object();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!it.value().toString().contains(QLatin1Char('%')))
                texts.insert(it.value().toString());
    }
    return texts;
}

// Every visible text fits its space and, on a Russian or Ukrainian screen,
// none is left in English.
void expectReadable(QWidget* root, InterfaceLanguage language, const std::string& where)
{
    expectNothingClipped(root, where);
    const QSet<QString> english = language == InterfaceLanguage::english ? QSet<QString>() : englishTexts();
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty() && label->pixmap().isNull()) {
            EXPECT_FALSE(english.contains(label->text())) << where << ": English text " << label->text().toStdString();
        }
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(root) && !button->text().isEmpty()) {
            EXPECT_FALSE(english.contains(button->text()))
                << where << ": English text " << button->text().toStdString();
        }
    }
}

QImage square(QColor color)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 4; y < 28; ++y)
        for (int x = 4; x < 28; ++x)
            image.setPixelColor(x, y, color);
    return image;
}

class PageScreenshots : public ::testing::TestWithParam<InterfaceLanguage> {
protected:
    PageScreenshots()
    {
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = GetParam();
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setInterfaceLanguage(GetParam());
        QCursor::setPos(0, 0); // no hover look in the pictures
    }

    // A page in a frame as wide as the window gives it, shown and laid out.
    QWidget* host(QWidget* page)
    {
        frame = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(frame.get());
        layout->setContentsMargins(24, 16, 24, 24);
        layout->addWidget(page);
        layout->addStretch(1);
        frame->setFixedWidth(kPageWidth + 48);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get(), qrv::test::kWindowWaitMs));
        frame->adjustSize();
        QCoreApplication::processEvents();
        return frame.get();
    }

    void shoot(const QString& name, QWidget* widget)
    {
        QCoreApplication::processEvents();
        const std::string where = (name + QLatin1Char('-') + rawValue(GetParam())).toStdString();
        expectReadable(widget, GetParam(), where);
        const QString path = artifactsDir(QStringLiteral("settings"))
                             + QStringLiteral("/%1-%2.png").arg(name, rawValue(GetParam()));
        ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
    }

    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<QWidget> frame;
    FakeAppNavigator navigator;
};

} // namespace

TEST_P(PageScreenshots, Hotkeys)
{
    settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
    settings->setHotkeyAppRules(
        {HotkeyAppRule{QStringLiteral("org.example.Notes"), QStringLiteral("Notes"), false, true, false}});
    const QList<RunningApplication> running{{QStringLiteral("org.telegram.desktop"), QStringLiteral("Telegram Desktop"),
                                             true, square(QColor(0x2a, 0xa1, 0xda))},
                                            {QStringLiteral("firefox"), QStringLiteral("Firefox"), true,
                                             square(QColor(0xff, 0x95, 0x00))},
                                            {QStringLiteral("XTerm"), QStringLiteral("XTerm"), true, {}}};
    auto* page = new HotkeysPage({*settings, [running] { return running; }, {}}, GetParam());
    QWidget* shown = host(page);
    shoot(QStringLiteral("page-hotkeys"), shown);

    // Recording the voice-input hotkey after a refused bare letter.
    page->recordButton(ShortcutTarget::voiceInput)->click();
    page->recorder().handle({KeyCombo::Event::Type::keyDown, 0, 0, QStringLiteral("A")});
    frame->adjustSize();
    shoot(QStringLiteral("page-hotkeys-refused"), shown);
    page->recorder().stop();
}

TEST_P(PageScreenshots, ProjectsAndDeveloper)
{
    settings->setDeveloperModeUnlocked(true);
    settings->setDeveloperModeEnabled(true);
    shoot(QStringLiteral("page-projects"), host(new ProjectsPage(navigator, GetParam())));
    shoot(QStringLiteral("page-developer"), host(new DeveloperPage({*settings, navigator}, GetParam())));
}

TEST_P(PageScreenshots, ExclusionRules)
{
    const QString path = testTempDir() + QStringLiteral("/rules-") + rawValue(GetParam()) + QStringLiteral(".json");
    QFile::remove(path);
    TranscriptionFilterStore store(path);
    store.setRules(store.rules().mid(0, 6));
    store.save();
    auto* section = new ExclusionRulesSection(
        store, [](QWidget*, Confirmation c) { c.onCancel(); }, GetParam());
    QWidget* shown = host(section);
    shoot(QStringLiteral("rules-collapsed"), shown);
    section->setExpanded(true);
    frame->adjustSize();
    shoot(QStringLiteral("rules-expanded"), shown);

    section->openSettings(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(section->settingsPopup(), qrv::test::kWindowWaitMs));
    shoot(QStringLiteral("rules-settings-popup"), section->settingsPopup());
    section->settingsPopup()->close();

    section->openAddPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(section->addPopup(), qrv::test::kWindowWaitMs));
    section->newPhraseField()->setText(store.rules().at(0).phrase.toUpper());
    section->submitNewPhrase();
    shoot(QStringLiteral("rules-add-popup-duplicate"), section->addPopup());
    section->addPopup()->close();
    frame.reset();

    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"rules\": [");
    }
    store.reload();
    auto* damaged = new ExclusionRulesSection(
        store, [](QWidget*, Confirmation c) { c.onCancel(); }, GetParam());
    damaged->setExpanded(true);
    shoot(QStringLiteral("rules-damaged"), host(damaged));
}

INSTANTIATE_TEST_SUITE_P(Languages, PageScreenshots,
                         ::testing::Values(InterfaceLanguage::russian, InterfaceLanguage::english,
                                           InterfaceLanguage::ukrainian),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });
