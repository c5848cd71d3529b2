// The program where users' machines, files and habits make it fail: each case is a way it once
// failed, run as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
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
  // Copies the two inputs into the folder TempDir made and leaves no "output" there, so a test
  // that needs one has to run the program first. A case name without these files makes copy_file
  // throw, which fails the test.
  explicit CaseDir(const std::string& name = "case5007") {
    for (const char* file : {"input.tre", "input.chrom"})
      fs::copy_file(fs::path(ANCESTRAL_CASES) / name / file, path / file);
  }
};

// Warnings about the input reach stderr, except in the bare run off a terminal, whose stderr
// stays silent.
TEST(Failures, TheBareRunIsSilentOffATerminal) {
  CaseDir dir("odd_gene_twice_in_species");
  // With no arguments the program has just its working folder to find the input by, hence
  // InFolder. RunProgram sends stdout and stderr to files, so neither is a terminal here.
  const ProgramResult bare = RunProgram({}, InFolder(dir.path.string()));
  EXPECT_EQ(bare.status, 0);
  EXPECT_EQ(bare.err, "");
  // The same folder through the explicit command shows that this input does earn a warning;
  // without it, the empty stderr above could merely mean there was nothing to warn about.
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
  // Read before the next run, which writes the same file again.
  const std::string expected = dir.Read("output");
  const ProgramResult many = RunProgram({"run", "-C", d, "-t", "3"}, OnCpu(0));
  EXPECT_EQ(many.status, 0);
  // Comparing the whole of stderr is what proves "once": a second copy of the warning, or any
  // other line, would fail here.
  EXPECT_EQ(many.err,
            "warning: --threads 3 is more than the 1 CPU this process may run on; the threads take turns on "
            "them, which is slower than --threads 1\n");
  EXPECT_EQ(dir.Read("output"), expected);
}

// prepare's options apply to the route they belong to: --all-circular to gene orders too, the
// others refused with them. A link loop in a --gff folder is named.
TEST(Failures, PrepareOptionsAndFolders) {
  TempDir temp;
  const std::string d = temp.path.string();
  const std::string named = std::string(ANCESTRAL_EXAMPLES) + "/named/";
  const std::vector<std::string> genomes = {"prepare", "--tree", named + "tree.nwk", "--genomes",
                                            named + "genomes.grimm"};
  // Works on a copy of `genomes`, so options given in one call do not pile up in the next. The
  // base arguments hold no -o; each call brings its own.
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = genomes;
    args.insert(args.end(), more.begin(), more.end());
    return RunProgram(args);
  };
  const ProgramResult circular = with({"--all-circular", "-o", d + "/c"});
  ASSERT_EQ(circular.status, 0) << circular.err;
  const std::string chrom = temp.Read("c/input.chrom");
  // A chromosome line ends in C when circular and L when linear. Finding a C first means the next
  // check cannot pass on an empty file.
  EXPECT_NE(chrom.find(" C\n"), std::string::npos);
  EXPECT_EQ(chrom.find(" L\n"), std::string::npos);
  const struct {
    std::vector<std::string> more;
    std::string message;
  } refused[] = {
      {{"--feature", "CDS"},
       "error: --feature goes with --gff: gene orders have no feature types, seqids or families"},
      {{"--multi-copy", "drop-family"},
       "error: --multi-copy goes with --gff: gene orders have no feature types, seqids or families"},
      {{"--circular", "chr1"},
       "error: --circular goes with --gff: gene orders have no feature types, seqids or families; mark "
       "circular "
       "chromosomes in the gene orders, or all with --all-circular"},
  };
  for (const auto& c : refused) {
    std::vector<std::string> more = c.more;
    more.insert(more.end(), {"-o", d + "/x"});
    // The three refusals share the output folder "x", so the one check after the loop covers them:
    // it would exist if any of them had got as far as writing.
    const ProgramResult r = with(more);
    EXPECT_EQ(r.status, 2);
    // Compares the first line of stderr, leaving room for a hint below it. Status 2 marks options
    // refused as given, against 1 for the failures further down.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
  }
  EXPECT_FALSE(fs::exists(temp.path / "x"));

  // Gene orders from a pipe, as the shell's <(zcat genomes.gz) gives them.
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const std::string text = testing_support::ReadFile(named + "genomes.grimm");
  // The whole text goes in before any reader exists, so it has to fit the pipe's buffer; a larger
  // example file would make this write block forever.
  ASSERT_EQ(write(pipe[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // Must happen before RunProgram forks: a child that inherited the write end would hold its own
  // input open and wait for an end of file that never comes.
  close(pipe[1]);
  // The read end stays open across fork and exec, so its number means the same pipe in the child
  // and /dev/fd can name it.
  const ProgramResult piped = RunProgram({"prepare", "--tree", named + "tree.nwk", "--genomes",
                                          "/dev/fd/" + std::to_string(pipe[0]), "-o", d + "/piped"});
  close(pipe[0]);
  EXPECT_EQ(piped.status, 0) << piped.err;
  ASSERT_EQ(with({"-o", d + "/plain"}).status, 0);
  EXPECT_EQ(temp.Read("piped/input.chrom"), temp.Read("plain/input.chrom"));

  // A write that fails (input.chrom is over 400 bytes, the messages under) leaves no folder that
  // prepare made.
  const ProgramSetup tiny = testing_support::WithFileSizeLimit(400);
  // The limit covers stderr as well, since RunProgram sends that to a file, so a longer message
  // would be cut short. Neither "new" nor "deeper" exists beforehand, and the check on "new" shows
  // that both levels are removed again.
  const ProgramResult full = RunProgram({"prepare", "--tree", named + "tree.nwk", "--genomes",
                                         named + "genomes.grimm", "-o", d + "/new/deeper"},
                                        tiny);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("error: cannot write '" + d + "/new/deeper/input.chrom': File too large"),
            std::string::npos)
      << full.err;
  EXPECT_FALSE(fs::exists(temp.path / "new"));

  const std::string annotations = std::string(ANCESTRAL_EXAMPLES) + "/annotations/";
  fs::create_directory(temp.path / "gff");
  for (const char* species : {"A", "B", "C", "D"})
    fs::copy_file(annotations + "gff/" + species + ".gff3",
                  temp.path / "gff" / (std::string(species) + ".gff3"));
  // A relative target is resolved from the link's own folder, so this link points to itself and
  // opening it fails with ELOOP. The four good files beside it show that one bad entry is enough
  // to stop the command.
  fs::create_symlink("E.gff3", temp.path / "gff" / "E.gff3");
  const ProgramResult loop =
      RunProgram({"prepare", "--tree", annotations + "species.nwk", "--gff", d + "/gff", "--orthology",
                  annotations + "families.tsv", "-o", d + "/y"});
  EXPECT_EQ(loop.status, 1);
  EXPECT_EQ(loop.err, "error: cannot read '" + d +
                          "/gff/E.gff3': Too many levels of symbolic links\nhint: the "
                          "folder's GFF3 files are read; remove or repair the link\n");
  EXPECT_FALSE(fs::exists(temp.path / "y"));
}

// Any command, given an input larger than the memory it may use (or endless), says so and exits 1.
TEST(Failures, OutOfMemoryIsAMessage) {
#ifdef ANCESTRAL_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  CaseDir dir;
  const std::string d = dir.path.string();
  // Leaves a finished run in the folder, so that the score case below has a real one to work on
  // and the endless file is its one obstacle.
  ASSERT_EQ(RunProgram({"run", "-C", d}).status, 0);
  TempDir endless;
  // Reading this "output" never reaches an end. The expected messages name the link's path, as the
  // user knows it, and not /dev/zero.
  fs::create_symlink("/dev/zero", endless.path / "output");
  for (const char* file : {"input.tre", "input.chrom"}) fs::copy_file(dir.path / file, endless.path / file);
  // 300,000 genes: their table is larger than the limit, the file itself not.
  TempDir big;
  {
    // The block closes the stream, which flushes it, before any program reads the file. At no more
    // than 58 bytes a line the file is about 17 MB, well under the 120 MiB limit set below.
    std::ofstream gff(big.path / "A.gff3");
    // Gene g covers g*10+1 to g*10+5, so gene 0 is 1 to 5 and gene 1 is 11 to 15: sorted, without
    // overlap, and each with an ID and name of its own.
    for (int g = 0; g < 300000; ++g)
      gff << "chr1\ts\tgene\t" << g * 10 + 1 << '\t' << g * 10 + 5 << "\t.\t+\t.\tID=g" << g << ";Name=n" << g
          << '\n';
  }
  big.Write("tree.nwk", "(A,B);\n");
  const std::string reading =
      "\nhint: is it the file you meant? Otherwise run on a machine with more memory\n";
  // The first four cases run out while reading one file, and the message names it. The last reads
  // files of ordinary size and runs out in the work on them, so its message names the command
  // instead.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"prepare", "--tree", "/dev/zero", "--genomes", "/dev/zero", "-o", d + "/p"},
       "error: out of memory while reading '/dev/zero'" + reading},
      {{"score", "-C", d, "--truth", "/dev/zero"},
       "error: out of memory while reading '/dev/zero'" + reading},
      {{"export", "-C", endless.path.string(), "--format", "json"},
       "error: out of memory while reading '" + endless.path.string() + "/output'" + reading},
      {{"view", "-C", endless.path.string(), "-o", "-"},
       "error: out of memory while reading '" + endless.path.string() + "/output'" + reading},
      {{"prepare", "--tree", big.path.string() + "/tree.nwk", "--gff", big.path.string() + "/A.gff3",
        "--orthology", big.path.string() + "/A.gff3", "-o", d + "/p"},
       "error: out of memory in 'ancestral prepare'\nhint: its inputs need more memory than the process may "
       "use: "
       "are they the files you meant? Otherwise run on a machine with more memory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    ProgramSetup limited;
    // Runs in the child between fork and exec: the test process keeps its own memory, and the
    // limit survives exec into the program. Bounding address space makes an allocation fail inside
    // the program, which can then report it, rather than having the kernel kill it.
    limited.beforeExec = [] {
      const rlimit limit{120L * 1024 * 1024, 120L * 1024 * 1024};
      setrlimit(RLIMIT_AS, &limit);
    };
    const ProgramResult r = RunProgram(c.args, limited);
    // A program ended by a signal has status -1, so the signal is printed to tell a crash from a
    // wrong exit status.
    EXPECT_EQ(r.status, 1) << r.signal;
    EXPECT_EQ(r.err, c.message);
  }
  EXPECT_FALSE(fs::exists(dir.path / "p"));
}

// A finished run in a folder of its own, with its support table.
struct FinishedRun : CaseDir {
  // Uses EXPECT because gtest's ASSERT macros return from the function, which a constructor does
  // not allow. A test body therefore still runs after a failed setup run.
  FinishedRun() {
    const ProgramResult r =
        RunProgram({"run", "-C", path.string(), "--support", (path / "support.tsv").string()});
    EXPECT_EQ(r.status, 0) << r.err;
  }
};

// Every write is checked: a full standard output, or a file larger than the process may write,
// is an error that names where it went, and leaves no file behind.
TEST(Failures, WritesThatFailAreErrors) {
  FinishedRun run;
  const std::string d = run.path.string();
  ProgramSetup full;
  // /dev/full opens normally and fails each write with ENOSPC, so the error arises when the
  // program writes or flushes and not when it opens.
  full.stdoutPath = "/dev/full";
  const std::string noSpace = "error: cannot write to standard output: No space left on device\n";
  const std::vector<std::vector<std::string>> toStdout = {
      {"export", "-C", d, "--format", "json"},
      {"export", "-C", d, "--format", "grimm"},
      {"draw", "-C", d, "-o", "-"},
      {"view", "-C", d, "-o", "-"},
      {"branches", "-C", d},
      {"--help"},
  };
  for (const std::vector<std::string>& args : toStdout) {
    // The last argument is included because two of the entries are both "export" and differ just
    // in their format.
    SCOPED_TRACE(args.front() + " " + args.back());
    const ProgramResult r = RunProgram(args, full);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, noSpace);
  }
  EXPECT_EQ(RunProgram({"export", "-C", d, "--format", "json", "-o", "/dev/null"}).status, 0);

  // Files of at most 500 bytes: "output" fits, the support table and the page do not.
  const ProgramSetup small = testing_support::WithFileSizeLimit(500);
  const std::string output = run.Read("output"), support = run.Read("support.tsv");
  // These two guards keep the limit between the sizes of the two files. If the case's data changed
  // so that it no longer was, the test would stop here and not go on to check the wrong failure.
  ASSERT_LT(output.size(), 500u);
  ASSERT_GT(support.size(), 500u);
  run.Write("output", "previous output\r\n");
  const ProgramResult supported = RunProgram({"run", "-C", d, "--support", d + "/support.tsv"}, small);
  EXPECT_EQ(supported.status, 1);
  EXPECT_EQ(supported.err, "error: cannot write '" + d + "/support.tsv': File too large\n");
  EXPECT_EQ(run.Read("output"), "previous output\r\n");
  EXPECT_EQ(run.Read("support.tsv"), support);
  // Puts the real result back, because view reads it and would otherwise fail for another reason
  // than the size limit.
  run.Write("output", output);
  const ProgramResult page = RunProgram({"view", "-C", d, "-o", d + "/page.html"}, small);
  EXPECT_EQ(page.status, 1);
  EXPECT_EQ(page.err, "error: cannot write '" + d + "/page.html': File too large\n");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(run.path))
    files.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no set order. The exact list then rules out a page.html as
  // well as any partial or lock file left by the failed writes.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"input.chrom", "input.tre", "output", "run.json", "support.tsv"}));
}

// No command writes over a file it reads, or writes one file twice.
TEST(Failures, OutputsThatAreInputsAreRefused) {
  FinishedRun run;
  const std::string d = run.path.string();
  const std::string before = run.Read("output") + run.Read("input.tre") + run.Read("input.chrom");
  // `written` is the path as the user typed it and `read` the input it turns out to be. The draw
  // case leaves the folder and comes back in by name, so the two spellings differ and comparing
  // the strings would miss that they are one file.
  const struct {
    std::vector<std::string> args;
    std::string written, read;
  } cases[] = {
      {{"run", "-C", d, "--support", d + "/input.chrom"}, d + "/input.chrom", d + "/input.chrom"},
      {{"export", "-C", d, "--format", "json", "-o", d + "/output"}, d + "/output", d + "/output"},
      {{"draw", "-C", d, "-o", d + "/../" + run.path.filename().string() + "/input.tre"},
       d + "/../" + run.path.filename().string() + "/input.tre",
       d + "/input.tre"},
      {{"view", "-C", d, "--support", d + "/support.tsv", "-o", d + "/support.tsv"},
       d + "/support.tsv",
       d + "/support.tsv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const ProgramResult r = RunProgram(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: the command would write '" + c.written + "', which is its input '" + c.read +
                         "'\nhint: give a file of its own to write\n");
  }
  // Here the clash is between two outputs: the support table is pointed at the file where the run
  // puts its result.
  const ProgramResult twice = RunProgram({"run", "-C", d, "--support", d + "/output"});
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.err, "error: '" + d + "/output' is given for two of the command's outputs (the other as '" +
                           d + "/output')\nhint: give each output a file of its own\n");
  EXPECT_EQ(run.Read("output") + run.Read("input.tre") + run.Read("input.chrom"), before);
}

// A second run in a folder that a run is using stops at once and names the first.
TEST(Failures, TwoRunsInOneFolder) {
  TempDir dir;
  const simulate::SimulatedData data = testing_support::SimulatedInput(16, 150, 1, true, 2.0, 0, 0, 7);
  dir.Write("input.tre", data.tree);
  dir.Write("input.chrom", data.chrom);
  const testing_support::SearchingRun first = testing_support::StartSearching(dir.path.string());
  // When the pipe or the fork fails, pid stays -1, and kill(-1) below would signal every process
  // this user may signal, so the test has to stop here.
  ASSERT_GT(first.pid, 0);
  const ProgramResult second = RunProgram({"run", "-C", dir.path.string()});
  // Ends the first run before anything is asserted about the second, so a failed check cannot
  // leave it running.
  kill(first.pid, SIGTERM);
  const ProgramResult ended = testing_support::Wait(first.pid);
  // Closed after the wait: with no reader left, the first run's next progress line could end it
  // with SIGPIPE instead of SIGTERM.
  close(first.progress);
  // Proves that the two runs overlapped. Had the first already finished, the signal would have had
  // no effect and Wait would report signal 0, making the checks below meaningless.
  ASSERT_EQ(ended.signal, SIGTERM) << "the first run ended before the second started: " << first.shown;
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err,
            "error: another run (process " + std::to_string(first.pid) + ") is using the folder '" +
                dir.path.string() +
                "'\nhint: wait for it to end, or run in another folder: two runs would write over "
                "each other\n");
  // Neither the interrupted run nor the refused one leaves a result, and the lock goes even when
  // SIGTERM ends its holder, so the next run can start.
  EXPECT_FALSE(fs::exists(dir.path / "output"));
  EXPECT_FALSE(fs::exists(dir.path / ".ancestral.lock"));
  EXPECT_EQ(RunProgram({"run", "-C", dir.path.string(), "-q"}).status, 0);
  EXPECT_FALSE(fs::exists(dir.path / ".ancestral.lock"));
}

// The next command in a folder clears what a write killed outright left there, and says so.
TEST(Failures, TheNextCommandClearsWhatAKilledWriteLeft) {
  FinishedRun run;
  // Gets the number of a process that has surely ended: the child exits at once and is reaped
  // before its number is used. _exit keeps it from running the test program's exit handlers or
  // flushing its copied buffers.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string left = run.path.string() + "/output.partial-" + std::to_string(gone);
  run.Write("output.partial-" + std::to_string(gone), "half");
  const ProgramResult r = RunProgram({"branches", "-C", run.path.string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "note: removed '" + left + "', left by process " + std::to_string(gone) + ", which was killed\n");
  EXPECT_FALSE(fs::exists(left));
}

// Every reader of a support table checks all of its rows against "output": another run's table
// is refused whatever it differs in, and the same adjacency written the other way is the same.
TEST(Failures, AnotherRunsSupportTableIsRefusedByEveryReader) {
  CaseDir run;
  const std::string d = run.path.string();
  ASSERT_EQ(RunProgram({"run", "-C", d, "--complete", "--support", d + "/support.tsv"}).status, 0);
  const std::string table = run.Read("support.tsv");
  // Makes sure the text to be altered is there, and shows the table if it is not.
  ASSERT_NE(table.find("anc1\tadjacency\t+g2 -g7\t"), std::string::npos) << table;
  std::string other = table, reversed = table;
  // Turns g7 around, which makes another adjacency of the same two genes; the rest of the table
  // still matches "output".
  other.replace(other.find("+g2 -g7"), 7, "+g2 +g7");
  // Reading a chromosome backwards swaps the two genes and flips both signs, so "+g5 +g6" and "-g6
  // -g5" are the same adjacency. If the text were not found, replace would throw and fail the
  // test.
  reversed.replace(reversed.find("+g5 +g6"), 7, "-g6 -g5");
  run.Write("other.tsv", other);
  run.Write("reversed.tsv", reversed);
  const std::vector<std::vector<std::string>> readers = {
      {"export", "-C", d, "--format", "json"},
      {"branches", "-C", d},
      {"draw", "-C", d, "-o", d + "/tree.svg"},
      {"view", "-C", d, "-o", d + "/view.html"},
  };
  // Takes a copy of each command, since the loop adds to it.
  for (std::vector<std::string> args : readers) {
    SCOPED_TRACE(args.front());
    // Goes last so that args.back() is the table's path, which the second half of the loop swaps
    // for the reversed table.
    args.insert(args.end(), {"--support", d + "/other.tsv"});
    const ProgramResult refused = RunProgram(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "error: '" + d +
                  "/other.tsv' does not belong to \"output\": line 5: anc1 has no adjacency \"+g2 +g7\" "
                  "in \"output\"\nhint: give the file that 'run --support' wrote in the same run as "
                  "\"output\"\n");
    args.back() = d + "/reversed.tsv";
    EXPECT_EQ(RunProgram(args).status, 0);
  }
}

// Every genome an export names has a name of its own, so that prepare reads the export back; a
// species without a name is refused.
TEST(Failures, ExportedNamesAreUnique) {
  TempDir temp;
  const std::string d = temp.path.string();
  // The third species bears the name "anc1", which the export would otherwise also give to an
  // ancestor.
  temp.Write("tree.nwk", "((A,B),anc1);\n");
  temp.Write("genomes.grimm", ">A\n1 2 3 $\n>B\n1 -2 3 $\n>anc1\n1 2 -3 $\n");
  ASSERT_EQ(
      RunProgram({"prepare", "--tree", d + "/tree.nwk", "--genomes", d + "/genomes.grimm", "-o", d + "/p"})
          .status,
      0);
  ASSERT_EQ(RunProgram({"run", "-C", d + "/p"}).status, 0);
  // The order matters: the second round deletes nodes.tsv and nothing brings it back.
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "with nodes.tsv" : "without nodes.tsv");
    if (!named) fs::remove(temp.path / "p" / "nodes.tsv");
    const ProgramResult exported =
        RunProgram({"export", "-C", d + "/p", "--format", "grimm", "-o", d + "/back.grimm"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::string text = temp.Read("back.grimm");
    EXPECT_NE(text.find(">anc1\n"), std::string::npos) << text;
    EXPECT_NE(text.find(">anc1 (ancestor)\n"), std::string::npos) << text;
    // The first and last match being the same means one genome has exactly this name. ">anc1
    // (ancestor)" does not count, as the newline must follow directly.
    EXPECT_EQ(text.find(">anc1\n"), text.rfind(">anc1\n"));
    const ProgramResult back = RunProgram(
        {"prepare", "--tree", d + "/tree.nwk", "--genomes", d + "/back.grimm", "-o", d + "/again"});
    EXPECT_EQ(back.status, 0) << back.err;
  }
  temp.Write("p/species.tsv", "label\tspecies\tlinear\tcircular\tgenes\n1\tA\t1\t0\t3\n2\t\t1\t0\t3\n");
  const ProgramResult unnamed = RunProgram({"export", "-C", d + "/p", "--format", "grimm"});
  EXPECT_EQ(unnamed.status, 1);
  EXPECT_EQ(unnamed.err,
            "error: '" + d +
                "/p/species.tsv' line 3, column 3: the species name is empty\nhint: name every species in "
                "the second column, or remove the file to name the leaves by their labels\n");
}

}  // namespace
}  // namespace ancestral
