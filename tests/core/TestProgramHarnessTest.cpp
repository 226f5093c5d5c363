// SPDX-License-Identifier: MIT
// A test program started by hand, without tests/support/with-services, has
// no temporary folder of its own: it stops before any test runs and says how
// to run it, rather than writing its files beside the root folder.
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <optional>

using namespace qrv;

namespace {

// What QRV_TEST_TMP holds when the program is started: nothing, or no folder.
struct MissingHarnessCase {
    const char* name;
    std::optional<QString> testTemp;
};

class TestProgramHarness : public ::testing::TestWithParam<MissingHarnessCase> {};

} // namespace

// The harness's folder is this test's own: the home lies in it.
TEST(TestProgramHarnessFolder, IsAFolderHoldingTheHome)
{
    ASSERT_TRUE(QFileInfo(test::testTempDir()).isDir());
    EXPECT_TRUE(QDir::homePath().startsWith(test::testTempDir() + QLatin1Char('/')));
}

// This program again, asked to run only the test above, with the rest of
// the harness's environment (its home, its folders) kept.
TEST_P(TestProgramHarness, AProgramStartedWithoutItStopsAtOnceSayingHowToRunIt)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QRV_TEST_TMP"));
    if (GetParam().testTemp)
        environment.insert(QStringLiteral("QRV_TEST_TMP"), *GetParam().testTemp);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=TestProgramHarnessFolder.IsAFolderHoldingTheHome")});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(program.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_FALSE(output.contains(QStringLiteral("[ RUN"))) << "a test ran:\n" << output.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("QRV_TEST_TMP names no folder"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("ctest --test-dir build -R"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("tests/support/with-services"))) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, TestProgramHarness,
                         ::testing::Values(MissingHarnessCase{"without_the_variable", std::nullopt},
                                           MissingHarnessCase{"with_the_variable_empty", QString()},
                                           MissingHarnessCase{"with_a_relative_path", QStringLiteral("qrv-test")},
                                           MissingHarnessCase{"with_a_folder_that_is_not_there",
                                                              QStringLiteral("/nonexistent/qrv-test")}),
                         [](const auto& info) { return std::string(info.param.name); });
