// SPDX-License-Identifier: MIT
#include "utility_windows/ui/WhatsNewPresenter.h"

#include "core/AppSettings.h"
#include "core/LocalizedText.h"
#include "core/Localizer.h"
#include "utility_windows/ui/WhatsNewView.h"
#include "widgets/ClampedTextLabel.h"

#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

const QString kLaunched = WhatsNewPresenter::kLastLaunchedVersionKey;
const QString kSeen = WhatsNewPresenter::kLastSeenVersionKey;

void writeContent(const QString& root, const QString& relative, const char* title)
{
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(R"({"subtitle":"sub","items":[{"title":")") + title + R"(","body":"b"}]})");
}

// One run of the app: a presenter over the stored values, which outlive it
// in their file, as they do across a restart.
class Runs : public ::testing::Test {
protected:
    Runs()
    {
        root = test::testTempDir() + QStringLiteral("/bundle-")
               + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir().mkpath(root);
        storePath = root + QStringLiteral("/preferences.ini");
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setInterfaceLanguage(InterfaceLanguage::english);
    }

    // Starts the app at `version` (the previous run ends first).
    WhatsNewPresenter& start(const QString& version)
    {
        presenter.reset();
        store = std::make_unique<QSettings>(storePath, QSettings::IniFormat);
        currentVersion = version;
        presenter = std::make_unique<WhatsNewPresenter>(*store, *settings, WhatsNewLibrary(root),
                                                        [this] { return currentVersion; });
        return *presenter;
    }

    QVariant stored(const QString& key) const { return QSettings(storePath, QSettings::IniFormat).value(key); }

    WhatsNewView* shownView() const
    {
        return presenter && presenter->window() ? presenter->window()->findChild<WhatsNewView*>() : nullptr;
    }

    QString root;
    QString storePath;
    QString currentVersion;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<WhatsNewPresenter> presenter;
};

} // namespace

TEST_F(Runs, TheFirstRunRecordsItsVersionAndAnUpdateShowsItsNewsOnceAcrossRestarts)
{
    writeContent(root, QStringLiteral("WhatsNew/1.1/en.json"), "New in 1.1");
    start(QStringLiteral("1.0")).presentIfNeeded();
    EXPECT_EQ(presenter->window(), nullptr) << "nothing is new on the first run";
    EXPECT_EQ(stored(kLaunched).toString(), QStringLiteral("1.0"));
    EXPECT_FALSE(stored(kSeen).isValid());

    start(QStringLiteral("1.0")).presentIfNeeded();
    EXPECT_EQ(presenter->window(), nullptr);

    start(QStringLiteral("1.1")).presentIfNeeded();
    ASSERT_NE(shownView(), nullptr);
    EXPECT_EQ(shownView()->titleLabel()->text(), whatsNewTitle(QStringLiteral("1.1"), InterfaceLanguage::english));
    EXPECT_EQ(stored(kLaunched).toString(), QStringLiteral("1.0")) << "nothing is written while the panel shows";

    // Quit without closing the panel: it comes back on the next start.
    start(QStringLiteral("1.1")).presentIfNeeded();
    ASSERT_NE(shownView(), nullptr);
    shownView()->closeButton()->click();
    EXPECT_EQ(presenter->window(), nullptr);
    EXPECT_EQ(stored(kSeen).toString(), QStringLiteral("1.1"));
    EXPECT_EQ(stored(kLaunched).toString(), QStringLiteral("1.1"));

    start(QStringLiteral("1.1")).presentIfNeeded();
    EXPECT_EQ(presenter->window(), nullptr) << "seen once is enough";
}

TEST_F(Runs, ClosingThePanelWithTheWindowsOwnButtonAlsoMarksItSeen)
{
    writeContent(root, QStringLiteral("en.json"), "Any version");
    start(QStringLiteral("1.0")).presentIfNeeded();
    start(QStringLiteral("2.0")).presentIfNeeded();
    QPointer<QWidget> panel = presenter->window();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(panel->size(), QSize(560, 620));
    panel->close();
    EXPECT_EQ(presenter->versionToMarkAsSeenOnClose(), QStringLiteral("2.0")) << "marked just after the close";
    QTRY_COMPARE_WITH_TIMEOUT(stored(kSeen).toString(), QStringLiteral("2.0"), qrv::test::kWindowWaitMs);
    EXPECT_EQ(stored(kLaunched).toString(), QStringLiteral("2.0"));
    EXPECT_EQ(presenter->window(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(panel.isNull(), qrv::test::kWindowWaitMs);
}

TEST_F(Runs, AVersionWithoutNewsIsRecordedAndNotLookedAtAgain)
{
    start(QStringLiteral("1.0")).presentIfNeeded();
    start(QStringLiteral("1.2")).presentIfNeeded();
    EXPECT_EQ(presenter->window(), nullptr);
    EXPECT_EQ(stored(kLaunched).toString(), QStringLiteral("1.2"));
    EXPECT_FALSE(stored(kSeen).isValid());

    writeContent(root, QStringLiteral("WhatsNew/1.2/en.json"), "Too late");
    start(QStringLiteral("1.2")).presentIfNeeded();
    EXPECT_EQ(presenter->window(), nullptr) << "the version was settled";

    // Going back to an older version that was never seen shows its news.
    writeContent(root, QStringLiteral("WhatsNew/1.0/en.json"), "Old news");
    start(QStringLiteral("1.0")).presentIfNeeded();
    ASSERT_NE(shownView(), nullptr);
}

TEST_F(Runs, AVersionAlreadySeenIsOnlyRecordedAsLaunched)
{
    writeContent(root, QStringLiteral("en.json"), "Any");
    start(QStringLiteral("1.0")).presentIfNeeded();
    store->setValue(kSeen, QStringLiteral("1.3"));
    store->sync();
    start(QStringLiteral("1.3")).presentIfNeeded();
    EXPECT_EQ(presenter->window(), nullptr);
    EXPECT_EQ(stored(kLaunched).toString(), QStringLiteral("1.3"));
}

TEST_F(Runs, TheInterfaceLanguageComesFirstAtAnyPlaceThenEnglish)
{
    writeContent(root, QStringLiteral("WhatsNew/1.4.2/en.json"), "English, versioned");
    writeContent(root, QStringLiteral("uk.json"), "Ukrainian, any version");
    settings->setInterfaceLanguage(InterfaceLanguage::ukrainian);
    start(QStringLiteral("1.0")).presentIfNeeded();
    start(QStringLiteral("1.4.2")).presentIfNeeded();
    ASSERT_NE(shownView(), nullptr);
    EXPECT_EQ(shownView()->itemViews().size(), 1);
    EXPECT_TRUE(shownView()->findChild<QLabel*>(QStringLiteral("qrv-whats-new-item-title"))->text()
                == QStringLiteral("Ukrainian, any version"));
    presenter->closeWindow(QStringLiteral("1.4.2"));

    settings->setInterfaceLanguage(InterfaceLanguage::russian);
    start(QStringLiteral("1.5")).presentIfNeeded(); // no "ru" anywhere, "en" only for 1.4.2
    EXPECT_EQ(presenter->window(), nullptr);
    QFile::remove(root + QStringLiteral("/uk.json"));
    writeContent(root, QStringLiteral("en.json"), "English, any version");
    start(QStringLiteral("1.6")).presentIfNeeded();
    ASSERT_NE(shownView(), nullptr);
    EXPECT_EQ(shownView()->findChild<QLabel*>(QStringLiteral("qrv-whats-new-item-title"))->text(),
              QStringLiteral("English, any version"));
}

TEST_F(Runs, ThePreviewAlwaysOpensAndNeverTouchesTheStoredVersions)
{
    start(QStringLiteral("1.0")).presentIfNeeded();
    writeContent(root, QStringLiteral("WhatsNew/2.0/en.json"), "News of 2.0");
    start(QStringLiteral("2.0")).presentIfNeeded();
    ASSERT_NE(shownView(), nullptr);

    // The preview closes the launch panel unmarked.
    presenter->showManually();
    ASSERT_NE(shownView(), nullptr);
    EXPECT_FALSE(presenter->versionToMarkAsSeenOnClose().has_value());
    shownView()->closeButton()->click();
    EXPECT_FALSE(stored(kSeen).isValid());
    EXPECT_EQ(stored(kLaunched).toString(), QStringLiteral("1.0"));

    // Without content for its version it shows its own.
    start(QStringLiteral("3.0")).showManually();
    ASSERT_NE(shownView(), nullptr);
    EXPECT_EQ(shownView()->findChild<QLabel*>(QStringLiteral("qrv-whats-new-item-title"))->text(),
              localizedString(QStringLiteral("whats_new.developer_fallback.item_title"), InterfaceLanguage::english));
    EXPECT_EQ(shownView()->titleLabel()->text(), whatsNewTitle(QStringLiteral("3.0"), InterfaceLanguage::english));
    presenter->window()->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(stored(kSeen).isValid());
    EXPECT_EQ(stored(kLaunched).toString(), QStringLiteral("1.0"));
}

TEST_F(Runs, ReturnInThePanelIsTheCloseButton)
{
    writeContent(root, QStringLiteral("en.json"), "Any");
    start(QStringLiteral("1.0")).presentIfNeeded();
    start(QStringLiteral("1.1")).presentIfNeeded();
    QWidget* panel = presenter->window();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, qrv::test::kWindowWaitMs));
    QTest::keyClick(shownView(), Qt::Key_Return);
    EXPECT_EQ(presenter->window(), nullptr);
    EXPECT_EQ(stored(kSeen).toString(), QStringLiteral("1.1"));
}
