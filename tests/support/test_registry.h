// The tests of one folder are linked into one program; each test file registers its test class
// here under its file name, and the program's main runs the one named on the command line.
// CTest runs every test file as its own process, so each still gets a fresh application object.
#pragma once

#include <QtTest>

namespace test_registry {

// Runs one test class with the usual test-library arguments; returns its exit code.
using TestRunner = int (*)(int argc, char **argv);

// Records `runner` under the stem of `source_file` ("test_edit_tool" for
// ".../annotator/test_edit_tool.cpp"). Called from static initialisers only.
bool register_test(const char *source_file, TestRunner runner);

} // namespace test_registry

// As QTEST_MAIN / QTEST_GUILESS_MAIN, but registering the test instead of defining main().
#define QUORVIN_TEST_RUNNER(TestObject, ...)                                                                           \
    static int quorvin_run_##TestObject(int argc, char **argv)                                                         \
    {                                                                                                                  \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                             \
        __VA_ARGS__                                                                                                    \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }                                                                                                                  \
    [[maybe_unused]] static const bool quorvin_registered_##TestObject                                                 \
        = test_registry::register_test(__FILE__, &quorvin_run_##TestObject);

#define QUORVIN_TEST_MAIN(TestObject) QUORVIN_TEST_RUNNER(TestObject, QTEST_MAIN_SETUP())
#define QUORVIN_TEST_GUILESS_MAIN(TestObject) QUORVIN_TEST_RUNNER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))

// For a test that builds its own application object: `runner` is a plain function of the file.
#define QUORVIN_TEST_CUSTOM_MAIN(runner)                                                                               \
    [[maybe_unused]] static const bool quorvin_registered_##runner = test_registry::register_test(__FILE__, &runner);
