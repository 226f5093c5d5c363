// SPDX-License-Identifier: MIT
// Stored data that could not be written is told to the user in a toast, in
// the interface language, whole (not cut off), and once while it waits.
// The toasts are saved under artifacts/shell/ for people to look at.
#include "shell/StorageFailureToasts.h"

#include "core/AppSettings.h"
#include "shell/ToastPanel.h"
#include "shell/ToastPresenter.h"
#include "support/ManualClock.h"
#include "support/ScreenshotChecks.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

AppSettingsEnvironment environment()
{
    AppSettingsEnvironment env;
    env.trimHistory = [](int) {};
    env.recordFailure = [](const StoredDataFailure&) {};
    return env;
}

ToastPanel* shown(const ToastPresenter& toasts)
{
    return qobject_cast<ToastPanel*>(toasts.currentPanel());
}

} // namespace

TEST(StorageFailureToasts, EachFailureIsToldWholeInTheInterfaceLanguage)
{
    AppSettings settings(environment());
    test::ManualClock clock;
    ToastPresenter toasts(clock);
    StorageFailures::shared().takePending();
    StorageFailureToasts notices(settings, toasts);
    const QString artifacts = test::artifactsDir(QStringLiteral("shell"));

    for (const InterfaceLanguage language :
         {InterfaceLanguage::english, InterfaceLanguage::russian, InterfaceLanguage::ukrainian}) {
        settings.setInterfaceLanguage(language);
        for (const auto kind : {StorageFailures::Kind::diskFull, StorageFailures::Kind::writeFailed,
                                StorageFailures::Kind::preferencesUnusable}) {
            StorageFailures::notify(kind);
            ToastPanel* panel = shown(toasts);
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->message(), notices.message(kind));
            EXPECT_EQ(panel->shownText(), panel->message()) << "cut off: " << panel->shownText().toStdString();
            if (language != InterfaceLanguage::english) {
                EXPECT_FALSE(panel->message().contains(QStringLiteral("Disk")));
            }
            panel->grab().save(
                artifacts
                + QStringLiteral("/storage-failure-%1-%2.png").arg(rawValue(language)).arg(static_cast<int>(kind)));
            clock.advance(ToastPresenter::displayDuration(panel->message()));
        }
    }
}

TEST(StorageFailureToasts, AFailingDiskIsToldOnceWhileTheMessageWaitsAndEarlierFailuresAtStart)
{
    AppSettings settings(environment());
    settings.setInterfaceLanguage(InterfaceLanguage::english);
    test::ManualClock clock;
    ToastPresenter toasts(clock);
    toasts.show(QStringLiteral("something else first"));
    StorageFailures::shared().takePending();

    // Reported before anyone listened: shown when the notices start.
    StorageFailures::notify(StorageFailures::Kind::diskFull);
    StorageFailureToasts notices(settings, toasts);
    EXPECT_EQ(toasts.queue(), QStringList{notices.message(StorageFailures::Kind::diskFull)});
    for (int i = 0; i < 5; ++i)
        StorageFailures::notify(StorageFailures::Kind::diskFull);
    EXPECT_EQ(toasts.queue(), QStringList{notices.message(StorageFailures::Kind::diskFull)});
}
