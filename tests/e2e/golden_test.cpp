// End-to-end cases: each folder of cases/ holds "input.tre", "input.chrom" and the expected
// "output". The built program runs in a fresh temporary directory and its "output" must match
// byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the program with `dir` as its working directory; returns its exit status.
int RunProgramIn(const fs::path& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(ANCESTRAL_BINARY, ANCESTRAL_BINARY, static_cast<char*>(nullptr));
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

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(ANCESTRAL_CASES)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class EndToEnd : public testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, OutputMatchesByteForByte) {
  const fs::path source = fs::path(ANCESTRAL_CASES) / GetParam();
  char pattern[] = "/tmp/ancestral-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path work(pattern);
  fs::copy_file(source / "input.tre", work / "input.tre");
  fs::copy_file(source / "input.chrom", work / "input.chrom");
  EXPECT_EQ(RunProgramIn(work), 0);
  const std::string expected = ReadFile(source / "output");
  const std::string actual = ReadFile(work / "output");
  EXPECT_TRUE(expected == actual) << FirstDifference(expected, actual);
  fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(CaseNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
