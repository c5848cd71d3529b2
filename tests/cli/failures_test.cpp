// The program where users' machines, files and habits make it fail: each case is a way it once
// failed, run as a user runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/program.h"
#include "support.h"

namespace ancestral {
namespace {

namespace fs = std::filesystem;
using testing_support::InFolder;
using testing_support::OnCpu;
using testing_support::ProgramResult;
using testing_support::ProgramSetup;
using testing_support::RunProgram;
using testing_support::TempDir;

// A folder holding a case's inputs.
struct CaseDir : TempDir {
  explicit CaseDir(const std::string& name = "case5007") {
    for (const char* file : {"input.tre", "input.chrom"})
      fs::copy_file(fs::path(ANCESTRAL_CASES) / name / file, path / file);
  }
};

// Warnings about the input reach stderr, except in the bare run off a terminal, whose stderr
// stays silent.
TEST(Failures, TheBareRunIsSilentOffATerminal) {
  CaseDir dir("odd_gene_twice_in_species");
  const ProgramResult bare = RunProgram({}, InFolder(dir.path.string()));
  EXPECT_EQ(bare.status, 0);
  EXPECT_EQ(bare.err, "");
  const ProgramResult run = RunProgram({"run", "-C", dir.path.string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("line 1: gene 'a' appears again in species block 1"), std::string::npos) << run.err;
}

// On one allowed CPU, more threads than that warn once, and "output" is the same.
TEST(Failures, ThreadsBeyondTheAllowedCpusWarnOnce) {
  CaseDir dir;
  const std::string d = dir.path.string();
  const ProgramResult one = RunProgram({"run", "-C", d, "-t", "1"}, OnCpu(0));
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.err, "");
  const std::string expected = dir.Read("output");
  const ProgramResult many = RunProgram({"run", "-C", d, "-t", "3"}, OnCpu(0));
  EXPECT_EQ(many.status, 0);
  EXPECT_EQ(many.err,
            "warning: --threads 3 is more than the 1 CPU this process may run on; the threads take turns on "
            "them, which is slower than --threads 1\n");
  EXPECT_EQ(dir.Read("output"), expected);
}

}  // namespace
}  // namespace ancestral
