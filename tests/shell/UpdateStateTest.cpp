// SPDX-License-Identifier: MIT
#include "shell/UpdateState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qrv;

TEST(UpdateState, StartsWithNothingKnown)
{
    UpdateState state;
    EXPECT_FALSE(state.isUpdateAvailable());
    EXPECT_FALSE(state.availableVersion().has_value());
}

TEST(UpdateState, AFoundUpdateWritesTheVersionBeforeTheFlagAndNoUpdateClearsBoth)
{
    UpdateState state;
    QStringList order;
    QObject::connect(&state, &UpdateState::availableVersionChanged, [&](const auto&) { order << "version"; });
    QObject::connect(&state, &UpdateState::isUpdateAvailableChanged, [&](bool) {
        // Observers of the flag already see the version that goes with it.
        order << (state.availableVersion() ? "flag with " + *state.availableVersion() : QStringLiteral("flag without"));
    });

    state.recordUpdateFound(QStringLiteral("2.1"));
    EXPECT_TRUE(state.isUpdateAvailable());
    EXPECT_EQ(state.availableVersion(), QStringLiteral("2.1"));

    state.recordNoUpdate();
    EXPECT_FALSE(state.isUpdateAvailable());
    EXPECT_FALSE(state.availableVersion().has_value());
    EXPECT_EQ(order, (QStringList{"version", "flag with 2.1", "version", "flag without"}));
}

TEST(UpdateState, ASecondFoundUpdateKeepsTheFlagAndTakesTheNewVersion)
{
    UpdateState state;
    QSignalSpy flag(&state, &UpdateState::isUpdateAvailableChanged);
    state.recordUpdateFound(QStringLiteral("2.1"));
    state.recordUpdateFound(QStringLiteral("2.2"));
    EXPECT_TRUE(state.isUpdateAvailable());
    EXPECT_EQ(state.availableVersion(), QStringLiteral("2.2"));
    EXPECT_EQ(flag.count(), 1);
}
