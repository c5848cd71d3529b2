// End-to-end cases: each folder of cases/ holds "input.tre", "input.chrom" and the expected
// "output". The built program runs in a fresh temporary directory and its "output" must match
// byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/driver.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

using ancestral::testing_support::ReadFile;
using ancestral::testing_support::TempDir;

// Runs the program with `dir` as its working directory and its standard error in
// `dir`/stderr.txt; returns its exit status.
int RunProgramIn(const fs::path& dir, std::vector<std::string> arguments = {}) {
  std::vector<char*> argv{const_cast<char*>(ANCESTRAL_BINARY)};
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (std::freopen("stderr.txt", "w", stderr) == nullptr) _exit(127);
    execv(ANCESTRAL_BINARY, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string el, al;
  for (int line = 1;; ++line) {
    const bool more_e = static_cast<bool>(std::getline(e, el));
    const bool more_a = static_cast<bool>(std::getline(a, al));
    if (!more_e && !more_a) return "same lines, different bytes";
    if (!more_e || !more_a || el != al) {
      return "line " + std::to_string(line) + ": expected \"" + (more_e ? el : "<end>") + "\", got \"" +
             (more_a ? al : "<end>") + "\"";
    }
  }
}

// The case folders; with `recorded`, only those holding a trace.txt.
std::vector<std::string> CaseNames(bool recorded = false) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(ANCESTRAL_CASES)) {
    if (entry.is_directory() && (!recorded || fs::exists(entry.path() / "trace.txt"))) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The case's two input files, copied into `work`.
void CopyInputs(const fs::path& source, const fs::path& work) {
  fs::copy_file(source / "input.tre", work / "input.tre");
  fs::copy_file(source / "input.chrom", work / "input.chrom");
}

class EndToEnd : public testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, OutputMatchesByteForByte) {
  const fs::path source = fs::path(ANCESTRAL_CASES) / GetParam();
  const TempDir temp;
  const fs::path& work = temp.path;
  CopyInputs(source, work);
  // A case of input that the program refuses names the exit status and message it expects.
  const int status =
      fs::exists(source / "expected_status") ? std::stoi(ReadFile(source / "expected_status")) : 0;
  EXPECT_EQ(RunProgramIn(work), status);
  const std::string expectedError =
      fs::exists(source / "expected_stderr") ? ReadFile(source / "expected_stderr") : "";
  EXPECT_EQ(ReadFile(work / "stderr.txt"), expectedError);
  const std::string expected = ReadFile(source / "output");
  const std::string actual = ReadFile(work / "output");
  EXPECT_TRUE(expected == actual) << FirstDifference(expected, actual);

  // 'run --exact' is the same run.
  const TempDir again;
  CopyInputs(source, again.path);
  EXPECT_EQ(RunProgramIn(again.path, {"run", "--exact", "-q"}), status);
  const std::string exact = ReadFile(again.path / "output");
  EXPECT_TRUE(expected == exact) << "run --exact: " << FirstDifference(expected, exact);
}

// Where a case has the record of every setting's and iteration's score, the search follows it
// line by line (printed with 17 significant digits: equal text is equal bits).
class RecordedSearch : public testing::TestWithParam<std::string> {};

TEST_P(RecordedSearch, FollowsTheRecordedScores) {
  const fs::path source = fs::path(ANCESTRAL_CASES) / GetParam();
  const TempDir temp;
  const fs::path& work = temp.path;
  CopyInputs(source, work);
  ancestral::RunOptions options;
  options.directory = work.string();
  std::string trace;
  options.trace.lines = &trace;
  const ancestral::RunResult run = ancestral::RunAncestral(options);
  EXPECT_EQ(run.status, 0) << run.error;
  const std::string expected = ReadFile(source / "trace.txt");
  EXPECT_TRUE(expected == trace) << FirstDifference(expected, trace);
}

// A gene name of a million bytes: read, numbered and written back whole. Made here rather than
// kept as a 3 MB case.
TEST(EndToEndGenerated, AMegabyteGeneName) {
  const TempDir temp;
  const fs::path& work = temp.path;
  const std::string name(1000000, 'x');
  std::ofstream(work / "input.tre") << "(1,2);\n";
  std::ofstream(work / "input.chrom") << "+" << name << " +b L\n*\n+b -" << name << " L\n";
  EXPECT_EQ(RunProgramIn(work), 0);
  EXPECT_EQ(ReadFile(work / "stderr.txt"), "");
  const std::string expected =
      "#leaves 2, #species 2, #genes 2\r\nassignment cost 0.646446609406726\r\nassignment itself:\r\n"
      "node 1 with the composition of 2 genes:\r\n+" +
      name + "+b (L)\r\n";
  const std::string actual = ReadFile(work / "output");
  EXPECT_TRUE(expected == actual) << FirstDifference(expected, actual);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(CaseNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Cases, RecordedSearch, testing::ValuesIn(CaseNames(true)),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
