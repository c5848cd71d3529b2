/*
 * Checks the file layer on real files: text splitting, the check before writing, replacing several
 * files as one, reading gzip data, and clearing up after a stopped process. File tests work in a
 * TempDir made anew for the test or for each of its cases, so no case sees another's leftovers.
 * Where the end of a process matters, a forked child is the one that ends and the parent looks at
 * the folder afterwards. Most expectations compare whole folder listings or whole messages, so a
 * stray temporary file or a changed wording fails a test.
 */
#include "io/file_io.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support.h"

namespace ancestral {
namespace {

// A line feed closes a line rather than opening the next, so "a\rb\n\n" is two lines, "ab" and an
// empty one, with no third. Text after the last line feed still counts as a line, and a carriage
// return goes even in the middle of one.
TEST(SplitTextLines, LineFeedsEndLinesAndCarriageReturnsAreDropped) {
  EXPECT_EQ(SplitTextLines(""), std::vector<std::string>{});
  EXPECT_EQ(SplitTextLines("a\r\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitTextLines("a\rb\n\n"), (std::vector<std::string>{"ab", ""}));
  EXPECT_EQ(SplitTextLines("\r\n"), (std::vector<std::string>{""}));
}

TEST(CheckWritable, RefusesWhatCannotBeWrittenAndNamesThePath) {
  testing_support::TempDir dir;
  std::filesystem::create_directory(dir.path / "sub");
  // No refusal here rests on permissions, so the cases hold for root too. On Linux /proc/version
  // is a plain file, which is why a path below it fails with "Not a directory".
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
    // An empty reason marks a path that must be accepted.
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
    // Only "a" exists beforehand, so the successful case covers both replacing a file and creating
    // one.
    dir.Write("a", "old a");
    std::filesystem::create_directory(dir.path / "sub");
    std::vector<std::pair<std::string, std::string>> contents;
    for (const std::string& name : c.names) contents.push_back({(dir.path / name).string(), "new " + name});
    std::string error;
    EXPECT_EQ(WriteFilesTogether(contents, error), c.succeeds) << error;
    // "a" comes first in every list and could be written on its own, so its old text shows that a
    // later failure undoes or holds back the earlier file.
    EXPECT_EQ(dir.Read("a"), c.succeeds ? "new a" : "old a");
    if (c.succeeds) {
      EXPECT_EQ(dir.Read("b"), "new b");
    } else {
      // A bare "a" would be found in almost any message, so the case with "a" twice looks for the
      // end of the quoted path instead. The message must name the target the caller gave, not the
      // temporary file behind it.
      EXPECT_NE(error.find(c.names[1] == "a" ? "/a'" : c.names[1]), std::string::npos) << error;
      EXPECT_EQ(error.find(".partial"), std::string::npos) << error;
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
      left.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order.
    std::sort(left.begin(), left.end());
    const std::vector<std::string> expected =
        c.succeeds ? std::vector<std::string>{"a", "b", "sub"} : std::vector<std::string>{"a", "sub"};
    EXPECT_EQ(left, expected);
  }
}

// A compressed file cut short anywhere, at a flush point too, is an error that says so, never a
// shorter file.
TEST(ReadMaybeCompressedFile, ATruncatedStreamIsAnError) {
  testing_support::TempDir dir;
  std::string text;
  for (int k = 0; k < 2000; ++k) text += "chr1\tsrc\tgene\t" + std::to_string(k) + "\t9\t.\t+\t.\tID=g\n";
  const std::string whole = (dir.path / "whole.gz").string();
  // The text is written in two halves with a flush between them, to get a known offset at which
  // the compressed data so far can be decoded completely.
  gzFile f = gzopen(whole.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_GT(gzwrite(f, text.data(), static_cast<unsigned>(text.size() / 2)), 0);
  // Z_SYNC_FLUSH brings the output to a byte boundary. A file cut there decodes without a data
  // error, and only the missing end of the stream tells that it is short.
  ASSERT_EQ(gzflush(f, Z_SYNC_FLUSH), Z_OK);
  const long flushed = gzoffset(f);
  ASSERT_GT(gzwrite(f, text.data() + text.size() / 2, static_cast<unsigned>(text.size() - text.size() / 2)),
            0);
  ASSERT_EQ(gzclose(f), Z_OK);
  const std::string compressed = testing_support::ReadFile(whole);
  std::string read, error;
  // The whole file has to read back first; otherwise the failures below could have another cause
  // than the cut.
  ASSERT_TRUE(ReadMaybeCompressedFile(whole, read, error)) << error;
  EXPECT_EQ(read, text);
  // The cuts fall at the flush point, inside the first half's data, within the 8-byte gzip trailer
  // (its last 4 bytes, the length, are lost) and one byte after the 10-byte header.
  for (const long cut : {flushed, flushed / 2, static_cast<long>(compressed.size()) - 4, 11L}) {
    SCOPED_TRACE(cut);
    const std::string path = (dir.path / ("cut" + std::to_string(cut) + ".gz")).string();
    // Write takes a name inside the folder, so the folder's path and the slash are stripped.
    dir.Write(path.substr(dir.path.string().size() + 1), compressed.substr(0, static_cast<size_t>(cut)));
    EXPECT_FALSE(ReadMaybeCompressedFile(path, read, error));
    EXPECT_EQ(error,
              "error: cannot read '" + path +
                  "': the file is truncated (its compressed data ends early)\nhint: copy or download it "
                  "again; 'gzip -t " +
                  path + "' tests a file");
  }
}

// An interrupt removes the temporary files registered, then ends the process as the signal would.
TEST(RemoveTemporariesOnInterrupt, AnInterruptRemovesTheFilesAndEndsTheProcess) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    testing_support::TempDir dir;
    const std::string kept = (dir.path / "kept").string(), temporary = (dir.path / "x.partial-1").string();
    const pid_t pid = fork();
    if (pid == 0) {
      // Called in the child only, so the test process keeps its own signal handling.
      RemoveTemporariesOnInterrupt();
      std::ofstream(kept) << "k";
      // A file registered and then unregistered must survive the signal, as one that is finished
      // would.
      const int slot = RegisterTemporary(kept);
      UnregisterTemporary(slot);
      // Registered before it is created, so there is no moment at which the file exists but the
      // handler does not know of it.
      RegisterTemporary(temporary);
      std::ofstream(temporary) << "t";
      raise(signal);
      // Reached only if the signal did not end the process; the parent then sees a normal exit and
      // fails. _exit also keeps the child from running the rest of the tests.
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_FALSE(std::filesystem::exists(temporary));
  }
}

// What a write killed outright leaves: between its renames, the files it replaced go back and its
// new files go; after them, only its links go. The files of a live process are left alone.
TEST(RecoverInterruptedWrites, PutsTheFolderBackAsBeforeTheWrite) {
  // A process that has ended, and whose number is not in use again yet.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  // Until it is waited for, an ended child remains as a zombie and its number still counts as in
  // use.
  waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone), alive = std::to_string(getpid() == 1 ? 2 : 1);
  const struct {
    const char* name;
    // A ".previous" that is a hard link to the current file marks a target not replaced yet. In
    // the first case "output" was already renamed and "support.tsv" was not, so "output" goes back
    // to "old". In the second no ".partial" is left, so the new text stands.
    std::vector<std::pair<std::string, std::string>> before;  // file, text; "=name" is a link to it
    std::vector<std::pair<std::string, std::string>> after;
    // In these cases this equals the number of files the ended process left: 3, 1, 1, and 0 for
    // the live one.
    size_t notes;
  } cases[] = {
      {"killed between renames",
       {{"output", "new"},
        {"output.previous-" + dead, "old"},
        {"support.tsv", "old table"},
        {"support.tsv.previous-" + dead, "=support.tsv"},
        {"support.tsv.partial-" + dead, "new table"}},
       {{"output", "old"}, {"support.tsv", "old table"}},
       3},
      {"killed after its renames",
       {{"output", "new"}, {"output.previous-" + dead, "old"}},
       {{"output", "new"}},
       1},
      {"killed while writing", {{"output", "old"}, {"output.partial-" + dead, "ne"}}, {{"output", "old"}}, 1},
      {"a live process",
       {{"output", "old"}, {"output.partial-" + alive, "ne"}},
       {{"output", "old"}, {"output.partial-" + alive, "ne"}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    for (const auto& [name, text] : c.before) {
      if (text[0] == '=') {
        // The link's target has to exist already, so a case lists it before the link.
        std::filesystem::create_hard_link(dir.path / text.substr(1), dir.path / name);
      } else {
        dir.Write(name, text);
      }
    }
    EXPECT_EQ(RecoverInterruptedWrites(dir.path.string()).size(), c.notes);
    std::vector<std::pair<std::string, std::string>> after;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
      after.push_back({entry.path().filename().string(), dir.Read(entry.path().filename().string())});
    // The expected lists are written in name order to match.
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, c.after);
  }
}

}  // namespace
}  // namespace ancestral
