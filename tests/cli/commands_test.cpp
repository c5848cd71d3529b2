// The command line, run as a user runs it: the built program in a child process, with its
// standard error a pipe or a pseudo-terminal.
#include "cli/commands.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/program.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

using Result = ancestral::testing_support::ProgramResult;
using ancestral::testing_support::Exec;
using ancestral::testing_support::ReadAll;

// The child has no terminal here, so progress stays off unless the arguments ask for it. Output
// and errors come back apart, unlike in RunOnTerminal.
Result RunPiped(const std::vector<std::string>& args) {
  return ancestral::testing_support::RunProgram(args);
}

// stdin, stdout and stderr on a pseudo-terminal; `out` gets what it showed.
Result RunOnTerminal(const std::vector<std::string>& args) {
  int master = -1;
  // forkpty makes the terminal and forks in one step. The child gets 0 and has the terminal as its
  // three standard streams; the parent gets the child's pid and, in `master`, the end from which
  // it reads what was shown.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) Exec(args);
  // Read to the end before waiting. A terminal holds only a limited amount of unread output, so a
  // child that writes more would block, and a parent already waiting for it would never come back
  // to read.
  const std::string shown = ReadAll(master);
  Result r = ancestral::testing_support::Wait(pid);
  // The text was read here and not by Wait, so it is put in afterwards. Standard output and
  // standard error share the terminal, so `out` holds both, in the order they were shown.
  r.out = shown;
  // The master stays open until the child has ended: closing it earlier would hang up the terminal
  // and could end the child with SIGHUP.
  close(master);
  return r;
}

// A folder holding the basic example's inputs.
struct CaseDir : ancestral::testing_support::TempDir {
  // The inputs are copied because a run writes its "output" beside them; the examples folder stays
  // as it was and each test starts without an earlier result.
  CaseDir() {
    fs::copy_file(fs::path(ANCESTRAL_EXAMPLES) / "basic" / "input.tre", path / "input.tre");
    fs::copy_file(fs::path(ANCESTRAL_EXAMPLES) / "basic" / "input.chrom", path / "input.chrom");
  }
  std::string Output() const { return Read("output"); }
};

// Four runs in one folder, each replacing the "output" of the one before. The first, piped and
// with one thread, gives the reference that the later ones are compared with, so the way progress
// is shown and the number of threads must not change the result.
TEST(Progress, ShowsOnATerminalAndNeverInAPipe) {
  CaseDir dir;
  const Result piped = RunPiped({"run", "-C", dir.path.string(), "-t", "1"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  const std::string expected = dir.Output();
  // With an empty reference the comparisons further down would hold even if no run wrote anything,
  // so the test stops here.
  ASSERT_FALSE(expected.empty());

  const Result terminal = RunOnTerminal({"run", "-C", dir.path.string(), "-t", "2"});
  EXPECT_EQ(terminal.status, 0);
  // "\r" goes back to the start of the line and "\033[K" clears it to its end, so each report is
  // drawn over the last one. Finding the pair right before the text shows that the line was
  // redrawn, not added to.
  EXPECT_NE(terminal.out.find("\r\033[Ksearched "), std::string::npos) << terminal.out;
  EXPECT_NE(terminal.out.find(" elapsed"), std::string::npos) << terminal.out;
  // Cleared, then one summary line.
  EXPECT_NE(terminal.out.find("\r\033[Kdone in "), std::string::npos) << terminal.out;
  // The terminal turns the program's "\n" into "\r\n", hence the ending. The text begins after the
  // number of repeats, which is left open, while the cost is the known answer for the basic
  // example, to 15 significant digits.
  EXPECT_NE(
      terminal.out.find(" repeats), 0 stopped at the iteration cap of 100, lowest cost 5.86610658097232\r\n"),
      std::string::npos)
      << terminal.out;
  EXPECT_EQ(dir.Output(), expected);

  // Run on a terminal, where progress would otherwise show. As `out` holds both streams here, an
  // empty one means that the program printed nothing at all.
  const Result quiet = RunOnTerminal({"run", "-C", dir.path.string(), "--quiet"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");

  // The opposite case: a pipe, where the first run was silent, with progress asked for. The
  // reports go to standard error, so standard output stays free for results.
  const Result asked = RunPiped({"run", "-C", dir.path.string(), "--progress"});
  EXPECT_EQ(asked.status, 0);
  EXPECT_NE(asked.err.find("done in "), std::string::npos);
  // Plain lines off a terminal: no carriage return, no escape code.
  EXPECT_EQ(asked.err.find_first_of("\r\033"), std::string::npos) << asked.err;
  EXPECT_EQ(dir.Output(), expected);
}

// A command line parsed and run in this process, its output and errors caught.
Result RunInProcess(const std::vector<std::string>& args) {
  Result r;
  char* out = nullptr;
  char* err = nullptr;
  size_t outSize = 0, errSize = 0;
  // open_memstream gives a FILE that writes to a growing buffer in memory. It sets the pointer and
  // the size only when the stream is flushed or closed, so the four variables must outlive the
  // console and mean nothing before that.
  const ancestral::Console console{open_memstream(&out, &outSize), open_memstream(&err, &errSize)};
  // The status is what the function returns. That the program passes it on as its exit status is
  // checked apart, by ExitStatusOfTheProgram.
  r.status = ancestral::RunCommandLine(args, console);
  // Both streams are closed before their buffers are read: closing writes out what is still
  // pending and sets the final pointer and size.
  std::fclose(console.out);
  std::fclose(console.err);
  // Copied by size, not up to the first zero byte, so a stray NUL in the output would show up in a
  // comparison instead of cutting the text short.
  r.out.assign(out, outSize);
  r.err.assign(err, errSize);
  // The buffers come from malloc and closing the stream does not release them; that is left to the
  // caller, once the text is copied.
  std::free(out);
  std::free(err);
  return r;
}

// Every usage error, and the errors of commands that find their files wanting: the exact
// message and status.
TEST(CommandLine, HelpVersionAndUsageErrors) {
  ancestral::testing_support::TempDir dir;
  const std::string d = dir.path.string();
  const fs::path finished = fs::path(ANCESTRAL_CASES) / "case5007";
  // Three states of a folder are set up from one finished case: this one complete, "unrun" without
  // its "output", and "changed" with an "output" that no longer fits its inputs. Each error below
  // can then come from the one thing that is wrong.
  for (const char* file : {"input.tre", "input.chrom", "output"})
    fs::copy_file(finished / file, dir.path / file);
  fs::create_directory(dir.path / "unrun");
  for (const char* file : {"input.tre", "input.chrom"})
    fs::copy_file(finished / file, dir.path / "unrun" / file);
  dir.Write("bad-support.tsv", "node\tkind\titem\tsupport\tsettings\nanc1\tgene\ta\thigh\t1/151\n");
  // This table is well formed, so it passes the parser and is refused only when its rows are
  // compared with "output", where anc1 has no gene g9.
  dir.Write("other-support.tsv", "node\tkind\titem\tsupport\tsettings\nanc1\tgene\tg9\t1.000\t151/151\n");
  // Inputs changed after the run, with the same counts: one gene's sign flipped.
  fs::create_directory(dir.path / "changed");
  for (const char* file : {"input.tre", "output"})
    fs::copy_file(finished / file, dir.path / "changed" / file);
  std::string chrom = ancestral::testing_support::ReadFile(finished / "input.chrom");
  // Three characters replace three, so the number of genes stays the same and only the cost can
  // give the change away. If the case no longer held "-g6", find would return npos and replace
  // would throw, so the test cannot go on with unchanged inputs.
  chrom.replace(chrom.find("-g6"), 3, "+g6");
  dir.Write("changed/input.chrom", chrom);
  // One command line and what it must give. Standard output is compared by its start alone, as a
  // manual is long and a version changes; standard error is compared whole, so an extra warning
  // fails the case too.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string outStart;  // start of stdout
    std::string err;       // stderr, whole
  };
  // Status 2 stands for a command line that is refused as such, 1 for one that is accepted but
  // whose files are missing, do not fit or cannot be written. Messages that quote a path are put
  // together with `d`, since the temporary folder differs from run to run.
  const Case cases[] = {
      {{"--help"}, 0, "ancestral reconstructs the gene content", ""},
      {{"run", "--help"}, 0, "Reconstruct the ancestors of the data in a folder", ""},
      {{"prepare", "-h"}, 0, "Make a run's input files from a named tree and gene orders or annotations", ""},
      {{"--version"}, 0, "ancestral ", ""},
      {{"frob"},
       2,
       "",
       "error: unknown command 'frob'\nhint: the commands are run, prepare, export, branches, draw, paint, "
       "dotplot, view, "
       "simulate, score; see 'ancestral --help'\n"},
      {{"run", "--bogus"},
       2,
       "",
       "error: '--bogus' is not an option or argument of this command\nhint: see 'ancestral run --help'\n"},
      {{"run", "--threads", "abc"},
       2,
       "",
       "error: --threads takes a whole number, not 'abc'\nhint: see 'ancestral run --help'\n"},
      {{"run", "-C"}, 2, "", "error: --directory needs a value\nhint: see 'ancestral run --help'\n"},
      {{"-V"},
       2,
       "",
       "error: unknown option '-V'\nhint: a command comes first (run, prepare, export, branches, draw, "
       "paint, dotplot, view, "
       "simulate, "
       "score); 'ancestral --version' prints the version, 'ancestral --help' the manual\n"},
      {{"help"}, 0, "ancestral reconstructs the gene content", ""},
      {{"help", "draw"}, 0, "Draw the tree and every node's chromosomes as one SVG", ""},
      {{"simulate", "-o", d + "/sim", "--seed", "-1"},
       2,
       "",
       "error: --seed takes a whole number of at least 0, not '-1'\nhint: see 'ancestral simulate --help'\n"},
      {{"run", "-t", "0"},
       2,
       "",
       "error: --threads must be at least 1, not 0\nhint: see 'ancestral run --help'\n"},
      {{"run", "--iterations", "0"},
       2,
       "",
       "error: --iterations must be at least 1, not 0\nhint: see 'ancestral run --help'\n"},
      {{"run", "-t", "1", "--threads", "2"},
       2,
       "",
       "error: --threads is given more than once\nhint: see 'ancestral run --help'\n"},
      {{"run", "--progress", "--quiet"},
       2,
       "",
       "error: --progress and --quiet exclude each other\nhint: see 'ancestral run --help'\n"},
      {{"run", "--gains", "rare"},
       2,
       "",
       "error: --gains must be any or once, not 'rare'\nhint: see 'ancestral run --help'\n"},
      {{"prepare", "--tree", "t"},
       2,
       "",
       "error: --output is required\nhint: see 'ancestral prepare --help'\n"},
      {{"prepare", "--tree", "t", "-o", "d"},
       2,
       "",
       "error: give the gene orders with --genomes, or annotations with --gff and --orthology\n"
       "hint: see 'ancestral prepare --help'\n"},
      {{"prepare", "--tree", "t", "-o", "d", "--genomes", "g", "--gff", "a"},
       2,
       "",
       "error: give the gene orders with --genomes, or annotations with --gff and --orthology\n"
       "hint: see 'ancestral prepare --help'\n"},
      {{"prepare", "--tree", "t", "-o", "d", "--gff", "a"},
       2,
       "",
       "error: --gff needs --orthology, the gene families\nhint: see 'ancestral prepare --help'\n"},
      {{"prepare", "--tree", "t", "-o", "d", "--gff", "a", "--orthology", "o", "--multi-copy", "keep"},
       2,
       "",
       "error: --multi-copy must be leave-out or drop-family, not 'keep'\nhint: see 'ancestral prepare "
       "--help'\n"},
      {{"prepare", "--tree", "t", "--genomes", "g", "-o", "d", "--format", "fasta"},
       2,
       "",
       "error: --format must be grimm, unimog or auto, not 'fasta'\nhint: see 'ancestral prepare --help'\n"},
      {{"export", "-C", d, "--format", "fasta"},
       2,
       "",
       "error: --format must be grimm, unimog, json, newick, segments or syntenyplotter, not 'fasta'\nhint: "
       "see 'ancestral export "
       "--help'\n"},
      {{"simulate", "-o", d + "/sim", "--chromosomes", "2,x"},
       2,
       "",
       "error: --chromosomes takes L or L,C (linear and circular counts), not '2,x'\nhint: see 'ancestral "
       "simulate --help'\n"},
      {{"simulate", "-o", d + "/sim", "--species", "1"},
       2,
       "",
       "error: --species must be at least 2\nhint: see 'ancestral simulate --help'\n"},
      {{"export", "-C", d + "/unrun", "--format", "grimm"},
       1,
       "",
       "error: cannot open '" + d +
           "/unrun/output': No such file or directory\nhint: run 'ancestral run' on "
           "this folder first\n"},
      {{"draw", "-C", d, "--support", d + "/bad-support.tsv", "-o", d + "/tree.svg"},
       1,
       "",
       "error: '" + d +
           "/bad-support.tsv' line 2, column 13: expected node, kind (adjacency or gene), item, support and "
           "settings (such as 135/151), tab-separated\nhint: give the file 'run --support' wrote\n"},
      {{"draw", "-C", d, "--support", d + "/other-support.tsv", "-o", d + "/tree.svg"},
       1,
       "",
       "error: '" + d +
           "/other-support.tsv' does not belong to \"output\": line 2: anc1 has no gene \"g9\" in "
           "\"output\"\n"
           "hint: give the file that 'run --support' wrote in the same run as \"output\"\n"},
      {{"view", "-C", d, "--support", d + "/other-support.tsv", "-o", d + "/view.html"},
       1,
       "",
       "error: '" + d +
           "/other-support.tsv' does not belong to \"output\": line 2: anc1 has no gene \"g9\" in "
           "\"output\"\n"
           "hint: give the file that 'run --support' wrote in the same run as \"output\"\n"},
      {{"view", "-C", d}, 2, "", "error: --output is required\nhint: see 'ancestral view --help'\n"},
      {{"branches", "-C", d + "/changed"},
       1,
       "",
       "error: '" + d +
           "/changed/output' does not belong to the inputs beside it: its branches add up to "
           "4.29915987145848, not "
           "to its assignment cost 3.48814210796309\nhint: the inputs changed after the run, or another "
           "version "
           "wrote it: run 'ancestral run' on this folder again\n"},
      {{"run", "-C", "/nonexistent-folder"},
       1,
       "",
       "error: cannot write '/nonexistent-folder/output': No such file or directory\n"},
      {{"run", "-C", d, "--support", "/nonexistent-folder/support.tsv"},
       1,
       "",
       "error: cannot write '/nonexistent-folder/support.tsv': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    // Names the failing case by its first one or two arguments, as all cases share the checks
    // below. `args` must not be empty, because front() is read without a test.
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const Result r = RunInProcess(c.args);
    EXPECT_EQ(r.status, c.status);
    // substr stops at the end of a shorter output, so too little text fails the comparison instead
    // of throwing. An empty outStart compares "" with "" and so says nothing about standard
    // output, as in the error cases.
    EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart);
    EXPECT_EQ(r.err, c.err);
  }
  // The refused draw and simulate cases named these paths as their targets. Neither may be there
  // afterwards: a command must find its errors before it creates anything.
  EXPECT_FALSE(fs::exists(dir.path / "tree.svg"));
  EXPECT_FALSE(fs::exists(dir.path / "sim"));
}

// The program itself: its exit status for a command line that does not parse, and its help.
TEST(CommandLine, ExitStatusOfTheProgram) {
  EXPECT_EQ(RunPiped({"frob"}).status, 2);
  const Result help = RunPiped({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 tries a match at the very start only, so the result is 0 when the text
  // begins with the phrase and npos otherwise. The same idiom checks headers and first lines in
  // the tests below.
  EXPECT_EQ(help.out.rfind("ancestral reconstructs the gene content", 0), 0u);
}

// Known answers through the program: simulate, run, score; the truth scored against itself.
TEST(CommandLine, SimulateRunScore) {
  ancestral::testing_support::TempDir temp;
  const fs::path& dir = temp.path;
  const std::string d = dir.string();
  // ASSERT rather than EXPECT, because the steps below read the files this command writes; after a
  // failure here their messages would only mislead.
  ASSERT_EQ(
      RunPiped({"simulate", "-o", d, "--species", "4", "--genes", "8", "--rate", "1", "--seed", "3"}).status,
      0);
  // The same options and seed, another folder. The four files must match byte for byte, so a
  // simulation depends on neither the folder nor the time of the run.
  const Result again = RunPiped(
      {"simulate", "-o", d + "/again", "--species", "4", "--genes", "8", "--rate", "1", "--seed", "3"});
  ASSERT_EQ(again.status, 0);
  auto read = [](const fs::path& path) { return ancestral::testing_support::ReadFile(path); };
  for (const char* file : {"input.tre", "input.chrom", "species.tsv", "truth.grimm"}) {
    EXPECT_EQ(read(dir / file), read(dir / "again" / file)) << file;
  }
  ASSERT_EQ(RunPiped({"run", "-C", d}).status, 0);
  const Result score = RunPiped({"score", "-C", d, "--truth", d + "/truth.grimm", "--tsv"});
  EXPECT_EQ(score.status, 0) << score.err;
  // Only the first columns are pinned, so columns may follow after "distance" without failing this
  // check.
  EXPECT_EQ(
      score.out.rfind("node\tadj_precision\tadj_recall\tadj_f1\tgene_precision\tgene_recall\tdistance", 0),
      0u);
  // The newline and the tab around "all" make it the whole first field of a row, not part of a
  // name or of the header.
  EXPECT_NE(score.out.find("\nall\t"), std::string::npos);
  // The true ancestors as an "output" of their own score perfectly.
  const Result exported =
      RunPiped({"export", "-C", d, "--format", "grimm", "-o", d + "/reconstructed.grimm"});
  EXPECT_EQ(exported.status, 0);
  // The reconstruction, exported in the format of the truth, is scored against itself. In the
  // order of the header that gives 1.000 for the precision, recall and F1 of the adjacencies,
  // 1.000 twice for the genes, and a distance of 0.0000.
  const Result self = RunPiped({"score", "-C", d, "--truth", d + "/reconstructed.grimm", "--tsv"});
  EXPECT_NE(self.out.find("\nall\t1.000\t1.000\t1.000\t1.000\t1.000\t0.0000\t"), std::string::npos)
      << self.out;
}

// run --complete: the joints it adds are marked in the support table and counted by score, and
// the other commands read its "output" (its cost is that of the joined ancestors).
TEST(CommandLine, CompleteMarksItsJoints) {
  ancestral::testing_support::TempDir temp;
  const std::string d = temp.path.string();
  // A fixed seed gives the same data each time, which is why the test can ask for exactly 3 joints
  // below. There is one linear chromosome and no circular one.
  ASSERT_EQ(RunPiped({"simulate", "-o", d, "--species", "8", "--genes", "30", "--chromosomes", "1,0",
                      "--circularity", "0", "--rate", "8", "--seed", "1"})
                .status,
            0);
  const Result run = RunPiped({"run", "-C", d, "-t", "1", "--complete", "--support", d + "/support.tsv"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The message ends with figures that are left open here; the number of joints is the part that
  // must hold.
  EXPECT_EQ(run.err.rfind("completion: 3 joints added in ", 0), 0u) << run.err;
  const std::string table = temp.Read("support.tsv");
  EXPECT_EQ(table.rfind("node\tkind\titem\tsupport\tsettings\tsource\n", 0), 0u);
  // Counts the table rows whose source is the completion. The tab before and the newline after the
  // word make it the whole last field, so the header or a longer word cannot match.
  size_t marked = 0;
  for (size_t at = table.find("\tcompletion\n"); at != std::string::npos;
       at = table.find("\tcompletion\n", at + 1)) {
    ++marked;
  }
  EXPECT_EQ(marked, 3u);
  // The same bytes with two threads.
  const std::string output = temp.Read("output");
  ASSERT_EQ(RunPiped({"run", "-C", d, "-t", "2", "--complete", "--support", d + "/support2.tsv"}).status, 0);
  // Both runs write "output" to the same place, so the first text had to be read before the second
  // run. The tables have different names and can be compared afterwards.
  EXPECT_EQ(temp.Read("output"), output);
  EXPECT_EQ(temp.Read("support2.tsv"), table);
  // This passes only if the branches add up to the cost written in "output"; the "changed" case
  // above shows the error given when they do not.
  EXPECT_EQ(RunPiped({"branches", "-C", d}).status, 0);
  // branches and the JSON export say which made and broken adjacencies are the completion's.
  const Result branches = RunPiped({"branches", "-C", d, "--support", d + "/support.tsv", "--tsv"});
  ASSERT_EQ(branches.status, 0) << branches.err;
  // The two completion columns appear in a row between their neighbours, so this checks their
  // order as well as their presence.
  EXPECT_NE(branches.out.find("\tadj_made\tadj_made_completion\tadj_broken_completion\t"), std::string::npos);
  // parse throws on text that is not JSON, so a failed export ends the test here rather than
  // giving empty counts.
  const nlohmann::json model = nlohmann::json::parse(
      RunPiped({"export", "-C", d, "--format", "json", "--support", d + "/support.tsv"}).out);
  size_t listed = 0;
  int madeOrBroken = 0;
  // A node without added joints may lack the key; value() then gives an empty array, which adds 0.
  // Over all nodes the sum must be the 3 joints that the run announced and the table marked.
  for (const auto& node : model["nodes"])
    listed += node.value("joints_added", nlohmann::json::array()).size();
  for (const auto& branch : model["branches"]) {
    madeOrBroken +=
        branch["adjacencies_made_completion"].get<int>() + branch["adjacencies_broken_completion"].get<int>();
  }
  EXPECT_EQ(listed, 3u);
  // The sum counts made and broken adjacencies branch by branch, not joints, so it is only asked
  // to be positive and not to be 3.
  EXPECT_GT(madeOrBroken, 0);
  // Status 2, a usage error: the grimm format does not take a support table, though the json
  // format above does.
  EXPECT_EQ(RunPiped({"export", "-C", d, "--format", "grimm", "--support", d + "/support.tsv"}).status, 2);
  const Result score =
      RunPiped({"score", "-C", d, "--truth", d + "/truth.grimm", "--support", d + "/support.tsv", "--tsv"});
  ASSERT_EQ(score.status, 0) << score.err;
  // The newline after the second name makes these the last two columns of the header, which the
  // extraction below relies on.
  EXPECT_NE(score.out.find("\tadj_completion\tadj_completion_true\n"), std::string::npos) << score.out;
  // The + 1 skips the newline, so `all` begins with the summary row and runs to the end of the
  // output.
  const std::string all = score.out.substr(score.out.find("\nall\t") + 1);
  // The inner rfind finds the last tab, before adj_completion_true; the outer one searches from
  // just left of it and finds the tab before adj_completion. One further on, two characters are
  // taken: "3" and the tab that ends the field, so 30 would not pass.
  EXPECT_EQ(all.substr(all.rfind('\t', all.rfind('\t') - 1) + 1, 2), "3\t") << all;
  // A table of the exact run says nothing of added joints: refused, with what to do.
  ASSERT_EQ(RunPiped({"run", "-C", d, "-t", "1", "--exact", "--support", d + "/plain.tsv"}).status, 0);
  const Result plain =
      RunPiped({"score", "-C", d, "--truth", d + "/truth.grimm", "--support", d + "/plain.tsv"});
  // Status 1, not 2: the options are right, but the table cannot answer the question put to it.
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.err.find("has no source column: it comes from 'run --exact'"), std::string::npos)
      << plain.err;
  // ... and the completion's table does not belong to the "output" of a run without it.
  const Result stale =
      RunPiped({"score", "-C", d, "--truth", d + "/truth.grimm", "--support", d + "/support.tsv"});
  // The exact run above replaced "output", so support.tsv now describes ancestors that are no
  // longer there. Moving that run below this check would take away the mismatch.
  EXPECT_EQ(stale.status, 1);
  EXPECT_NE(stale.err.find("does not belong to \"output\": line "), std::string::npos) << stale.err;
}

// 'run' rebuilds the ancestors after the search; 'run --exact' is the bare run. On a simulation
// whose search leaves ancestors in pieces, the rebuild leaves fewer and no circle, and its table
// tells the search's joints from its own, which score counts.
TEST(CommandLine, TheDefaultRunRebuildsTheAncestors) {
  ancestral::testing_support::TempDir temp;
  const std::string d = temp.path.string();
  ASSERT_EQ(
      RunPiped({"simulate", "-o", d, "--species", "8", "--genes", "40", "--chromosomes", "1,0",
                "--circularity", "0", "--rate", "10", "--loss-rate", "1", "--gain-rate", "1", "--seed", "3"})
          .status,
      0);
  // No arguments at all: the program works in its current folder, which InFolder sets for the
  // child.
  const Result bareRun = ancestral::testing_support::RunProgram({}, ancestral::testing_support::InFolder(d));
  ASSERT_EQ(bareRun.status, 0);
  EXPECT_EQ(bareRun.err, "");
  const std::string bare = temp.Read("output");
  EXPECT_FALSE(fs::exists(temp.path / "run.json"));  // the bare run writes nothing new
  // Run again with --exact by name: the same bytes as the bare run, so the two are the same search
  // without the rebuild.
  ASSERT_EQ(RunPiped({"run", "-C", d, "--exact"}).status, 0);
  EXPECT_EQ(temp.Read("output"), bare);
  // The same folder without --exact. This run replaces "output", which is why the bare one was
  // read into `bare` first.
  const Result rebuilt = RunPiped({"run", "-C", d, "--support", d + "/support.tsv", "--progress"});
  ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
  EXPECT_NE(rebuilt.err.find("ancestors rebuilt from the species' evidence in "), std::string::npos)
      << rebuilt.err;
  const std::string output = temp.Read("output");
  EXPECT_NE(output, bare);
  // Counts how often `mark` occurs in `text`. It serves both for the chromosomes of an "output",
  // by the mark at their end, and for the rows of a support table, by their last field.
  auto pieces = [](const std::string& text, const char* mark) {
    size_t n = 0;
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++n;
    return n;
  };
  // The rebuild must join pieces, so fewer linear ones may remain than after the bare run; the
  // next check wants none that is circular.
  EXPECT_LT(pieces(output, " (L)"), pieces(bare, " (L)"));
  EXPECT_EQ(pieces(output, " (C)"), 0u);
  const std::string table = temp.Read("support.tsv");
  EXPECT_EQ(table.rfind("node\tkind\titem\tsupport\tsettings\tsource\n", 0), 0u);
  EXPECT_GT(pieces(table, "\tcompletion\n"), 0u);
  // Both sources must occur. A table that gave every joint to the completion would pass the check
  // before this one but fail here.
  EXPECT_GT(pieces(table, "\tsearch\n"), 0u);
  const Result score =
      RunPiped({"score", "-C", d, "--truth", d + "/truth.grimm", "--support", d + "/support.tsv", "--tsv"});
  ASSERT_EQ(score.status, 0) << score.err;
  EXPECT_EQ(RunPiped({"branches", "-C", d, "--support", d + "/support.tsv"}).status, 0);
  // The rebuilt ancestors come from the species alone, whatever the search found.
  ASSERT_EQ(RunPiped({"run", "-C", d, "--iterations", "1"}).status, 0);
  // Compared with the rebuilt "output" from before, whose search had the default cap. Cutting the
  // search to one iteration must not change a byte.
  EXPECT_EQ(temp.Read("output"), output);
  // The record of the run, which the JSON export holds while it is that of "output".
  const nlohmann::json record = nlohmann::json::parse(temp.Read("run.json"));
  // With the name in front and a newline behind, the recorded version must equal everything that
  // --version prints.
  EXPECT_EQ("ancestral " + record["version"].get<std::string>() + "\n", RunPiped({"--version"}).out);
  // The recorded arguments are those of the latest run, without the program's name, so a later run
  // replaces the record of an earlier one.
  EXPECT_EQ(record["command_line"], (std::vector<std::string>{"run", "-C", d, "--iterations", "1"}));
  EXPECT_EQ(record["options"]["iterations"], 1);
  // A tree of 8 species in which each ancestor has two children has 8 - 1 = 7 ancestors, the root
  // included.
  EXPECT_EQ(record["ancestors"].size(), 7u);
  EXPECT_EQ(record["ancestors"][0]["circular"], 0);
  EXPECT_EQ(record["settings"]["total"], 151);
  // The range is a pair, lowest then highest number of chromosomes among the species. Each has at
  // least one, and the order of the two is checked next.
  EXPECT_GE(record["leaves_range"]["chromosomes"][0], 1);
  EXPECT_LE(record["leaves_range"]["chromosomes"][0], record["leaves_range"]["chromosomes"][1]);
  const Result exported = RunPiped({"export", "-C", d, "--format", "json"});
  EXPECT_EQ(nlohmann::json::parse(exported.out)["run"]["options"]["iterations"], 1);
  // A bare run writes a new "output" but no run.json, so the record of the earlier run stays in
  // the folder beside a result that is not its own.
  ASSERT_EQ(ancestral::testing_support::RunProgram({}, ancestral::testing_support::InFolder(d)).status, 0);
  const Result stale = RunPiped({"export", "-C", d, "--format", "json"});
  // The export still succeeds in giving JSON. It leaves out the "run" part and says why on
  // standard error, so the note does not spoil the JSON on standard output.
  EXPECT_FALSE(nlohmann::json::parse(stale.out).contains("run"));
  EXPECT_NE(stale.err.find("is the record of an earlier \"output\""), std::string::npos) << stale.err;
}

// From annotations to the species' own coordinates: the segments place the ancestors' stretches
// by genes.tsv; syntenyPlotteR's rows have its nine columns; a broken genes.tsv is an error
// naming its line.
TEST(CommandLine, TheSpeciesOwnTermsOfAnAnnotatedExample) {
  ancestral::testing_support::TempDir temp;
  const std::string d = (temp.path / "data").string();
  const std::string example = std::string(ANCESTRAL_EXAMPLES) + "/annotations/";
  ASSERT_EQ(RunPiped({"prepare", "--tree", example + "species.nwk", "--gff", example + "gff", "--orthology",
                      example + "Orthogroups.tsv", "-o", d})
                .status,
            0);
  ASSERT_EQ(RunPiped({"run", "-C", d, "-q"}).status, 0);
  const Result segments = RunPiped({"export", "-C", d, "--format", "segments"});
  ASSERT_EQ(segments.status, 0) << segments.err;
  EXPECT_EQ(segments.out.rfind(
                "ancestor\tancestral_chromosome\tancestral_start\tancestral_end\tspecies\tseqid\t", 0),
            0u);
  // The leading tab leaves the ancestor's own columns open; A is the species and chr1 the seqid,
  // as the header orders them. The newline at the end ties the match to the full rest of the row,
  // its two empty last fields included.
  EXPECT_NE(segments.out.find("\tA\tchr1\t100\t400\t+\t+nad1\t+nad1\t1\t\t\n"), std::string::npos)
      << segments.out;
  const Result plotter = RunPiped({"export", "-C", d, "--format", "syntenyplotter"});
  ASSERT_EQ(plotter.status, 0) << plotter.err;
  std::istringstream rows(plotter.out);
  std::string row;
  int count = 0;
  while (std::getline(rows, row)) {
    // Nine columns are separated by eight tabs. Each row is checked, as the plotter's format has
    // no header to check instead.
    EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 8) << row;
    ++count;
  }
  // Without this, an empty output would pass, since the loop above would check nothing.
  EXPECT_GT(count, 0);

  // Pictures in the seqids and base pairs of genes.tsv; nodes named as export names them.
  struct Picture {
    std::vector<std::string> args;
    int status;
    const char* expected;  // in the SVG, or in the error
  };
  const std::string svg = (temp.path / "p.svg").string();
  const Picture pictures[] = {
      {{"paint", "-C", d, "-o", svg}, 0, "bars to base pairs"},
      {{"paint", "-C", d, "--ancestor", "Early clade", "--species", "A,B", "-o", svg}, 0, ">chrB</text>"},
      {{"paint", "-C", d, "--species", "A,Z", "-o", svg}, 1, "--species 'Z' names no species of this run"},
      {{"dotplot", "-C", d, "--ancestor", "Root", "--species", "C", "-o", svg}, 0, ">c_two</text>"},
      {{"dotplot", "-C", d, "--ancestor", "A", "--species", "C", "-o", svg},
       1,
       "--ancestor 'A' names no ancestor of this run\nhint: give one of Root, Early clade, Late clade"},
      {{"dotplot", "-C", d, "--ancestor", "Root", "-o", svg}, 2, "--species is required"},
  };
  for (const Picture& p : pictures) {
    // args[3] is the first argument after the command, "-C" and the folder, so each entry needs at
    // least four.
    SCOPED_TRACE(p.args.front() + " " + p.args[3]);
    // All entries write to the same path. Removing the file first makes the last check of the loop
    // speak of this command and not of the one before.
    fs::remove(svg);
    const Result result = RunPiped(p.args);
    EXPECT_EQ(result.status, p.status) << result.err;
    // The picture is read only where one is expected; after an expected failure there is no file
    // to open.
    const std::string text = p.status == 0 ? ancestral::testing_support::ReadFile(svg) : result.err;
    EXPECT_NE(text.find(p.expected), std::string::npos) << text;
    // Checked in both directions: success leaves a picture, and a refused command leaves none
    // behind.
    EXPECT_EQ(fs::exists(svg), p.status == 0);
  }
  const Result events = RunPiped({"branches", "-C", d, "--events"});
  EXPECT_EQ(events.status, 0) << events.err;
  // The first line goes from the root to a clade by the names in the tree, not by names such as
  // "anc1".
  EXPECT_EQ(events.out.rfind("Root -> Early clade: ", 0), 0u) << events.out;
  EXPECT_NE(events.out.find("+cox2 (d4)"), std::string::npos) << events.out;  // its family's readable name
  const Result table = RunPiped({"branches", "-C", d, "--events", "--tsv"});
  EXPECT_EQ(table.out.rfind("parent\tchild\tstep\tkind\t", 0), 0u) << table.out;

  std::ofstream(fs::path(d) / "genes.tsv", std::ios::app) << "nad1\tA\tx\t\tchr1\t9\t1\t+\n";
  const Result broken = RunPiped({"export", "-C", d, "--format", "segments"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("genes.tsv' line 21, column "), std::string::npos) << broken.err;
  EXPECT_EQ(RunPiped({"export", "-C", d, "--format", "grimm"}).status, 0);  // which needs no coordinates
  const Result unnamed = RunPiped({"branches", "-C", d, "--events"});
  // Unlike the segments, the events can do without genes.tsv: the command succeeds, gives a note,
  // and names genes by their families alone. The "(d4)" seen earlier is therefore gone.
  EXPECT_EQ(unnamed.status, 0);
  EXPECT_NE(unnamed.err.find("note: genes are named by their families alone: '"), std::string::npos)
      << unnamed.err;
  EXPECT_EQ(unnamed.out.find("(d4)"), std::string::npos);
}

// run -o: the results in another folder, with copies of the inputs, which the other commands read
// as a finished run; a run that fails leaves no folder it made.
TEST(CommandLine, ResultsInAnotherFolder) {
  CaseDir dir;
  // Neither "results" nor "one" exists yet, so the run has to make both levels.
  const std::string d = dir.path.string(), out = (dir.path / "results" / "one").string();
  ASSERT_EQ(RunPiped({"run", "-C", d, "-o", out, "-q"}).status, 0);
  // A second run, in place, gives the result to compare with: where the results go must not change
  // them.
  ASSERT_EQ(RunPiped({"run", "-C", d, "-q"}).status, 0);
  EXPECT_EQ(ancestral::testing_support::ReadFile(fs::path(out) / "output"), dir.Output());
  for (const char* name : {"input.tre", "input.chrom"}) {
    EXPECT_EQ(ancestral::testing_support::ReadFile(fs::path(out) / name),
              ancestral::testing_support::ReadFile(dir.path / name))
        << name;
  }
  EXPECT_TRUE(fs::exists(fs::path(out) / "run.json"));
  // Only the new folder is given, so this works because the inputs were copied there along with
  // "output".
  EXPECT_EQ(RunPiped({"branches", "-C", out}).status, 0);
  // Without this input the next run must fail, after naming two new levels of folders as its
  // target.
  fs::remove(dir.path / "input.chrom");
  const Result failed = RunPiped({"run", "-C", d, "-o", (dir.path / "other" / "deep").string(), "-q"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("input.chrom"), std::string::npos) << failed.err;
  // The upper of the two levels is tested: if "other" is gone, so is "deep" within it, and the
  // failed run has cleaned up everything it made.
  EXPECT_FALSE(fs::exists(dir.path / "other"));
  // -o naming the input folder is a run in place, whose outputs may not be its inputs' copies.
  EXPECT_EQ(RunPiped({"run", "-C", d, "-o", d + "/.", "-q"}).err, failed.err);
}

// --iterations caps each setting's loop: at 100, the run is the default one; lower, settings stop
// at the cap and the summary says so.
TEST(CommandLine, IterationsCapEachSetting) {
  CaseDir dir;
  const std::string d = dir.path.string();
  ASSERT_EQ(RunPiped({"run", "-C", d}).status, 0);
  const std::string expected = dir.Output();
  // 100 is the default cap, the one the summary in the Progress test names, so giving it must
  // change nothing.
  ASSERT_EQ(RunPiped({"run", "-C", d, "--iterations", "100"}).status, 0);
  EXPECT_EQ(dir.Output(), expected);
  // --progress is needed because the summary with the number of stopped settings is not printed to
  // a pipe otherwise.
  const Result capped = RunPiped({"run", "-C", d, "--iterations", "1", "--progress"});
  EXPECT_EQ(capped.status, 0);
  EXPECT_NE(capped.err.find(" stopped at the iteration cap of 1, "), std::string::npos) << capped.err;
  // " 0 stopped" would mean that no setting reached the cap. The space in front keeps a number
  // such as 10 or 20 from matching.
  EXPECT_EQ(capped.err.find(" 0 stopped at the iteration cap"), std::string::npos) << capped.err;
}

// The named example from prepare to draw, through the program as a user runs it; "output" is
// the same with and without every option.
TEST(CommandLine, NamedExampleFromPrepareToDraw) {
  ancestral::testing_support::TempDir temp;
  const fs::path& dir = temp.path;
  const std::string d = (dir / "data").string();
  const std::string named = std::string(ANCESTRAL_EXAMPLES) + "/named/";
  auto read = [](const fs::path& path) { return ancestral::testing_support::ReadFile(path); };
  EXPECT_EQ(
      RunPiped({"prepare", "--tree", named + "tree.nwk", "--genomes", named + "genomes.unimog", "-o", d})
          .status,
      0);
  EXPECT_EQ(RunPiped({"run", "-C", d}).status, 0);
  // The reference for the rest of the test: "output" is compared with it after the run with
  // options and again at the very end.
  const std::string plain = read(fs::path(d) / "output");
  const Result supported = RunPiped({"run", "-C", d, "-t", "1", "--support", d + "/support.tsv"});
  EXPECT_EQ(supported.status, 0);
  EXPECT_EQ(supported.err, "");
  EXPECT_EQ(read(fs::path(d) / "output"), plain);
  // The header and the start of the first row in one match, so the rows must begin with the
  // adjacencies of anc1, right after the header.
  EXPECT_EQ(read(fs::path(d) / "support.tsv")
                .rfind("node\tkind\titem\tsupport\tsettings\tsource\nanc1\tadjacency\t", 0),
            0u);
  // These four formats must all carry the readable species names from prepare, not the short names
  // of the input files.
  for (const char* format : {"grimm", "unimog", "newick", "json"}) {
    const Result exported = RunPiped({"export", "-C", d, "--format", format});
    EXPECT_EQ(exported.status, 0) << format << ": " << exported.err;
    EXPECT_NE(exported.out.find("Drosophila melanogaster"), std::string::npos) << format;
    // Clade names of the tree name their ancestors; the unnamed ones keep "ancN".
    EXPECT_NE(exported.out.find("Arthropoda"), std::string::npos) << format;
    EXPECT_NE(exported.out.find("anc3"), std::string::npos) << format;
    EXPECT_EQ(exported.out.find("anc4"), std::string::npos) << format;
  }
  const Result branches = RunPiped({"branches", "-C", d});
  EXPECT_EQ(branches.status, 0);
  EXPECT_EQ(branches.err, "");
  EXPECT_NE(branches.out.find("\ntotal "), std::string::npos);
  const Result drawn = RunPiped({"draw", "-C", d, "--support", d + "/support.tsv", "-o", d + "/tree.svg"});
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  // An XML declaration counts only as the very first characters of a file, so the match is held to
  // position 0.
  EXPECT_EQ(read(fs::path(d) / "tree.svg").rfind("<?xml", 0), 0u);
  // Export, branches and draw have all read the folder by now; none of them may have changed the
  // result.
  EXPECT_EQ(read(fs::path(d) / "output"), plain);
}

}  // namespace
