// Compiled into every GoogleTest program: a skipped test is not a passed one, and a program
// that crashes has failed.
// - Where the environment variable CI is set (CI runs as root with every tool, so nothing it
//   needs is missing), a test that skips fails, with the reason it gave for skipping.
// - Elsewhere it stays a skip, and when TOLVI_SKIP_LOG names a file, the test's name and the
//   reason are added to it, so that the test run's summary can say what was not tested.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// An exception that no handler takes (an access violation, a divide by zero) ends the program
// with a failure: under Wine the crash would otherwise end it with exit code 0 once Wine's
// debugger has printed its backtrace, and CTest would count the tests that never ran as passed.
LONG WINAPI FailOnUnhandledException(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(stderr, "\nUnhandled exception 0x%08lX at %p%s%s%s: the program fails.\n",
                 static_cast<unsigned long>(record.ExceptionCode), record.ExceptionAddress, test ? " in " : "",
                 test ? test->test_suite_name() : "", test ? (std::string(".") + test->name()).c_str() : "");
    std::fflush(stderr);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

std::string Environment(const char* name) {
    char value[1024] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

// A Unix path (as a shell script gives it) opened from a Windows program: Wine shows the
// Unix root as drive Z:.
std::string WindowsPathOf(std::string path) {
    if (path.empty() || path[0] != '/') return path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

std::string SkipReason(const testing::TestResult& result) {
    std::string reason;
    for (int i = 0; i < result.total_part_count(); ++i) {
        const testing::TestPartResult& part = result.GetTestPartResult(i);
        if (!part.skipped()) continue;
        if (!reason.empty()) reason += "; ";
        reason += part.message();
    }
    return reason.empty() ? "no reason given" : reason;
}

class SkipsInCi : public testing::EmptyTestEventListener {
public:
    void OnTestEnd(const testing::TestInfo& test) override {
        const testing::TestResult& result = *test.result();
        if (!result.Skipped()) return;
        const std::string reason = SkipReason(result);
        if (!Environment("CI").empty()) {
            // Recorded against the test that is ending: it counts as failed.
            ADD_FAILURE() << "skipped in CI, where nothing may be skipped: " << reason;
            return;
        }
        const std::string log = Environment("TOLVI_SKIP_LOG");
        if (log.empty()) return;
        if (FILE* file = std::fopen(WindowsPathOf(log).c_str(), "a")) {
            std::fprintf(file, "%s.%s: %s\n", test.test_suite_name(), test.name(), reason.c_str());
            std::fclose(file);
        }
    }
};

// Runs before main (gtest_main's): placed ahead of the default printer, so that the failure
// it adds is printed, and counted, with the test.
[[maybe_unused]] const bool kInstalled = [] {
    SetUnhandledExceptionFilter(&FailOnUnhandledException);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new SkipsInCi);
    if (printer) listeners.Append(printer);
    return true;
}();

}  // namespace
