// Every test program: a process that ends while a test is still running
// (the console's power-off or an input script that ran out while a screen
// still waited both end it with status 0) fails, naming the test, instead of
// reading as a run whose tests all passed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The test framework's own record is made first, so that it is taken down
// after this check has run, whichever order the program's parts start in.
const bool kGuarded = ::testing::UnitTest::GetInstance() && std::atexit([] {
  if (const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info()) {
    std::fprintf(stderr, "%s.%s: the process ended in the middle of the test\n", t->test_suite_name(), t->name());
    std::_Exit(1);
  }
}) == 0;

}  // namespace
