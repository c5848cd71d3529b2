/*
 * Checks whole runs at three levels: RunAncestral on a temporary folder, RunOnLines on lines held
 * in memory, and the built program in a child process where a resource limit or a signal would
 * otherwise hit the test itself. Many tests first write an "output" from a previous run, then make
 * the run fail and check what that file holds. Status, message and file are checked together,
 * since a failed run has to report its cause as well as leave the right text behind.
 */
#include "run/driver.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/program.h"
#include "io/file_io.h"
#include "support.h"

namespace ancestral {
namespace {

namespace fs = std::filesystem;

using Workdir = testing_support::TempDir;

// The trace is written through the caller's pointer, so the string must outlive the run.
RunOptions Options(const Workdir& w, std::string* trace = nullptr) {
  RunOptions options;
  options.directory = w.path.string();
  options.trace.lines = trace;
  return options;
}

// A failure names the file; "output" keeps the previous run's text, except after a tree that does
// not parse, whose label errors are what "output" holds.
TEST(RunAncestral, FailuresNameTheFileAndKeepThePreviousOutput) {
  // "$" in expectedError stands for the temporary folder, whose path is known only once the case's
  // Workdir exists.
  struct Case {
    const char* name;
    std::function<void(Workdir&)> prepare;
    std::string expectedError;  // after the directory
    std::string expectedOutput;
  };
  const std::string previous = "previous run\r\n";
  const Case cases[] = {
      {"missing tree", [](Workdir& w) { w.Write("input.chrom", "+a L\n"); },
       "error: cannot open '$/input.tre': No such file or directory", previous},
      {"missing chromosomes", [](Workdir& w) { w.Write("input.tre", "(1,2);\n"); },
       "error: cannot open '$/input.chrom': No such file or directory", previous},
      {"chromosome file is a directory",
       [](Workdir& w) {
         w.Write("input.tre", "(1,2);\n");
         fs::create_directory(w.path / "input.chrom");
       },
       "error: cannot read '$/input.chrom': Is a directory", previous},
      {"output is a directory",
       [](Workdir& w) {
         w.Write("input.tre", "(1,2);\n");
         w.Write("input.chrom", "+a L\n");
         // The loop has already written "output" as a file, and a folder cannot be created under
         // that name until the file is gone.
         fs::remove(w.path / "output");
         fs::create_directory(w.path / "output");
       },
       "error: cannot write '$/output': it is a folder", ""},
      {"unbalanced tree, after its label error lines",
       [](Workdir& w) {
         // The label x is the fifth character of "((1,x),2", which gives position 5 in the
         // expected output. The inner parenthesis is closed and the outer one is not, so the error
         // points at column 1.
         w.Write("input.tre", "((1,x),2\n");
         w.Write("input.chrom", "+a L\n");
       },
       "error: '$/input.tre' line 1, column 1: the tree text has a \"(\" that is never closed",
       "number in the position 5 is not correct!\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir w;
    w.Write("output", previous);
    c.prepare(w);
    const RunResult run = RunAncestral(Options(w));
    const std::string& error = run.error;
    EXPECT_EQ(run.status, 1);
    std::string expected = c.expectedError;
    // Every expectedError needs a "$": without one, find returns npos and replace throws
    // std::out_of_range.
    expected.replace(expected.find('$'), 1, w.path.string());
    // Just the first line is compared, so a hint after it can change without breaking these cases.
    EXPECT_EQ(error.substr(0, error.find('\n')), expected);
    if (!fs::is_directory(w.path / "output")) {
      EXPECT_EQ(w.Read("output"), c.expectedOutput);
    }
  }
}

// Oddities whose outcome the format fixes: one warning each, the run as before.
TEST(RunAncestral, WarnsOfOdditiesTheFormatFixes) {
  const struct {
    const char* name;
    const char* tree;
    const char* chrom;
    std::vector<std::string> warnings;
  } cases[] = {
      {"nothing odd", "((1,2),3);", "+a +b L\n*\n+a -b L\n*\n+b L\n", {}},
      {"lines after an empty chromosome, once per species",
       "((1,2),3);",
       "+a L\nL\n+b L\n+c L\n*\n+a +b +c L\n*\nL\n+a L\n",
       {"warning: 'input.chrom' line 2: an empty chromosome in species block 1; a species is read only up to "
        "its first empty chromosome, so the chromosomes after it (from line 3) count as absent"}},
      {"text but no gene",
       "((1,2),3);",
       "+a +b L\nchr2 L\n*\nx y\n+a L\n*\n+b L\n",
       {"warning: 'input.chrom' line 2: 2 chromosome lines hold text but no gene (a gene starts with \"+\" "
        "or "
        "\"-\"); such a line ending in L or C is an empty chromosome, any other is ignored"}},
      {"label errors",
       "((1,x),3);",
       "+a L\n*\n+a L\n*\n+a L\n",
       {"warning: 'input.tre': 1 leaf label is not a whole number; \"output\" begins with one line for "
        "each"}},
      {"labels not 1..n",
       "((2,1),3);",
       "+a L\n*\n+a L\n*\n+a L\n",
       {"warning: 'input.tre': leaf 1 from the left is labelled '2'; labels do not choose species: the k-th "
        "species block of 'input.chrom' goes to the k-th leaf from the left, whatever its label"}},
      {"fewer blocks than leaves",
       "((1,2),3);",
       "+a L\n",
       {"warning: 'input.chrom' has 1 species block for 3 leaves; leaves 2 to 3 from the left get no genes"}},
      {"more blocks than leaves",
       "(1,2);",
       "+a L\n*\n+a L\n*\n+b L\n",
       {"warning: 'input.chrom' has 3 species blocks for 2 leaves; block 3 is not read"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunInput input{SplitTextLines(c.tree), SplitTextLines(c.chrom)};
    RunOptions options;
    std::vector<std::string> warnings;
    // Warnings are collected in order and compared as a whole list, so a repeated or an extra
    // warning fails a case just as a missing one does. The "nothing odd" case thus shows that
    // ordinary input is silent.
    options.warnOddity = [&](const std::string& warning) { warnings.push_back(warning); };
    const RunResult run = RunOnLines(
        input, [](std::string_view, std::string&) { return true; }, options);
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(warnings, c.warnings);
  }
}

TEST(RunAncestral, ABlankLastTreeLineIsNamed) {
  RunInput input{SplitTextLines("((1,2),3);\n\n"), SplitTextLines("+a L\n")};
  const RunResult run = RunOnLines(
      input, [](std::string_view, std::string&) { return true; }, RunOptions{});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error,
            "error: 'input.tre' line 2: the tree text has no nodes: the file's last line, which holds the "
            "tree, is blank\n"
            "hint: the tree is read from the file's last line: remove the blank lines after the tree");
}

TEST(RunAncestral, TraceRecordsEverySettingAndIteration) {
  Workdir w;
  w.Write("input.tre", "(1,2);\n");
  w.Write("input.chrom", "+a +b L\n*\n+a -b L\n");
  std::string trace;
  const RunResult run = RunAncestral(Options(w, &trace));
  ASSERT_EQ(run.status, 0) << run.error;
  // Searching backwards from position 0 can match only at the very start, so this tests that the
  // trace begins with the first setting and its first iteration.
  EXPECT_EQ(trace.rfind("setting p=0 q=0.25 ContentPenalty=0\n  iteration 1 TreeCost=", 0), 0u);
  size_t settings = 0;
  // Each search resumes one character past the last hit, so every occurrence is counted once. The
  // total must cover all 151 settings, even for an input of two genes.
  for (size_t at = trace.find("setting "); at != std::string::npos; at = trace.find("setting ", at + 1))
    ++settings;
  EXPECT_EQ(settings, 151u);
}

// An input too large for the memory allowed stops with a message, not an abort.
TEST(RunAncestral, OutOfMemoryIsAnErrorNamingTheInputSize) {
#ifdef ANCESTRAL_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  Workdir w;
  std::string genes;
  // A table with one entry per pair of 40000 genes has 1.6 billion entries, so even at one byte
  // each it exceeds the limit of about 410 million bytes set below.
  for (int g = 1; g <= 40000; ++g) genes += " +g" + std::to_string(g);
  w.Write("input.tre", "(1,2);\n");
  w.Write("input.chrom", genes + " L\n*\n" + genes + " C\n");
  w.Write("output", "previous run\r\n");
  // The limit is set in a child because it would otherwise stay on the test process and starve the
  // tests that follow. It carries over into the program that the child executes.
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{400000L * 1024, 400000L * 1024};
    // The program gets no arguments and finds its input in the current folder, hence the chdir.
    // Leaving with _exit skips the exit handlers and buffered output inherited from the test, and
    // 127 tells a failed setup from the program's own status 1.
    if (setrlimit(RLIMIT_AS, &limit) != 0 || chdir(w.path.c_str()) != 0) _exit(127);
    if (std::freopen("stderr.txt", "w", stderr) == nullptr) _exit(127);
    // execl returns only when it fails, so the next line is reached only then. The end of its
    // variable argument list must be a null of pointer type, hence the cast.
    execl(ANCESTRAL_BINARY, ANCESTRAL_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // An uncaught std::bad_alloc would abort the program, which shows up here as an end by signal
  // rather than an exit status.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(
      w.Read("stderr.txt"),
      "error: out of memory while allocating the per-node adjacency tables for 40000 genes and 3 tree nodes\n"
      "hint: the per-node tables grow with the square of the number of genes; run on a machine with more "
      "memory, or merge genes into fewer synteny blocks\n");
  EXPECT_EQ(w.Read("output"), "previous run\r\n");
}

// Threads that cannot start (each reserves its stack) stop the run with a message, not an abort:
// one search's threads, and searches side by side (one thread each, for an input of many settings).
TEST(RunAncestral, ThreadsThatCannotStartAreAnError) {
#ifdef ANCESTRAL_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  constexpr rlim_t kStack = 8192L * 1024;
  rlimit stackLimit{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &stackLimit), 0);
  // An unprivileged process can raise its soft limit only as far as the hard one, so a hard limit
  // under 8 MB makes the setup impossible and the test is skipped.
  if (stackLimit.rlim_max != RLIM_INFINITY && stackLimit.rlim_max < kStack)
    GTEST_SKIP() << "the stack limit cannot be raised to 8 MB here";
  // One linear chromosome, inversions and indels: 73 of the 151 settings are searched.
  simulate::EvolutionModel model;
  model.species = 12;
  model.genes = 200;
  model.inversion = 0.8;
  model.transposition = model.fission = model.fusion = model.translocation = model.circularity = 0.0;
  model.rate = 16.0;
  model.lossRate = model.gainRate = 2.0;
  model.runLength = 5.0;
  const simulate::SimulatedData many = simulate::Evolve(model);
  // Three species of 1600 genes, one inversion apart: a search whose passes are long enough to
  // share among 51 threads, whose stacks do not fit in the limit.
  std::string wide, inverted;
  // Genes 101 to 200 are written backwards with their signs flipped: g = 101 writes -g200 and g =
  // 200 writes -g101. The genes around them keep their places, so this is a single inversion.
  for (int g = 1; g <= 1600; ++g) {
    wide += "+g" + std::to_string(g) + " ";
    inverted += (g > 100 && g <= 200 ? "-g" + std::to_string(300 - g + 1) : "+g" + std::to_string(g)) + " ";
  }
  // The first and third species share one order and the second has the inversion. The right side
  // is built from the old value of wide before it is assigned.
  wide = wide + "L\n*\n" + inverted + "L\n*\n" + wide + "L\n";
  struct Case {
    const char* name;
    std::string tree, chrom;
    const char* threads;
  };
  const Case cases[] = {
      {"one search", "((1,2),3);\n", wide, "400"},
      {"searches side by side", many.tree, many.chrom, "36"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir w;
    w.Write("input.tre", c.tree);
    w.Write("input.chrom", c.chrom);
    w.Write("output", "previous run\r\n");
    const pid_t pid = fork();
    if (pid == 0) {
      // A thread's stack is sized from the stack limit, and an unlimited one (as on some
      // machines) gives small stacks: at 8 MB each, 36 of them do not fit in 200 MB.
      const rlimit limit{200000L * 1024, 200000L * 1024};
      // The hard limit is passed back unchanged, so only the soft one moves and no privilege is
      // needed.
      const rlimit stack{kStack, stackLimit.rlim_max};
      if (setrlimit(RLIMIT_AS, &limit) != 0 || setrlimit(RLIMIT_STACK, &stack) != 0 ||
          chdir(w.path.c_str()) != 0)
        _exit(127);
      if (std::freopen("stderr.txt", "w", stderr) == nullptr) _exit(127);
      execl(ANCESTRAL_BINARY, ANCESTRAL_BINARY, "run", "--threads", c.threads, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string message = w.Read("stderr.txt");
    // After the warning that there are more threads than CPUs, where there are.
    const size_t error = message.find("error: could not start the search's threads (");
    // The order of these tests matters: message[error - 1] is read only when the text was found
    // and does not start at 0, where that index would fall outside the string.
    EXPECT_TRUE(error == 0 || (error != std::string::npos && message[error - 1] == '\n')) << message;
    EXPECT_NE(message.find("\nhint: run with fewer threads (--threads), or with a higher limit on memory\n"),
              std::string::npos)
        << message;
    EXPECT_EQ(w.Read("output"), "previous run\r\n");
  }
}

// Killed in the middle of its search, a run leaves the previous "output" as it was and no file
// of its own behind. The signal comes once the first progress line shows the search under way.
TEST(RunAncestral, AKilledRunLeavesThePreviousOutput) {
  // Both signals must end the program themselves: a run that caught one and exited with a status
  // of its own would fail the WIFSIGNALED check below.
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    Workdir w;
    const simulate::SimulatedData data = testing_support::SimulatedInput(16, 150, 1, true, 2.0, 0, 0, 7);
    w.Write("input.tre", data.tree);
    w.Write("input.chrom", data.chrom);
    w.Write("output", "previous run\r\n");
    const testing_support::SearchingRun run = testing_support::StartSearching(w.path.string());
    // This must stop the test before kill: a pid of 0 would signal the test's own process group,
    // and -1 every process it may signal.
    ASSERT_GT(run.pid, 0);
    kill(run.pid, signal);
    int status = 0;
    waitpid(run.pid, &status, 0);
    close(run.progress);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << "the run ended before the signal: " << run.shown;
    EXPECT_EQ(w.Read("output"), "previous run\r\n");
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(w.path))
      files.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    // Comparing the full list exposes a leftover file under any name.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"input.chrom", "input.tre", "output"}));
  }
}

}  // namespace
}  // namespace ancestral
