// The command line: "ancestral <command> [options]", or no arguments for a run in the working
// folder. Parsing and running are apart, so that every usage error can be tested in-process.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "simulate/evolve.h"

namespace ancestral {

// Where a command writes: its results, and its errors and warnings.
struct Console {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool silent = false;  // a process of an MPI run other than the first: it reports nothing
  void Error(const std::string& message) const {
    if (!silent) std::fprintf(err, "%s\n", message.c_str());
  }
};

enum class Command {
  kNone,
  kRun,
  kPrepare,
  kExport,
  kBranches,
  kDraw,
  kView,
  kSimulate,
  kScore,
  kPaint,
  kDotplot
};

struct RunArguments {
  std::string directory;
  std::string outputDirectory;  // where the results go, with copies of the inputs; empty: `directory`
  int threads = 0;              // 0: the CPUs the process may use
  int iterations = 0;           // 0: the bare run's cap of 100
  bool progress = false;
  bool quiet = false;
  std::string support;        // file for the support table; empty for none
  bool complete = false;      // join the ancestors' free ends after the sweep
  std::string gains = "any";  // "once": ancestors keep only genes that leaves of two directions hold
  bool exact = false;         // the search's ancestors, as the bare run gives them
  bool bare = false;          // the program was run without arguments
  std::vector<std::string> commandLine;  // as given, for the record of the run
};

struct PrepareArguments {
  std::string tree;
  std::string genomes;
  std::string format = "auto";
  std::string directory;
  bool force = false;  // remove results of other inputs from the folder
  // The route from annotations (instead of --genomes).
  std::vector<std::string> gff;
  std::string orthology;
  std::string orthologyFormat = "auto";
  std::string feature = "gene";
  std::vector<std::string> circular;
  bool allCircular = false;
  std::string multiCopy = "leave-out";
};

// export, branches, draw and score: the folder of a finished run and what to write.
struct ResultArguments {
  std::string directory;
  std::string format;
  std::string output;
  std::string support;
  std::string truth;
  std::string ancestor;  // paint, dotplot: a node's name
  std::string species;   // paint: names separated by commas; dotplot: one name
  bool tsv = false;
  bool events = false;  // branches: every branch's events
};

// A parsed command line. `status` is -1 when `command` is to be run; otherwise the parse ends
// the program with that status, after `text` (help or version) goes to the output and
// `error` to the error stream.
struct CommandLine {
  int status = -1;
  std::string text, error;
  Command command = Command::kNone;
  RunArguments run;
  PrepareArguments prepare;
  ResultArguments result;
  simulate::EvolutionModel model;  // simulate
  std::string simulated;           // simulate's folder
};

// The arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Runs a parsed command; returns 0 on success, 1 when the command failed.
int RunParsedCommand(const CommandLine& commandLine, const Console& console);

// Parses the arguments, runs the command and returns the exit status: 0 on success, 1 when the
// command failed, 2 for a command line that does not parse.
int RunCommandLine(int argc, char** argv);
// The same for the arguments after the program's name, writing to `console`.
int RunCommandLine(const std::vector<std::string>& arguments, const Console& console);

}  // namespace ancestral
