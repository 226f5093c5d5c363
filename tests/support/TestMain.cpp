// SPDX-License-Identifier: MIT
// main() of the GoogleTest programs: a Qt application object first, so tests
// can use the event loop, timers, sockets and (with QRV_TEST_APP=gui) widgets.
//
// One program holds the tests of every source in its folder, which builds far
// faster than a program per source. QRV_TEST_SOURCE names one source ("Foo.cpp")
// and picks its tests, so each source still runs in a process of its own with
// the services its test entry asked for. A --gtest_filter narrows them further.
#include "ChildEntry.h"
#include "Harness.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStandardPaths>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

// GoogleTest's pattern syntax: '*' any run of characters, '?' one character.
bool matchesPattern(std::string_view pattern, std::string_view name)
{
    if (pattern.empty())
        return name.empty();
    if (pattern.front() == '*')
        return matchesPattern(pattern.substr(1), name) || (!name.empty() && matchesPattern(pattern, name.substr(1)));
    if (name.empty() || (pattern.front() != '?' && pattern.front() != name.front()))
        return false;
    return matchesPattern(pattern.substr(1), name.substr(1));
}

bool matchesAny(std::string_view patterns, std::string_view name)
{
    while (true) {
        const std::size_t colon = patterns.find(':');
        if (matchesPattern(patterns.substr(0, colon), name))
            return true;
        if (colon == std::string_view::npos)
            return false;
        patterns.remove_prefix(colon + 1);
    }
}

// A --gtest_filter value: positive patterns, then optionally '-' and the
// negative ones; no positive pattern means all.
bool matchesFilter(std::string_view filter, std::string_view name)
{
    const std::size_t dash = filter.find('-');
    std::string_view positive = filter.substr(0, dash);
    if (positive.empty())
        positive = "*";
    const bool excluded = dash != std::string_view::npos && matchesAny(filter.substr(dash + 1), name);
    return matchesAny(positive, name) && !excluded;
}

std::string_view fileName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Narrows the filter to the tests written in `source`. False when none is:
// a misspelt source must not pass by running nothing.
bool selectTestsOf(std::string_view source)
{
    const std::string given = GTEST_FLAG_GET(filter);
    std::string selected;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo& info = *suite.GetTestInfo(j);
            const std::string name = std::string(info.test_suite_name()) + "." + info.name();
            if (fileName(info.file()) != source || !matchesFilter(given, name))
                continue;
            if (!selected.empty())
                selected += ':';
            selected += name;
        }
    }
    if (selected.empty())
        return false;
    GTEST_FLAG_SET(filter, selected);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything else: nothing may be written outside the harness's folders.
    qrv::test::stopUnlessUnderHarness(argc > 0 ? argv[0] : "this test program");
    ::testing::InitGoogleMock(&argc, argv);
    // A child entry runs instead of the tests (see ChildEntry.h).
    const char* child = std::getenv(qrv::test::kChildEntryVariable);
    const bool asChild = child && *child;
    if (asChild && !qrv::test::childEntries().contains(child)) {
        std::fprintf(stderr, "this program has no child entry named %s\n", child);
        return 2;
    }
    if (const char* source = std::getenv("QRV_TEST_SOURCE"); !asChild && source && *source && !selectTestsOf(source)) {
        std::fprintf(stderr, "no test of %s matches the filter \"%s\"\n", source, GTEST_FLAG_GET(filter).c_str());
        return 1;
    }
    std::unique_ptr<QCoreApplication> app;
    if (qgetenv("QRV_TEST_APP") == "gui")
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvellantis"));
    if (asChild)
        return qrv::test::childEntries().at(child)();
    return RUN_ALL_TESTS();
}
