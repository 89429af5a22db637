// The Windows tests' entry: GoogleTest, or the child a test starts and then
// closes (see windows_console.h).
#include <gtest/gtest.h>

#include <cstring>

#include "windows_console.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], test_console::ClosedWindowChildOption) == 0) {
    return test_console::ClosedWindowChild();
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
