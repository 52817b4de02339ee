// The built binary starts and ends cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(Start, BinaryRunsAndExitsZero) {
  const std::string cmd = std::string("\"") + TESSARIN_BIN + "\" </dev/null >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}
