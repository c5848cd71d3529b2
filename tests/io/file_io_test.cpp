/*
 * Tests the splitting of text into lines, the check that a path can be written, and the writing of
 * several files as one unit. The file tests work in a temporary folder made anew for each case or
 * test, and compare what is on disk afterwards as well as the result and error text.
 */
#include "io/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support.h"

namespace ancestral {
namespace {

// A line feed ends a line rather than starting one, so "a\rb\n\n" gives two lines, not three, and
// empty text gives none. A last line without a line feed still counts.
TEST(SplitTextLines, LineFeedsEndLinesAndCarriageReturnsAreDropped) {
  EXPECT_EQ(SplitTextLines(""), std::vector<std::string>{});
  EXPECT_EQ(SplitTextLines("a\r\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitTextLines("a\rb\n\n"), (std::vector<std::string>{"ab", ""}));
  EXPECT_EQ(SplitTextLines("\r\n"), (std::vector<std::string>{""}));
}

TEST(CheckWritable, RefusesWhatCannotBeWrittenAndNamesThePath) {
  testing_support::TempDir dir;
  std::filesystem::create_directory(dir.path / "sub");
  // On Linux /proc/version is a regular file, so a path below it fails even for root.
  const struct {
    std::string path;
    const char* reason;  // empty when writable
  } cases[] = {
      {(dir.path / "new").string(), ""},
      {(dir.path / "sub").string(), "it is a folder"},
      {(dir.path / "missing/out").string(), "No such file or directory"},
      {"/proc/version/x", "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_EQ(CheckWritable(c.path, error), *c.reason == 0);
    if (*c.reason != 0) {
      EXPECT_EQ(error, "error: cannot write '" + c.path + "': " + c.reason);
    }
  }
}

// All or none: on any failure every file keeps its old text and no temporary file is left.
TEST(WriteFilesTogether, ReplacesAllOrNone) {
  const struct {
    const char* name;
    std::vector<std::string> names;  // inside the folder; "sub" is a folder there
    bool succeeds;
  } cases[] = {
      {"every file written", {"a", "b"}, true},
      {"a target that is a folder", {"a", "sub"}, false},
      {"a target in a missing folder", {"a", "missing/b"}, false},
      {"a rename that fails after one is done", {"a", "a"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    // The old text must exist beforehand, or a failed call that had replaced the file could not be
    // told from one that left it alone.
    dir.Write("a", "old a");
    std::filesystem::create_directory(dir.path / "sub");
    std::vector<std::pair<std::string, std::string>> contents;
    for (const std::string& name : c.names) contents.push_back({(dir.path / name).string(), "new " + name});
    std::string error;
    EXPECT_EQ(WriteFilesTogether(contents, error), c.succeeds) << error;
    EXPECT_EQ(dir.Read("a"), c.succeeds ? "new a" : "old a");
    if (c.succeeds) {
      EXPECT_EQ(dir.Read("b"), "new b");
    } else {
      // A bare "a" would match almost any message, so the search takes in the slash before it and
      // the closing quote.
      EXPECT_NE(error.find(c.names[1] == "a" ? "/a'" : c.names[1]), std::string::npos) << error;
      // The message has to name the target the caller asked for, not the temporary file used on
      // the way.
      EXPECT_EQ(error.find(".partial"), std::string::npos) << error;
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
      left.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    const std::vector<std::string> expected =
        c.succeeds ? std::vector<std::string>{"a", "b", "sub"} : std::vector<std::string>{"a", "sub"};
    EXPECT_EQ(left, expected);
  }
}

}  // namespace
}  // namespace ancestral
