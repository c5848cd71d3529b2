#include "io/file_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace ancestral {
namespace {

TEST(SplitTextLines, LineFeedsEndLinesAndCarriageReturnsAreDropped) {
  EXPECT_EQ(SplitTextLines(""), std::vector<std::string>{});
  EXPECT_EQ(SplitTextLines("a\r\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitTextLines("a\rb\n\n"), (std::vector<std::string>{"ab", ""}));
  EXPECT_EQ(SplitTextLines("\r\n"), (std::vector<std::string>{""}));
}

TEST(AppendLine, AppendsLinesEndingInCarriageReturnLineFeed) {
  const std::string path = ::testing::TempDir() + "append_output_test";
  std::string error;
  ASSERT_TRUE(CreateFile(path, error)) << error;
  ASSERT_TRUE(AppendLine(path, "first", error)) << error;
  ASSERT_TRUE(AppendLine(path, "", error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "first\r\n\r\n");
  std::remove(path.c_str());
}

TEST(AppendLine, FailureNamesTheFileAndTheReason) {
  std::string error;
  EXPECT_FALSE(AppendLine("/nonexistent-directory/output", "x", error));
  EXPECT_EQ(error,
            "error: cannot open for appending '/nonexistent-directory/output': No such file or directory");
}

}  // namespace
}  // namespace ancestral
