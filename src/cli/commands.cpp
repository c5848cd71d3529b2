/*
 * Turns the program's command line into one of ten commands, runs it and gives the exit status.
 * ParseCommandLine fills a CommandLine through CLI11, and Check then tests what the parser cannot
 * and names the command; a status of 0 or more means there is nothing left to run but a text or an
 * error to print. RunParsedCommand first compares the files the command reads and writes, then
 * repairs interrupted writes in its folders, then dispatches. The commands on a finished run load
 * it through LoadCheckedReconstruction, which refuses an "output" whose cost its branches do not
 * add up to. Functions that print their own message return false, -1 or a status, so callers just
 * pass the failure on.
 */
#include "cli/commands.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <new>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>

#include "cli/progress.h"
#include "draw/paint.h"
#include "draw/svg.h"
#include "formats/node_names.h"
#include "io/file_io.h"
#include "prepare/prepare.h"
#include "report/report.h"
#include "report/support_table.h"
#include "results/events.h"
#include "results/export.h"
#include "results/run_record.h"
#include "results/score.h"
#include "run/distribution.h"
#include "run/driver.h"
#include "simulate/evolve.h"
#include "view/view.h"

namespace ancestral {

namespace {

// Goes into the hints for an unknown option or command in ParseCommandLine. It is typed by hand,
// so a new subcommand has to be added here and to kCommandNames as well as to the parser.
constexpr const char* kCommands =
    "run, prepare, export, branches, draw, paint, dotplot, view, simulate, score";
// By Command.
constexpr const char* kCommandNames[] = {"",     "run",      "prepare", "export", "branches", "draw",
                                         "view", "simulate", "score",   "paint",  "dotplot"};

// The values an option takes, held once: the help shows them and the check names them.
struct Choices {
  // Written with its leading dashes, because ChoiceProblem starts its message with this text.
  const char* option;
  // A view of one of the static arrays below; it owns nothing, so the array must live as long as
  // the Choices does.
  std::span<const char* const> values;
};
// The order matters to the reader: the help lists the values in it and the error message puts "or"
// before the last. RunCommand tests for "once" by its text, and whatever else passes the check
// counts as "any".
constexpr const char* kGainsValues[] = {"any", "once"};
constexpr const char* kGeneOrderValues[] = {"grimm", "unimog", "auto"};
constexpr const char* kOrthologyValues[] = {"orthoxml", "orthogroups", "table", "auto"};
constexpr const char* kMultiCopyValues[] = {"leave-out", "drop-family"};
// A value added here passes the check at once, but ExportCommand needs a case of its own for it,
// since its chain of comparisons ends in JSON.
constexpr const char* kExportValues[] = {"grimm", "unimog", "json", "newick", "segments", "syntenyplotter"};
constexpr Choices kGains{"--gains", kGainsValues};
// Two commands have an option called --format with different values, hence this set for prepare
// and kExportFormat for export.
constexpr Choices kGeneOrderFormat{"--format", kGeneOrderValues};
constexpr Choices kOrthologyFormat{"--orthology-format", kOrthologyValues};
constexpr Choices kMultiCopy{"--multi-copy", kMultiCopyValues};
constexpr Choices kExportFormat{"--format", kExportValues};

// "a|b|c", for the help.
std::string ChoiceTypeName(const Choices& choices) {
  // The bar goes in front of a value when there is already text, so {"any", "once"} gives
  // "any|once" with no bar at either end.
  std::string text;
  for (const char* value : choices.values) {
    if (!text.empty()) text += '|';
    text += value;
  }
  return text;
}

// Empty when `value` is one of the choices; otherwise "--x must be a, b or c, not 'v'".
std::string ChoiceProblem(const Choices& choices, const std::string& value) {
  // Builds the list of values while looking for the given one, and drops it when a match turns up.
  // For kGains and "twice" the list grows from "any" to "any or once", and the result is "--gains
  // must be any or once, not 'twice'".
  std::string list;
  for (size_t k = 0; k < choices.values.size(); ++k) {
    // One side is a std::string, so this compares the text and not two pointers. The match is
    // exact: "Any" is not "any".
    if (choices.values[k] == value) return "";
    // The last value is joined with " or ", those before it with ", ": three values read "grimm,
    // unimog or auto".
    if (k > 0) list += k + 1 == choices.values.size() ? " or " : ", ";
    list += choices.values[k];
  }
  std::string problem = choices.option;
  problem += " must be ";
  problem += list;
  problem += ", not '";
  problem += value;
  problem += "'";
  return problem;
}

// The folder `run -o` writes into, or "" when it is the input folder itself (or not given).
std::string ResultsFolder(const RunArguments& arguments) {
  // Callers take "" to mean that results go beside the inputs, so no -o at all and an -o that
  // leads back to the input folder behave alike.
  if (arguments.outputDirectory.empty()) return "";
  std::error_code failure;
  const auto canonical = [&](const std::string& folder) {
    // An empty folder stands for the working folder and is spelled "." here, so that it compares
    // equal to "-o .". The weak form also resolves a folder that does not exist yet, which an
    // output folder may well not.
    return std::filesystem::weakly_canonical(folder.empty() ? "." : folder, failure);
  };
  // The comparison uses the resolved paths, but the folder is returned as typed, so paths built
  // from it keep the user's spelling.
  return canonical(arguments.outputDirectory) == canonical(arguments.directory) ? ""
                                                                                : arguments.outputDirectory;
}

// "run.json": how "output" was made (README, "The record of a run").
std::string RunRecord(const RunArguments& arguments, const RunOptions& options,
                      std::chrono::system_clock::time_point started,
                      std::chrono::steady_clock::time_point startedSteady,
                      const std::vector<std::string>& warnings, const SweepProgress& sweep,
                      const RunResult& result, const std::string& output) {
  // Called through options.recordText once a result exists, because the warnings, the sweep's last
  // figures and the text of "output" are known only then.
  const RunFigures& figures = result.figures;
  // The ordered kind keeps its keys in the order they are inserted, so the order of the statements
  // below is the order of the keys in the record.
  nlohmann::ordered_json record;
  record["format"] = "ancestral-run";
  record["version"] = ANCESTRAL_VERSION;
  record["command_line"] = arguments.commandLine;
  // An empty directory is recorded as "." and an iteration cap that is not positive as 100, the
  // default the help names. The thread count is recorded as asked for, not as used.
  record["options"] = {{"directory", arguments.directory.empty() ? "." : arguments.directory},
                       {"threads", arguments.threads},
                       {"iterations", arguments.iterations > 0 ? arguments.iterations : 100},
                       {"support", arguments.support},
                       {"exact", arguments.exact},
                       {"complete", arguments.complete},
                       {"gains", arguments.gains}};
  // RunCommand sets fromEvidence only when neither --complete nor --gains once is given, so the
  // first two cases cannot both apply. What remains is --exact, since the bare run writes no
  // record.
  record["ancestors_from"] = options.fromEvidence ? "the species' evidence, after the search"
                             : options.complete || options.singleGains
                                 ? "the search, then --complete / --gains"
                                 : "the search";
  record["cpus_allowed"] = figures.cpusAllowed;
  const std::time_t at = std::chrono::system_clock::to_time_t(started);
  // The pattern below makes 20 characters and a closing null, so 32 are enough for a four-digit
  // year. It ends in Z, which is why the time is broken down with gmtime and not in local time.
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&at));
  record["started"] = when;
  // Measured on the steady clock, so a change of the system's time during a long run does not
  // distort it. It ends when the record is made, before the files are written.
  record["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedSteady).count();
  record["warnings"] = warnings;
  // The subtraction counts skipped settings among those done: 151 done with 11 skipped gives 140
  // searched and 11 repeats.
  record["settings"] = {{"total", sweep.settingsTotal},
                        {"searched", sweep.settingsDone - sweep.settingsSkipped},
                        {"repeats", sweep.settingsSkipped},
                        {"stopped_at_iteration_cap", sweep.settingsCapped}};
  // The key is there only when a step ran after the search. A record of --exact lacks it, so a
  // reader has to test for it.
  if (options.fromEvidence || options.complete || options.singleGains) {
    record["after_search"] = {{"joints_kept", result.jointsKept},
                              {"joints_added", result.jointsAdded},
                              {"genes_taken_out", result.genesRemoved},
                              {"genes_put_back", result.genesAdded},
                              {"seconds", result.completionSeconds}};
  }
  // Gives an object with the three counts of one genome, which is merged into the entry that
  // already holds the genome's name.
  auto figuresJson = [](const GenomeFigures& f) {
    return nlohmann::ordered_json{
        {"chromosomes", f.chromosomes}, {"circular", f.circular}, {"genes", f.genes}};
  };
  // Made an array from the start, so that a record with no ancestors holds an empty list and not
  // null.
  nlohmann::ordered_json ancestors = nlohmann::ordered_json::array();
  for (size_t k = 0; k < figures.ancestors.size(); ++k) {
    // Ancestors are matched to names by position, and past the end of the names the number takes
    // over: with two names, the ancestor at k = 2 is called "anc3".
    nlohmann::ordered_json a{{"name", k < options.ancestorNames.size() ? options.ancestorNames[k]
                                                                       : "anc" + std::to_string(k + 1)}};
    // Adds the counts after the name without replacing it, so the name stays the first key of the
    // entry.
    a.update(figuresJson(figures.ancestors[k]));
    ancestors.push_back(std::move(a));
  }
  record["ancestors"] = std::move(ancestors);
  // The leaves' range, for comparison.
  nlohmann::ordered_json leaves;
  // The three fields go through one loop as pairs of a key and a pointer to member, so the same
  // range computation serves them all. A further figure needs just one more pair.
  for (const auto& [key, field] : {std::pair{"chromosomes", &GenomeFigures::chromosomes},
                                   {"circular", &GenomeFigures::circular},
                                   {"genes", &GenomeFigures::genes}}) {
    int low = 0, high = 0;
    // The first leaf sets both ends, which keeps the starting 0 from counting as a value: leaves
    // of 12, 9 and 15 genes give 9 to 15, not 0 to 15. Without leaves the range is 0 to 0.
    for (size_t k = 0; k < figures.leaves.size(); ++k) {
      const int v = figures.leaves[k].*field;
      low = k == 0 ? v : std::min(low, v);
      high = k == 0 ? v : std::max(high, v);
    }
    // Two bare numbers in braces become a JSON list, low end first, and not an object.
    leaves[key] = {low, high};
  }
  record["leaves_range"] = std::move(leaves);
  // The text of "output" goes along with the record, because ReadRunRecord is later given both and
  // has to tell whether they belong together.
  return RunRecordText(std::move(record), output);
}

// Runs the search and whatever follows it. Everything RunAncestral needs is put into RunOptions
// beforehand, callbacks included, and the support path is tested before any search time is spent.
// Afterwards there is only the progress line to close and a summary to print; the files are
// written within RunAncestral. Returns its status when that is not 0, and 1 when the support table
// cannot be written.
int RunCommand(const RunArguments& arguments, const Console& console) {
  RunOptions options;
  options.directory = arguments.directory;
  // Left empty when the results go into the input folder; recordPath below makes the same
  // distinction.
  options.outputDirectory = ResultsFolder(arguments);
  options.threads = arguments.threads;
  options.iterations = arguments.iterations;
  options.complete = arguments.complete;
  options.singleGains = arguments.gains == "once";
  // Rebuilding from the evidence is what a plain 'run' does, and any one of the four older ways
  // switches it off. It reads options.singleGains, so it has to stay below the line that sets it.
  options.fromEvidence = !arguments.bare && !arguments.exact && !arguments.complete && !options.singleGains;
  std::vector<std::string> warnings;  // for the record of the run
  // Without arguments, stderr stays silent off a terminal, whatever the input.
  if (!arguments.bare || isatty(fileno(console.err)) == 1) {
    // The callback holds references to `warnings` and `console`, so it may be called only while
    // this function runs. A warning is kept for the record as well as shown.
    options.warn = [&](const std::string& warning) {
      warnings.push_back(warning);
      console.Error(warning);
    };
    options.warnOddity = options.warn;
  }
  // Being silent or quiet wins over the rest; otherwise --progress shows the line even into a pipe
  // or a file, where it would not appear by itself.
  const bool showProgress =
      !console.silent && !arguments.quiet && (arguments.progress || isatty(fileno(console.err)) == 1);
  ProgressLine line;
  line.stream = console.err;
  // Kept apart from showProgress, because with --progress the line may be shown on a stream that
  // is no terminal.
  line.terminal = isatty(fileno(console.err)) == 1;
  SweepProgress last;  // the sweep's end, for the record of the run
  options.progress = [&](const SweepProgress& progress) {
    // Stored even when nothing is shown, since the record of the run takes its settings from the
    // last report.
    last = progress;
    if (showProgress) ShowProgress(line, progress);
  };
  // Warnings come before the first progress line, so they need no clearing.
  options.support = !arguments.support.empty();
  std::string error;
  std::vector<std::string> nodeLines;
  // A folder without "nodes.tsv" is no error: the message is dropped and the ancestors go by
  // number. The bare run does not look at the file at all.
  if (!arguments.bare && ReadTextLines(PathIn(arguments.directory, "nodes.tsv"), nodeLines, error)) {
    // Names beyond the tree's ancestors are passed over by the table.
    options.ancestorNames = ReadNodeNames(nodeLines, static_cast<int>(nodeLines.size()));
  }
  // A failed read of "nodes.tsv" may have left its message here. It has to go, or it could be
  // printed below as the reason the support table cannot be written.
  error.clear();
  // Tested before the search, so that a mistyped path fails at once and not after the whole run.
  // Only the process of rank 0 writes the table, so the others report success without looking.
  const bool writable =
      arguments.support.empty() || ProcessRank() != 0 || CheckWritable(arguments.support, error);
  // The path was tested by one process alone, so the processes settle the outcome together here;
  // otherwise some could start a search that another has already given up.
  if (!AllProcessesSucceed(writable)) {
    console.Error(error);
    return 1;
  }
  // Like "output", and with it, the table is written by the first process only: the others may
  // not hold the reported structures.
  options.supportPath = arguments.support;
  // The record of the run, beside "output" and with it; the bare run writes nothing new.
  const auto started = std::chrono::system_clock::now();
  // Two clocks are read at the start: the system's gives the time of day for the record, this one
  // the time elapsed.
  const auto startedSteady = std::chrono::steady_clock::now();
  if (!arguments.bare) {
    // Placed in the folder that receives "output", whichever of the two it is, since ExportCommand
    // looks for the record beside it.
    options.recordPath =
        PathIn(options.outputDirectory.empty() ? arguments.directory : options.outputDirectory, "run.json");
    // The text is made on demand, because `warnings` and `last` fill up during the run. The lambda
    // refers to locals of this function, `options` itself among them, so it must not be called
    // after RunCommand returns.
    options.recordText = [&](const std::string& output, const RunResult& result) {
      return RunRecord(arguments, options, started, startedSteady, warnings, last, result, output);
    };
  }
  const RunResult result = RunAncestral(options);
  if (result.status != 0) {
    // The unfinished progress line is cleared first, so that the error does not start in the
    // middle of it.
    if (showProgress) ClearProgress(line);
    console.Error(result.error);
    return result.status;
  }
  if (showProgress) FinishProgress(line);
  // Like the progress line, whose summary it follows: scripts' pipes stay as quiet as before.
  if (options.fromEvidence && showProgress) {
    // The time is formatted by hand because std::to_string would give six decimals; the summary
    // shows two.
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", result.completionSeconds);
    // Keeps the number and the noun in agreement: 1 gives "1 gene", while 0 and 2 give "0 genes"
    // and "2 genes".
    auto genes = [](long n) { return std::to_string(n) + (n == 1 ? " gene" : " genes"); };
    console.Error("ancestors rebuilt from the species' evidence in " + std::string(seconds) +
                  " s: " + std::to_string(result.jointsKept) + " of the search's joints kept, " +
                  std::to_string(result.jointsAdded) + " added; " + genes(result.genesRemoved) +
                  " taken out and " + genes(result.genesAdded) +
                  " put back by the gained-once rule; assignment cost now " +
                  FormatCost(result.completedCost) +
                  (arguments.support.empty() ? "" : " (source \"completion\" in the support table)"));
  }
  // Unlike the summary of the rebuild above, this one also appears when stderr is not a terminal;
  // only --quiet or a silent console holds it back.
  if ((arguments.complete || options.singleGains) && !arguments.quiet && !console.silent) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", result.completionSeconds);
    std::string said;
    // The count of genes belongs to --gains once alone. With 1 gene removed and 2 joints added the
    // line starts "completion: 1 gene of one direction taken out, 2 joints added in"; with just
    // --complete it starts at the joints.
    if (options.singleGains) {
      said = std::to_string(result.genesRemoved);
      said += result.genesRemoved == 1 ? " gene" : " genes";
      said += " of one direction taken out, ";
    }
    console.Error("completion: " + said + std::to_string(result.jointsAdded) +
                  (result.jointsAdded == 1 ? " joint" : " joints") + " added in " + seconds +
                  " s, assignment cost now " + FormatCost(result.completedCost) +
                  (arguments.support.empty() ? "" : " (source \"completion\" in the support table)"));
  }
  return 0;
}

// Writes `text` to the console's output; a write that fails (a full disk, a closed pipe) is an error.
int WriteOut(const std::string& text, const Console& console) {
  // An empty text counts as written, since 0 of 0 bytes went out.
  const bool written = std::fwrite(text.data(), 1, text.size(), console.out) == text.size();
  // Saved at once, because the calls that follow may change errno before the message is made.
  int reason = errno;
  // The stream is buffered, so a full disk may show only when it is flushed. Success therefore
  // needs the flush and a clear error flag, not just the count of bytes.
  if (written && std::fflush(console.out) == 0 && std::ferror(console.out) == 0) return 0;
  // If fwrite itself succeeded, the failure came from the flush, and errno now holds its reason;
  // otherwise the value saved above stays.
  if (written) reason = errno;
  console.Error(std::string("error: cannot write to standard output: ") + std::strerror(reason));
  return 1;
}

// Writes `text` to `file`, or to the console's output when `file` is empty or "-".
int Emit(const std::string& text, const std::string& file, const Console& console) {
  // Gives the exit status of the command, so that commands can end with "return Emit(...)". The
  // message of a failure has been printed by then.
  if (file.empty() || file == "-") return WriteOut(text, console);
  std::string error;
  // The file's name was compared with the command's inputs in RunParsedCommand, before the inputs
  // were read, so writing here does not go over one of them.
  if (!WriteFilesTogether({{file, text}}, error)) {
    console.Error(error);
    return 1;
  }
  return 0;
}

// Loads a finished run and checks, as far as it can, that "output" belongs to the inputs beside
// it: its counts (checked in loading) and its cost, which the branches must add up to exactly.
bool LoadCheckedReconstruction(const std::string& directory, Reconstruction& reconstruction,
                               std::vector<BranchFigures>& branches, const Console& console) {
  std::string error;
  if (!LoadReconstruction(directory, reconstruction, error)) {
    console.Error(error);
    return false;
  }
  // Handed back to the caller, so that what it draws or tabulates are the very figures checked
  // here.
  branches = BranchesOf(reconstruction);
  const std::string total = FormatCost(TotalOf(branches));
  // Compared as text and not as floating-point numbers: the total goes through FormatCost, so that
  // both sides carry the same rounding. A difference too small to show in the printed cost does
  // not count.
  if (total != reconstruction.report.costText) {
    console.Error(
        "error: '" + PathIn(directory, "output") +
        "' does not belong to the inputs beside it: its branches add up to " + total +
        ", not to its assignment cost " + reconstruction.report.costText +
        "\nhint: the inputs changed after the run, or another version wrote it: run 'ancestral run' on "
        "this folder again");
    return false;
  }
  return true;
}

// Declared ahead because LoadAddedJoints needs it and its definition stands further down, among
// the commands that draw and show.
bool LoadSupportRows(const std::string& path, const Reconstruction& reconstruction,
                     std::vector<SupportRow>& rows, const Console& console);

// The joints added after the search, from the support table `path` of a run that added some.
bool LoadAddedJoints(const std::string& path, const Reconstruction& reconstruction, AddedJoints& added,
                     const Console& console) {
  std::vector<SupportRow> rows;
  if (!LoadSupportRows(path, reconstruction, rows, console)) return false;
  // The first row speaks for the whole table: without a source there, the table is taken to have
  // no such column. An empty table is refused with the same message.
  if (rows.empty() || rows.front().source.empty()) {
    console.Error(
        "error: '" + path +
        "' has no source column: it comes from 'run --exact', which adds no joint after the search\n"
        "hint: run 'ancestral run --support FILE' (or with --complete), or leave out --support");
    return false;
  }
  added = AddedJointsOf(reconstruction, rows);
  return true;
}

// The folder's genes.tsv, when prepare wrote one; `have` says whether it did. Returns false with
// the message of a table that does not read.
bool ReadFolderGeneTable(const std::string& directory, std::vector<GeneRow>& genes, bool& have,
                         std::string& error) {
  // There are three outcomes: no file gives true with `have` false, a good table gives true with
  // `have` true, and a table that does not read gives false with `error` set. Callers have to look
  // at both results.
  const std::string path = PathIn(directory, "genes.tsv");
  std::string text;
  // Set before the first return, so that `have` is defined on each way out.
  have = false;
  if (!std::filesystem::exists(path)) return true;
  if (!ReadTextFile(path, text, error)) return false;
  TextProblem problem;
  if (!ReadGeneTable(text, genes, problem)) {
    error = FormatProblem("error", path, problem) +
            "\nhint: it is written by 'ancestral prepare --gff'; prepare the folder again, or remove it";
    return false;
  }
  have = true;
  return true;
}

// For the commands that need the genes' places: a table that does not read stops them, while its
// absence does not. NameFamiliesFromFolder is the lenient counterpart.
bool LoadGeneTable(const std::string& directory, std::vector<GeneRow>& genes, bool& have,
                   const Console& console) {
  std::string error;
  if (ReadFolderGeneTable(directory, genes, have, error)) return true;
  console.Error(error);
  return false;
}

// Gives the genes their families' readable names from genes.tsv, where the folder has one. Only
// the pictures and tables that place genes need the table whole: here one that does not read
// leaves the genes named by their families alone, with a note.
void NameFamiliesFromFolder(const std::string& directory, Reconstruction& reconstruction,
                            const Console& console) {
  std::vector<GeneRow> genes;
  bool have = false;
  std::string error;
  if (!ReadFolderGeneTable(directory, genes, have, error)) {
    // Keeps the first line of the message, without the hint: "error: A\nhint: B" comes out as "A"
    // once the prefix below is cut too. A message without a line break is kept whole, because
    // substr takes npos as the rest of the text.
    std::string problem = error.substr(0, error.find('\n'));
    // The seven characters of "error: " are cut because the text continues a sentence that starts
    // with "note:", and the command goes on regardless.
    if (problem.rfind("error: ", 0) == 0) problem.erase(0, 7);
    console.Error("note: genes are named by their families alone: " + problem);
    return;
  }
  if (have) NameFamilies(reconstruction, genes);
}

// The node named `name` (as export names it), or -1 after saying which names there are.
int NodeNamed(const Reconstruction& r, const std::string& name, bool wantAncestor, const std::string& option,
              const Console& console) {
  // The name and the kind of node must both match, so a species' name given to --ancestor is
  // refused and the hint lists the ancestors. Upper and lower case count as different.
  for (int n : r.tree.nodes) {
    if (r.nodeName[n] == name && r.IsAncestor(n) == wantAncestor) return n;
  }
  std::string known;
  // Offers names of the wanted kind only, since the others would be refused again.
  for (int n : wantAncestor ? r.tree.internalNodes : r.tree.leaves) {
    if (!known.empty()) known += ", ";
    known += r.nodeName[n];
  }
  console.Error("error: " + option + " '" + name + "' names no " + (wantAncestor ? "ancestor" : "species") +
                " of this run\nhint: give one of " + known);
  return -1;
}

// Paints species by one ancestor. The names are looked up before the gene table is read, so a
// mistyped name is reported first. Returns 1 after any failure, which has been reported by then.
int PaintCommand(const ResultArguments& arguments, const Console& console) {
  Reconstruction reconstruction;
  std::vector<BranchFigures> branches;
  if (!LoadCheckedReconstruction(arguments.directory, reconstruction, branches, console)) return 1;
  const Reconstruction& r = reconstruction;
  // Without --ancestor the first node of the tree is taken, which is the root the help promises.
  // NodeNamed gives -1 for an unknown name, and node numbers are not negative, so the test below
  // covers both ways.
  const int ancestor = arguments.ancestor.empty()
                           ? r.tree.nodes.front()
                           : NodeNamed(r, arguments.ancestor, true, "--ancestor", console);
  if (ancestor < 0) return 1;
  std::vector<int> species;
  // No list means the leaves in the order the tree holds them; a list sets its own order, and a
  // species named twice is painted twice.
  if (arguments.species.empty()) species = r.tree.leaves;
  // Splits the list at its commas. For "human,mouse", 11 characters long, it takes 0 to 5 and then
  // 6 to 11, and from = 12 ends the loop. Because from may equal the size, a comma at the end
  // yields one more, empty name, which is looked up like the others.
  for (size_t from = 0; !arguments.species.empty() && from <= arguments.species.size();) {
    // After the last comma find gives npos, the largest size_t, and min turns it into the end of
    // the text.
    const size_t to = std::min(arguments.species.find(',', from), arguments.species.size());
    const int leaf = NodeNamed(r, arguments.species.substr(from, to - from), false, "--species", console);
    if (leaf < 0) return 1;
    species.push_back(leaf);
    from = to + 1;
  }
  std::vector<GeneRow> genes;
  bool haveGenes = false;
  if (!LoadGeneTable(arguments.directory, genes, haveGenes, console)) return 1;
  // A null pointer says that the folder has no gene table; the bars are then measured in genes and
  // not in base pairs.
  return Emit(PaintSvg(r, ancestor, species, haveGenes ? &genes : nullptr), arguments.output, console);
}

// Works like PaintCommand, but for one species, and without defaults: the parser requires both
// names.
int DotplotCommand(const ResultArguments& arguments, const Console& console) {
  Reconstruction reconstruction;
  std::vector<BranchFigures> branches;
  if (!LoadCheckedReconstruction(arguments.directory, reconstruction, branches, console)) return 1;
  const int ancestor = NodeNamed(reconstruction, arguments.ancestor, true, "--ancestor", console);
  if (ancestor < 0) return 1;
  const int species = NodeNamed(reconstruction, arguments.species, false, "--species", console);
  if (species < 0) return 1;
  std::vector<GeneRow> genes;
  bool haveGenes = false;
  if (!LoadGeneTable(arguments.directory, genes, haveGenes, console)) return 1;
  return Emit(DotplotSvg(reconstruction, ancestor, species, haveGenes ? &genes : nullptr), arguments.output,
              console);
}

// Loads the run, then gathers what the format can use (gene places, joints added after the search,
// the record of the run) and passes a null pointer for whatever is not there. Nothing is written
// before all of it has been read.
int ExportCommand(const ResultArguments& arguments, const Console& console) {
  Reconstruction reconstruction;
  std::vector<BranchFigures> branches;
  std::string error;
  if (!LoadCheckedReconstruction(arguments.directory, reconstruction, branches, console)) return 1;
  // Check has already held the name against kExportValues, so the last case stands for "json" and
  // not for an unknown format.
  const ExportFormat format = arguments.format == "grimm"            ? ExportFormat::kGrimm
                              : arguments.format == "unimog"         ? ExportFormat::kUnimog
                              : arguments.format == "newick"         ? ExportFormat::kNewick
                              : arguments.format == "segments"       ? ExportFormat::kSegments
                              : arguments.format == "syntenyplotter" ? ExportFormat::kSyntenyPlotter
                                                                     : ExportFormat::kJson;
  // The species' own coordinates, where prepare wrote them, for the formats that place genes.
  std::vector<GeneRow> genes;
  bool haveGenes = false;
  // These two formats give the genes' places, so a broken gene table must stop them; a wrong place
  // would be worse than none. The other formats take just names from it and go on without them.
  if (format == ExportFormat::kSegments || format == ExportFormat::kSyntenyPlotter) {
    if (!LoadGeneTable(arguments.directory, genes, haveGenes, console)) return 1;
    if (haveGenes) NameFamilies(reconstruction, genes);
  } else {
    NameFamiliesFromFolder(arguments.directory, reconstruction, console);
  }
  AddedJoints added;
  // Check lets --support through for JSON alone, so the joints are not loaded for a format that
  // would drop them.
  if (!arguments.support.empty() && !LoadAddedJoints(arguments.support, reconstruction, added, console))
    return 1;
  std::string text;
  // The record of the run that wrote "output", when it is that run's (a bare run writes none).
  std::string recordText, outputText;
  nlohmann::json recordJson;
  const std::string recordPath = PathIn(arguments.directory, "run.json");
  // The tests run from left to right: other formats do not look for the record, and a folder
  // without one is no error. Only a file that is there and cannot be read leaves a message in
  // `error`.
  bool haveRecord = format == ExportFormat::kJson && std::filesystem::exists(recordPath) &&
                    ReadTextFile(recordPath, recordText, error) &&
                    ReadTextFile(PathIn(arguments.directory, "output"), outputText, error);
  bool belongs = false;
  // Two separate answers: the return value says whether the record could be understood at all,
  // `belongs` whether it describes the "output" now in the folder. The first kind of failure stops
  // the export, the second does not.
  if (haveRecord && !ReadRunRecord(recordText, outputText, recordJson, belongs, error)) {
    console.Error("error: '" + recordPath + "': " + error +
                  "\nhint: 'ancestral run' writes it with \"output\"; run again, or remove it");
    return 1;
  }
  // A failed read above made haveRecord false, which by itself looks just like having no record.
  // The message tells the two apart, so the export stops here instead of leaving the record out
  // without a word.
  if (!error.empty()) {
    console.Error(error);
    return 1;
  }
  // A record can fall behind, for instance when the bare run replaces "output" and writes no
  // record. Its figures would then describe other ancestors, so it is left out with a note.
  if (haveRecord && !belongs) {
    console.Error("note: '" + recordPath +
                  "' is the record of an earlier \"output\"; the export leaves it out");
    haveRecord = false;
  }
  if (!ExportText(reconstruction, format, text, error, arguments.support.empty() ? nullptr : &added,
                  haveGenes ? &genes : nullptr, haveRecord ? &recordJson : nullptr)) {
    console.Error(error);
    return 1;
  }
  return Emit(text, arguments.output, console);
}

// Shows the branches as a table, or with --events as sequences of events. Genes are renamed before
// either is made, so both use the readable names where the folder has them.
int BranchesCommand(const ResultArguments& arguments, const Console& console) {
  Reconstruction reconstruction;
  std::vector<BranchFigures> branches;
  if (!LoadCheckedReconstruction(arguments.directory, reconstruction, branches, console)) return 1;
  NameFamiliesFromFolder(arguments.directory, reconstruction, console);
  AddedJoints added;
  if (!arguments.support.empty() && !LoadAddedJoints(arguments.support, reconstruction, added, console))
    return 1;
  if (arguments.events) {
    std::vector<BranchScenario> scenarios;
    // Kept in step with `branches`: scenarios[k] belongs to branches[k], as the writers below
    // receive the two lists side by side.
    for (const BranchFigures& branch : branches) scenarios.push_back(ScenarioOf(reconstruction, branch));
    // The empty file name sends the text to standard output, since this command has no option for
    // a file.
    return Emit(arguments.tsv ? EventsTsv(reconstruction, branches, scenarios)
                              : EventsText(reconstruction, branches, scenarios),
                "", console);
  }
  return Emit(
      BranchTable(reconstruction, branches, arguments.tsv, arguments.support.empty() ? nullptr : &added), "",
      console);
}

// Reads the support table `path` and checks that it belongs to the run of "output".
bool LoadSupportRows(const std::string& path, const Reconstruction& reconstruction,
                     std::vector<SupportRow>& rows, const Console& console) {
  // Three tests in a fixed order, with a hint of its own for each of the last two: the file can be
  // read, it parses as a support table, and its rows fit this reconstruction. The last keeps a
  // table from another run from being shown against these ancestors.
  std::vector<std::string> lines;
  std::string error, problem;
  // ReadTextLines leaves a whole message in `error`. The two checks below leave just the end of a
  // sentence in `problem`, so there the file's name is put in front.
  if (!ReadTextLines(path, lines, error)) {
    console.Error(error);
    return false;
  }
  if (!ReadSupportTable(lines, rows, problem)) {
    console.Error("error: '" + path + "' " + problem + "\nhint: give the file 'run --support' wrote");
    return false;
  }
  if (!SupportMatches(reconstruction, rows, problem)) {
    console.Error("error: '" + path + "' does not belong to \"output\": " + problem +
                  "\nhint: give the file that 'run --support' wrote in the same run as \"output\"");
    return false;
  }
  return true;
}

// Draws the tree with its genomes. Support and gene places are optional and travel in DrawOptions
// as pointers.
int DrawCommand(const ResultArguments& arguments, const Console& console) {
  Reconstruction reconstruction;
  std::vector<BranchFigures> branches;
  if (!LoadCheckedReconstruction(arguments.directory, reconstruction, branches, console)) return 1;
  // Declared outside the block that fills it, because options.support points at it until DrawSvg
  // returns. The same holds for `genes` below.
  AdjacencySupport support;
  DrawOptions options;
  if (!arguments.support.empty()) {
    std::vector<SupportRow> rows;
    if (!LoadSupportRows(arguments.support, reconstruction, rows, console)) return 1;
    support = AdjacencySupportOf(rows);
    options.support = &support;
  }
  std::vector<GeneRow> genes;
  bool haveGenes = false;
  if (!LoadGeneTable(arguments.directory, genes, haveGenes, console)) return 1;
  // The table serves twice: DrawSvg gets it through the options, and the reconstruction takes the
  // readable names from it. The renaming must come before the drawing.
  if (haveGenes) {
    options.genes = &genes;
    NameFamilies(reconstruction, genes);
  }
  return Emit(DrawSvg(reconstruction, branches, options), arguments.output, console);
}

// A gene table that does not read costs this page the readable names and nothing more, whereas
// DrawCommand and PaintCommand stop at it.
int ViewCommand(const ResultArguments& arguments, const Console& console) {
  Reconstruction reconstruction;
  std::vector<BranchFigures> branches;
  if (!LoadCheckedReconstruction(arguments.directory, reconstruction, branches, console)) return 1;
  NameFamiliesFromFolder(arguments.directory, reconstruction, console);
  std::vector<SupportRow> rows;
  if (!arguments.support.empty() && !LoadSupportRows(arguments.support, reconstruction, rows, console))
    return 1;
  // The page takes the rows of the table as they are, where DrawCommand condenses them into an
  // AdjacencySupport first.
  return Emit(ViewHtml(reconstruction, branches, arguments.support.empty() ? nullptr : &rows),
              arguments.output, console);
}

// The model was passed by simulate::CheckModel while the command line was being checked; it is not
// tested again here.
int SimulateCommand(const simulate::EvolutionModel& model, const std::string& directory,
                    const Console& console) {
  const simulate::SimulatedData data = simulate::Evolve(model);
  std::error_code failure;
  // With an error_code nothing is thrown, and a folder that already exists leaves it clear. The
  // returned bool would be false in that case too, which is why the code is tested and not the
  // result.
  std::filesystem::create_directories(directory, failure);
  if (failure) {
    console.Error("error: cannot create the folder '" + directory + "': " + failure.message());
    return 1;
  }
  std::string error;
  // Written in one call, because the four describe one simulation: a tree beside the gene orders
  // of another would be read as valid input.
  if (!WriteFilesTogether({{PathIn(directory, "input.tre"), data.tree},
                           {PathIn(directory, "input.chrom"), data.chrom},
                           {PathIn(directory, "species.tsv"), data.species},
                           {PathIn(directory, "truth.grimm"), data.truth}},
                          error)) {
    console.Error(error);
    return 1;
  }
  return 0;
}

// Holds the ancestors against true genomes, whose format is found from their content. The
// reconstruction is checked first, so a stale "output" is reported before anything is said of the
// truth.
int ScoreCommand(const ResultArguments& arguments, const Console& console) {
  const std::string& truthPath = arguments.truth;
  Reconstruction reconstruction;
  std::vector<BranchFigures> branches;
  std::string error, text;
  if (!LoadCheckedReconstruction(arguments.directory, reconstruction, branches, console)) return 1;
  AddedJoints added;
  if (!arguments.support.empty() && !LoadAddedJoints(arguments.support, reconstruction, added, console))
    return 1;
  if (!ReadTextFile(truthPath, text, error)) {
    console.Error(error);
    return 1;
  }
  GeneOrderFormat format;
  TextProblem problem;
  std::vector<NamedGenome> truth;
  // Detection has to come first, because it sets the format the parser then uses. Either step
  // fills `problem`, so one message serves both.
  if (!DetectGeneOrderFormat(text, format, problem) || !ParseGeneOrders(text, format, truth, problem)) {
    console.Error(FormatProblem("error", truthPath, problem));
    return 1;
  }
  std::vector<AncestorScore> scores;
  if (!ScoreAncestors(reconstruction, truth, scores, error, arguments.support.empty() ? nullptr : &added)) {
    console.Error(error);
    return 1;
  }
  // The last argument asks for the two columns on joints added after the search, which
  // ScoreAncestors can fill only when it was given those joints.
  return Emit(ScoreTable(scores, arguments.tsv, !arguments.support.empty()), "", console);
}

// Takes one of two ways, by whether annotations were given. Check has made sure that exactly one
// of --genomes and --gff is there, so an empty gff means that gene orders are.
int PrepareCommand(const PrepareArguments& arguments, const Console& console) {
  // Check has limited the text to the known values, so the last case is "auto". The chain for the
  // orthology's format below works the same way.
  const FormatChoice choice = arguments.format == "grimm"    ? FormatChoice::kGrimm
                              : arguments.format == "unimog" ? FormatChoice::kUnimog
                                                             : FormatChoice::kAuto;
  PreparedInputs prepared;
  std::string error;
  bool ok = false;
  if (arguments.gff.empty()) {
    ok = PrepareDirectory(arguments.tree, arguments.genomes, choice, arguments.directory, arguments.force,
                          prepared, error, arguments.allCircular);
  } else {
    AnnotatedSources sources;
    sources.treePath = arguments.tree;
    sources.gffPaths = arguments.gff;
    sources.orthologyPath = arguments.orthology;
    sources.orthologyFormat = arguments.orthologyFormat == "orthoxml"      ? OrthologyFormat::kOrthoXml
                              : arguments.orthologyFormat == "orthogroups" ? OrthologyFormat::kOrthogroups
                              : arguments.orthologyFormat == "table"       ? OrthologyFormat::kTable
                                                                           : OrthologyFormat::kAuto;
    sources.options.featureType = arguments.feature;
    sources.options.circularSeqids = arguments.circular;
    sources.options.allCircular = arguments.allCircular;
    // "leave-out" is the case that remains: the family is lost to the one species where it has
    // several genes, and kept in the others.
    sources.options.multiCopy =
        arguments.multiCopy == "drop-family" ? MultiCopy::kDropFamily : MultiCopy::kLeaveOutOfSpecies;
    ok = PrepareAnnotatedDirectory(sources, arguments.directory, arguments.force, prepared, error);
  }
  // Notes and warnings are printed before the result is looked at, so they also appear when
  // preparing fails, ahead of the error they may help explain.
  for (const std::string& note : prepared.notes) console.Error(note);
  for (const std::string& warning : prepared.warnings) console.Error(warning);
  if (!ok) {
    console.Error(error);
    return 1;
  }
  return 0;
}

const char* kDescription =
    "ancestral reconstructs the gene content and the chromosomes of every ancestor on a rooted\n"
    "species tree, from the gene orders of the species at its leaves.\n\n"
    "'ancestral run' searches, then rebuilds every ancestor from the species' evidence: whole,\n"
    "linear chromosomes, the truer ancestors on simulations. 'ancestral run --exact' writes the\n"
    "search's ancestors as they are. Run without arguments, the program reads \"input.tre\" and\n"
    "\"input.chrom\" in the working folder and writes \"output\" there, exactly as 'ancestral run\n"
    "--exact' does.";

// The statuses promised here are made in different places: 2 by ParseCommandLine and Check, 1 by
// the commands and by RunCommandLine.
const char* kFooter =
    "Examples:\n"
    "  ancestral prepare --tree species.nwk --genomes genomes.txt -o mydata\n"
    "  ancestral run -C mydata --support mydata/support.tsv\n"
    "  ancestral branches -C mydata\n"
    "  ancestral export -C mydata --format json -o mydata/reconstruction.json\n"
    "  ancestral draw -C mydata --support mydata/support.tsv -o mydata/tree.svg\n"
    "  ancestral view -C mydata --support mydata/support.tsv -o mydata/view.html\n\n"
    "Run 'ancestral COMMAND --help' for the options of a command.\n"
    "Exit status: 0 on success, 1 when a command fails, 2 for a command line that does not parse.\n";

// Every command's parser, filling one CommandLine.
struct Commands {
  // The parsers write straight into this object's fields, so it must stay where it is from the
  // first Add...Command until the parse is over.
  CommandLine& line;
  // These pointers are owned by the CLI::App that made them and are null until the matching
  // Add...Command has run. Check uses them without testing, so all five of those functions must
  // come before it.
  CLI::App* run = nullptr;
  CLI::App* prepare = nullptr;
  CLI::App* exportTo = nullptr;
  CLI::App* branches = nullptr;
  CLI::App* draw = nullptr;
  CLI::App* paint = nullptr;
  CLI::App* dotplot = nullptr;
  CLI::App* view = nullptr;
  CLI::App* simulate = nullptr;
  CLI::App* score = nullptr;
  // Kept as text because one option carries two numbers, as in "3,1". Check splits it and fills
  // the model.
  std::string chromosomes = "1";  // simulate's, read into line.model once parsed
};

// Binds the options of 'run' to line.run. The parser settles just the types; ranges, the values of
// --gains and options that exclude each other are left to Check.
void AddRunCommand(CLI::App& app, Commands& c) {
  c.run = app.add_subcommand(
      "run", "Reconstruct the ancestors of the data in a folder (--exact: the search's alone)");
  c.run->add_option("-C,--directory", c.line.run.directory, "Folder of the input files and of \"output\"")
      ->type_name("DIR");
  c.run
      ->add_option(
          "-o,--output", c.line.run.outputDirectory,
          "Folder for \"output\" and \"run.json\" instead of DIR, with copies of the inputs (made if "
          "missing)")
      ->type_name("OUT");
  // The type names are more than help text: ValueWords reads them back to word the message for a
  // value that does not convert, so "N" has to stay the name for a whole number.
  c.run
      ->add_option(
          "-t,--threads", c.line.run.threads,
          "Threads for the search (default: the CPUs this process may use); \"output\" is the same for any "
          "number")
      ->type_name("N");
  c.run
      ->add_option("--iterations", c.line.run.iterations,
                   "Cap of each setting's improvement loop (default: 100, as the bare run)")
      ->type_name("N");
  // Giving this together with --quiet passes the parser and is refused in Check.
  c.run->add_flag("--progress", c.line.run.progress,
                  "Show the progress line even when stderr is not a terminal");
  c.run->add_flag("-q,--quiet", c.line.run.quiet, "Show no progress line, even on a terminal");
  c.run
      ->add_option("--support", c.line.run.support,
                   "Also write, for every adjacency and gene of the reported ancestors, the share of the 151 "
                   "settings whose own best structures have it (TSV)")
      ->type_name("FILE");
  c.run->add_flag("--exact", c.line.run.exact,
                  "The search's ancestors as they are, byte for byte what the program run without arguments "
                  "writes (see below)");
  c.run->add_flag("--complete", c.line.run.complete,
                  "After the search, join the ancestors' free ends where the species agree (see below)");
  // type_name only shows the values in the help, it does not enforce them. Check compares what was
  // typed with the same kGains.
  c.run
      ->add_option(
          "--gains", c.line.run.gains,
          "any (default): gene content as the search leaves it; once: an ancestor keeps only genes that "
          "leaves of two directions hold (see below)")
      ->type_name(ChoiceTypeName(kGains));
  c.run->footer(
      "Reads \"input.tre\" and \"input.chrom\" in the folder and writes \"output\" there (an existing\n"
      "\"output\" is replaced); warnings about the input and errors go to stderr.\n\n"
      "On a terminal, a line on stderr shows the settings done of 151, the iteration, the lowest cost so\n"
      "far, the time elapsed and an estimate of the time left (in fewer words if the terminal is\n"
      "narrower than the line); it ends with a one-line summary.\n\n"
      "Threads: by default the CPUs this process may run on (its affinity, or a cgroup's CPU quota);\n"
      "a small input uses fewer, as many as its work keeps busy. More threads than CPUs warn once.\n"
      "While a run is under way the folder is its own: a second run there stops with an error.\n"
      "With -o OUT, the input folder is only read: \"output\" and \"run.json\" go to OUT with copies of\n"
      "\"input.tre\", \"input.chrom\" and, when there, \"species.tsv\", \"nodes.tsv\" and \"genes.tsv\", so\n"
      "that the other commands read OUT as a finished run (-C OUT); OUT is the folder then held.\n"
      "\"output\" and the --support table are replaced together, and only by a whole run.\n\n"
      "What it writes: the search first, as the program run without arguments does (151 weight\n"
      "settings, each searched until no move lowers its cost or --iterations is reached); then every\n"
      "ancestor is rebuilt from the species' evidence. An ancestor holds the genes that leaves of two\n"
      "directions from it hold (each child's subtree and the rest of the tree: a gene gained once is in\n"
      "every ancestor between two leaves that hold it). Each extremity's neighbour is weighed by its\n"
      "likelihood on the tree (the species' neighbours and the branch lengths; a neighbour changes\n"
      "along a branch at a rate estimated from the species' breakpoints), and the chromosomes are the\n"
      "heaviest set of joints that leaves every extremity one neighbour, none weaker than 1 in 100, and\n"
      "closes no circle unless every species is circular. On simulations this is truer than the search\n"
      "alone, with far fewer pieces (README, \"How true the ancestors are\"). \"output\" keeps its\n"
      "format (its cost is that of the rebuilt ancestors); with --support, a sixth column says which\n"
      "joints the search had (\"search\") and which the rebuild added (\"completion\").\n\n"
      "--exact writes the search's ancestors as they are: byte for byte the \"output\" that the\n"
      "program run without arguments writes in the folder. --complete and --gains once are the older\n"
      "steps after the search; with either, the ancestors are not rebuilt:\n\n"
      "--complete joins, after the search, free ends of each ancestor that the species hold together:\n"
      "seen from the ancestor, the leaves fall into directions (each child's subtree and the rest of the\n"
      "tree); two ends that are neighbours (the ancestor's absent genes passed over) in leaves of two\n"
      "directions are joined, and so are those of one direction whose join does not raise the cost.\n"
      "It never breaks a joint or changes gene content, and closes no circle unless every species is\n"
      "circular; with --support, a sixth column says which joints the completion added.\n\n"
      "--gains once takes out, after the search and before any completion, every gene of an ancestor\n"
      "that leaves of fewer than two directions hold (a gene of one child's subtree alone was gained\n"
      "below the ancestor, if genes are gained once); its two neighbours are joined, and those joints\n"
      "count as added like the completion's.\n\n"
      "Example:\n  ancestral run -C mydata --threads 2\n  ancestral run -C mydata --exact --support "
      "mydata/support.tsv\n");
}

// Binds the options of 'prepare' to line.prepare. Which of them go together depends on whether
// gene orders or annotations are given, and the parser is not told of it; Check decides.
void AddPrepareCommand(CLI::App& app, Commands& c) {
  c.prepare = app.add_subcommand("prepare",
                                 "Make a run's input files from a named tree and gene orders or annotations");
  c.prepare->add_option("--tree", c.line.prepare.tree, "Newick tree whose leaves are named after the species")
      ->required()
      ->type_name("FILE");
  // Not marked as required, because --gff with --orthology can take its place. Check asks for
  // exactly one of the two.
  c.prepare
      ->add_option("--genomes", c.line.prepare.genomes,
                   "Gene orders of the species, one genome per \">name\" (or --gff and --orthology)")
      ->type_name("FILE");
  // capture_default_str copies the field's present value into the help, so the default shown there
  // follows the one PrepareArguments starts with.
  c.prepare
      ->add_option("--format", c.line.prepare.format,
                   "Format of the gene orders; auto tells them apart by their end marks")
      ->capture_default_str()
      ->type_name(ChoiceTypeName(kGeneOrderFormat));
  c.prepare->add_option("-o,--output", c.line.prepare.directory, "Folder to write into (made if missing)")
      ->required()
      ->type_name("DIR");
  c.prepare->add_flag("--force", c.line.prepare.force, "Remove results of other inputs from the folder");
  // Takes several paths, and each of them is counted among the command's inputs in FilesOf.
  c.prepare
      ->add_option("--gff", c.line.prepare.gff,
                   "GFF3 annotations: a folder of files named after their species, or files")
      ->type_name("PATH");
  c.prepare
      ->add_option("--orthology", c.line.prepare.orthology,
                   "Gene families: OrthoXML, orthogroup table or plain table")
      ->type_name("FILE");
  c.prepare->add_option("--orthology-format", c.line.prepare.orthologyFormat, "Format of --orthology")
      ->capture_default_str()
      ->type_name(ChoiceTypeName(kOrthologyFormat));
  c.prepare->add_option("--feature", c.line.prepare.feature, "GFF3 feature type that makes a gene")
      ->capture_default_str()
      ->type_name("TYPE");
  // The delimiter makes one word into several entries: "chrM,chrC" gives two seqids.
  c.prepare
      ->add_option("--circular", c.line.prepare.circular,
                   "Seqids (comma-separated) to read as circular chromosomes")
      ->delimiter(',')
      ->type_name("SEQIDS");
  // Stands apart from --circular in that it also works with --genomes, which is why Check does not
  // tie it to --gff.
  c.prepare->add_flag("--all-circular", c.line.prepare.allCircular,
                      "Read every chromosome (seqid, or chromosome of --genomes) as circular");
  c.prepare
      ->add_option("--multi-copy", c.line.prepare.multiCopy,
                   "A family with several genes in a species: left out of that species, or of all")
      ->capture_default_str()
      ->type_name(ChoiceTypeName(kMultiCopy));
  c.prepare->footer(
      "Writes \"input.tre\" (leaves numbered 1..n in text order), \"input.chrom\" (one species block per\n"
      "leaf, in leaf order, each headed by a line naming the species) and \"species.tsv\" (label, species,\n"
      "linear and circular chromosomes, genes) and \"nodes.tsv\" (the ancestors' names) into the folder.\n\n"
      "Formats:\n"
      "  GRIMM:  >name, then genes as signed names or integers (no sign: +); $ ends a linear\n"
      "          chromosome, @ a circular one; # starts a comment; a chromosome may span lines.\n"
      "  UniMoG: >name, then genes separated by blanks; | ends a linear chromosome, ) a circular one.\n"
      "  In both, genes after a genome's last end mark make one more linear chromosome.\n"
      "Tree leaves and genomes match by name, \"_\" matching a blank. A leaf without a genome, a name\n"
      "used twice or a gene twice in a genome is an error, and nothing is written; a genome that\n"
      "names no leaf is left out with a warning, and so is an empty chromosome.\n\n"
      "A folder that holds \"output\", \"support.tsv\" or \"run.json\" of other inputs is refused, since "
      "they\n"
      "would be read as results of the new ones; --force removes them. Writing the same inputs again\n"
      "keeps them.\n\n"
      "From annotations (--gff and --orthology instead of --genomes):\n"
      "  Each GFF3 file is one species, named by the file's name without .gff, .gff3 (or .gz). Genes\n"
      "  are the features of type --feature (parts sharing an ID, or a Parent, make one gene);\n"
      "  chromosomes are seqids, in order of appearance; genes go by start (then end, then ID) and\n"
      "  take the strand's sign (. and ? read as +). A seqid is circular when its region line says\n"
      "  Is_circular=true, or by --circular or --all-circular. Comments, ### and a ##FASTA section\n"
      "  are handled.\n"
      "  The orthology is told apart by content: OrthoXML (a top-level orthologGroup is a family),\n"
      "  an orthogroup table (header \"Orthogroup\" then one column per species, cells listing gene\n"
      "  IDs with commas), or a plain table gene<TAB>family or species<TAB>gene<TAB>family. A gene ID\n"
      "  matches a feature's ID, with or without a \"gene:\"-style prefix or a \".N\" version, else its\n"
      "  Name, gene_id, locus_tag or protein_id. Genes take their family's name. The program keeps\n"
      "  each gene once per species: a family with several genes in a species is left out of that\n"
      "  species (--multi-copy drop-family: of every species); genes in no family are left out.\n"
      "  \"species.tsv\" gains the counts per species, and a summary table goes to stderr.\n"
      "  \"genes.tsv\" lists the species' own genes behind the families, one row per gene kept, in\n"
      "  the order of \"input.chrom\": family, species, ID, name (Name, else gene, gene_name or\n"
      "  locus_tag), seqid, start, end, strand. Gene orders prepared with --genomes into a folder\n"
      "  that holds one remove it.\n\n"
      "The tree's internal labels name the ancestors (\"nodes.tsv\": number in \"output\", name) in\n"
      "export, branches, draw, score and the support table; unlabelled ones stay anc1, anc2, ...;\n"
      "labels that are numbers are read as support values, not names.\n\n"
      "Examples:\n  ancestral prepare --tree species.nwk --genomes genomes.grimm -o mydata\n"
      "  ancestral prepare --tree species.nwk --gff annotations/ --orthology Orthogroups.tsv -o mydata\n");
}

// Six commands share the fields of line.result. That works because exactly one subcommand can be
// given, so no two of them write to the same field. A field that a command has no option for keeps
// its starting value.
void AddResultCommands(CLI::App& app, Commands& c) {
  c.exportTo = app.add_subcommand("export", "Write every genome, ancestors and leaves, for other tools");
  c.exportTo->add_option("-C,--directory", c.line.result.directory, "Folder of a finished run")
      ->type_name("DIR");
  // Required, so no format is assumed for the user, unlike the formats of 'prepare', which start
  // from a default.
  c.exportTo->add_option("--format", c.line.result.format, "Format of the export")
      ->required()
      ->type_name(ChoiceTypeName(kExportFormat));
  c.exportTo->add_option("-o,--output", c.line.result.output, "File to write (default: stdout)")
      ->type_name("FILE");
  c.exportTo
      ->add_option("--support", c.line.result.support,
                   "Support table of 'run --support': the JSON says which joints were added after the search")
      ->type_name("FILE");
  c.exportTo->footer(
      "Reads the folder's \"input.tre\", \"input.chrom\", \"output\" and, when there, \"species.tsv\",\n"
      "\"genes.tsv\" (for segments and syntenyplotter) and \"run.json\" (for json).\n"
      "  grimm, unimog: one genome per node in tree order; ancestors are anc1, anc2, ... by their node in\n"
      "                 \"output\", with its chromosomes as written there; leaves by species name (or "
      "label).\n"
      "                 'ancestral prepare' reads them back.\n"
      "  newick:        the tree with ancestors and leaves named, branch lengths kept.\n"
      "  json:          the tree, every genome, the assignment cost and every branch's figures (see "
      "README);\n"
      "                 with --support, each ancestor's joints_added and each branch's share of them.\n"
      "  segments:       for every ancestor and every species, the maximal stretches of genes that are\n"
      "                 contiguous and collinear in both (over the genes both hold): the ancestral\n"
      "                 chromosome and gene positions, the species' seqid, start, end (base pairs from\n"
      "                 \"genes.tsv\" when prepare wrote one, gene positions otherwise), orientation,\n"
      "                 first and last gene, genes (see README).\n"
      "  syntenyplotter: the same stretches as the 9 columns syntenyPlotteR reads (the ancestor as\n"
      "                 reference, the species as target).\n"
      "\"output\" is read strictly: a line that does not parse, or counts that do not match the inputs, is "
      "an\n"
      "error naming the line.\n\n"
      "Example:\n  ancestral export -C mydata --format json -o mydata/reconstruction.json\n");

  c.branches =
      app.add_subcommand("branches", "Show what happened on every branch: distance, genes, adjacencies");
  c.branches->add_option("-C,--directory", c.line.result.directory, "Folder of a finished run")
      ->type_name("DIR");
  // Bound to the same field as the --tsv of 'score'; combined with --events it chooses the rows to
  // replay over the words.
  c.branches->add_flag("--tsv", c.line.result.tsv,
                       "Tab-separated, with the counts the distance is made of, for machines");
  c.branches
      ->add_option("--support", c.line.result.support,
                   "Support table of 'run --support': how many made and broken adjacencies are joints "
                   "added after the search")
      ->type_name("FILE");
  c.branches->add_flag("--events", c.line.result.events,
                       "Every branch's events in words (with --tsv: one row per event, to replay)");
  c.branches->footer(
      "For every branch (parent, child), from the structures in \"output\" and the leaves of "
      "\"input.chrom\",\n"
      "scored with the program's own branch distance: its term of the total, genes lost and gained,\n"
      "adjacencies broken and made, rearrangements and indels. The terms, added in the order of the\n"
      "table, give exactly the reported assignment cost (the last line).\n\n"
      "With --events, one sequence of events per branch that turns the parent into the child, as many\n"
      "as the distance counts: inversions, translocations, fusions, fissions, circularisations,\n"
      "linearisations, excisions and integrations of circular chromosomes, and losses and gains of runs\n"
      "of genes, each named by its genes and its chromosomes (numbered as the parent lists them in\n"
      "\"output\"; a chromosome an event makes takes the next free number). Other sequences as short\n"
      "may exist: this one is found greedily, event by event. With --tsv, the columns are parent,\n"
      "child, step, kind, chromosomes, first_gene, last_gene, genes, cut and joined (the adjacencies\n"
      "the event cuts and makes, \"+a -b\"; a free end alone), run (a lost or gained run's genes) and\n"
      "words.\n\n"
      "Examples:\n  ancestral branches -C mydata --tsv > branches.tsv\n"
      "  ancestral branches -C mydata --events\n");

  c.draw = app.add_subcommand("draw", "Draw the tree and every node's chromosomes as one SVG");
  c.draw->add_option("-C,--directory", c.line.result.directory, "Folder of a finished run")->type_name("DIR");
  c.draw
      ->add_option("--support", c.line.result.support, "Support table of 'run --support': weak joints shown")
      ->type_name("FILE");
  c.draw->add_option("-o,--output", c.line.result.output, "SVG file to write")->required()->type_name("FILE");
  c.draw->footer(
      "One self-contained SVG: the tree drawn rectangular, leaves and ancestors named as in 'export';\n"
      "beside every node its chromosomes as rows of gene arrows (direction = orientation), coloured along\n"
      "the root's gene order; on every branch its rearrangements and genes lost and gained. Genomes of\n"
      "more than 60 genes are drawn as runs the root holds together, named by their first and last gene.\n"
      "Every genome is drawn the way that best matches the root, so equal genomes look equal; with a\n"
      "length on every branch, the tree is drawn to scale with a scale bar.\n\n"
      "Example:\n  ancestral draw -C mydata --support mydata/support.tsv -o mydata/tree.svg\n");

  c.paint = app.add_subcommand("paint", "Paint the species' chromosomes by an ancestor's, as one SVG");
  c.paint->add_option("-C,--directory", c.line.result.directory, "Folder of a finished run")
      ->type_name("DIR");
  c.paint->add_option("--ancestor", c.line.result.ancestor, "The ancestor to paint by (default: the root)")
      ->type_name("NAME");
  // Read as one text and split in PaintCommand, which keeps the order given. The option of the
  // same name in 'dotplot' is a single species, and a comma in it is part of the name.
  c.paint
      ->add_option("--species", c.line.result.species,
                   "The species to paint, in this order, separated by commas (default: every leaf)")
      ->type_name("LIST");
  c.paint->add_option("-o,--output", c.line.result.output, "SVG file to write")
      ->required()
      ->type_name("FILE");
  c.paint->footer(
      "A karyotype painting: every species' chromosomes as bars side by side, one row per species, each\n"
      "stretch that is contiguous and collinear in the species and the ancestor (the rows of 'export\n"
      "--format segments') coloured by the ancestral chromosome it comes from; a black edge on a\n"
      "stretch's right: it reads the other way in the ancestor; grey: genes the ancestor lacks. Bars\n"
      "are drawn to base pairs where the folder has genes.tsv (from 'prepare --gff'), otherwise every\n"
      "gene takes the same length, and are named by their seqid (or number). The legend gives the\n"
      "ancestor's chromosomes; twenty colours, then the same twenty striped. Names are those of 'export'.\n\n"
      "Example:\n  ancestral paint -C mydata --ancestor anc1 --species human,mouse -o mydata/paint.svg\n");

  c.dotplot = app.add_subcommand("dotplot", "Plot an ancestor's gene order against a species', as one SVG");
  c.dotplot->add_option("-C,--directory", c.line.result.directory, "Folder of a finished run")
      ->type_name("DIR");
  // Required here, while 'paint' falls back to the root.
  c.dotplot->add_option("--ancestor", c.line.result.ancestor, "The ancestor, drawn down")
      ->required()
      ->type_name("NAME");
  c.dotplot->add_option("--species", c.line.result.species, "The species, drawn across")
      ->required()
      ->type_name("NAME");
  c.dotplot->add_option("-o,--output", c.line.result.output, "SVG file to write")
      ->required()
      ->type_name("FILE");
  c.dotplot->footer(
      "An Oxford grid: one cell per pair of chromosomes (the ancestor's down, the species' across, each\n"
      "as wide as the genes the two share on it), one dot per shared gene at its rank along both\n"
      "chromosomes. Blue: the gene reads the same way in both; red: the other way, so collinear\n"
      "stretches run as blue diagonals and inversions as red anti-diagonals. Species chromosomes are\n"
      "named by their seqid where the folder has genes.tsv, otherwise by number.\n\n"
      "Example:\n  ancestral dotplot -C mydata --ancestor anc1 --species human -o mydata/dotplot.svg\n");

  c.view = app.add_subcommand("view", "Write an interactive page of the reconstruction, for a web browser");
  c.view->add_option("-C,--directory", c.line.result.directory, "Folder of a finished run")->type_name("DIR");
  c.view
      ->add_option("--support", c.line.result.support, "Support table of 'run --support': weak joints marked")
      ->type_name("FILE");
  c.view->add_option("-o,--output", c.line.result.output, "HTML file to write")
      ->required()
      ->type_name("FILE");
  c.view->footer(
      "One self-contained HTML file (script, style and data inside; nothing is loaded from the network)\n"
      "that opens from disk in any current browser. The tree is on the left, with each branch's figure;\n"
      "beside every node its chromosomes as rows of gene arrows, coloured along a reference genome (the\n"
      "root, or any node chosen in the page). Drag to pan and use the wheel to zoom from the whole\n"
      "reconstruction down to single genes; zoomed out, runs the reference holds together are drawn as one\n"
      "block named by its first and last gene.\n\n"
      "  hover a gene        its name, orientation, chromosome and position; it lights up in every genome\n"
      "  find a gene         the search box (or click a gene): where it is in every genome\n"
      "  click a node name   its chromosomes as text, to copy\n"
      "  click a branch      its term, genes lost and gained, adjacencies broken and made, and each\n"
      "                      counter of the distance with what it counts (docs/distance.md inside)\n"
      "  --support           joints held by fewer than half of the settings are marked \u25bc above the\n"
      "                      row, joints added after the search \u25bd; hover shows k/151\n"
      "  Painting by         the karyotype painting of 'paint' by an ancestor, in the page\n"
      "  Save SVG / PNG      the current view (or the painting) as a picture\n\n"
      "The selection, reference and zoom are kept in the URL's fragment, so a view can be shared or\n"
      "opened directly, for example FILE.html#gene=cox1&branch=anc2 (node=NAME, gene=NAME,\n"
      "branch=CHILD for the branch above CHILD, ref=NAME, paint=ANCESTOR,\n"
      "zoom=PIXELS-PER-GENE&x=FIRST-GENE).\n\n"
      "Example:\n  ancestral view -C mydata --support mydata/support.tsv -o mydata/view.html\n");
}

// Binds the options to line.model, a simulate::EvolutionModel, whose own starting values become
// the defaults shown in the help. Only the chromosomes take a detour through a text.
void AddSimulateCommand(CLI::App& app, Commands& c) {
  c.simulate =
      app.add_subcommand("simulate", "Evolve gene orders along a random tree, keeping every true ancestor");
  c.simulate->add_option("-o,--output", c.line.simulated, "Folder to write into (made if missing)")
      ->required()
      ->type_name("DIR");
  c.simulate->add_option("--species", c.line.model.species, "Leaves of the tree")
      ->capture_default_str()
      ->type_name("N");
  c.simulate->add_option("--genes", c.line.model.genes, "Genes of the root genome")
      ->capture_default_str()
      ->type_name("K");
  // The default "1" means one linear and no circular chromosome; Check takes the part behind a
  // comma as the circular count.
  c.simulate->add_option("--chromosomes", c.chromosomes, "Linear and circular chromosomes of the root")
      ->capture_default_str()
      ->type_name("L[,C]");
  c.simulate->add_option("--rate", c.line.model.rate, "Rearrangements per unit of branch length")
      ->capture_default_str()
      ->type_name("R");
  c.simulate->add_option("--loss-rate", c.line.model.lossRate, "Gene-loss events per unit of branch length")
      ->capture_default_str()
      ->type_name("R");
  c.simulate
      ->add_option("--gain-rate", c.line.model.gainRate,
                   "Gene-gain events (new genes) per unit of branch length")
      ->capture_default_str()
      ->type_name("R");
  c.simulate->add_option("--run-length", c.line.model.runLength, "Mean genes one loss or gain takes")
      ->capture_default_str()
      ->type_name("X");
  c.simulate->add_option("--inversion", c.line.model.inversion, "Share of inversions among rearrangements")
      ->capture_default_str()
      ->type_name("W");
  c.simulate->add_option("--transposition", c.line.model.transposition, "Share of transpositions")
      ->capture_default_str()
      ->type_name("W");
  c.simulate->add_option("--fission", c.line.model.fission, "Share of fissions")
      ->capture_default_str()
      ->type_name("W");
  c.simulate->add_option("--fusion", c.line.model.fusion, "Share of fusions")
      ->capture_default_str()
      ->type_name("W");
  c.simulate->add_option("--translocation", c.line.model.translocation, "Share of reciprocal translocations")
      ->capture_default_str()
      ->type_name("W");
  c.simulate
      ->add_option("--circularity", c.line.model.circularity, "Share of circularisations and linearisations")
      ->capture_default_str()
      ->type_name("W");
  // The field is unsigned, and Check goes back to the word as it was typed to refuse a minus sign.
  c.simulate->add_option("--seed", c.line.model.seed, "Seed of the random numbers")
      ->capture_default_str()
      ->type_name("S");
  c.simulate->footer(
      "Writes \"input.tre\" (a random rooted binary tree, leaves 1..n, branch lengths uniform in [0.5, "
      "1.5)),\n"
      "\"input.chrom\", \"species.tsv\" (species s1..sn) and \"truth.grimm\": every node's true genome, the\n"
      "ancestors named anc1, anc2, ... as \"output\" numbers them. Along each branch the numbers of\n"
      "rearrangements, losses and gains are Poisson with mean rate x length; the shares of the kinds of\n"
      "rearrangement need not add up to 1. Losses and gains take runs of genes (geometric lengths); a gain\n"
      "makes new genes (n1, n2, ...). Every genome keeps each gene at most once and no chromosome empty.\n"
      "The same options give the same bytes on every machine.\n\n"
      "Example:\n  ancestral simulate -o sim --species 10 --genes 50 --rate 4 --loss-rate 0.5 --gain-rate "
      "0.5\n"
      "  ancestral run -C sim && ancestral score -C sim --truth sim/truth.grimm\n");
}

// Uses line.result like the other commands on a finished run; `truth` is the field that it alone
// fills.
void AddScoreCommand(CLI::App& app, Commands& c) {
  c.score = app.add_subcommand("score", "Compare the reconstructed ancestors with the true ones");
  c.score->add_option("-C,--directory", c.line.result.directory, "Folder of a finished run")
      ->type_name("DIR");
  c.score->add_option("--truth", c.line.result.truth, "True genomes, such as the truth.grimm of 'simulate'")
      ->required()
      ->type_name("FILE");
  c.score->add_flag("--tsv", c.line.result.tsv, "Tab-separated, for machines");
  c.score
      ->add_option("--support", c.line.result.support,
                   "Support table of 'run --support': also count the joints added after the search")
      ->type_name("FILE");
  c.score->footer(
      "For every ancestor (matched to the true genome of its clade name, or of anc1, ... as in\n"
      "\"output\") and over all of them (counts added): adjacency precision, recall and F1 (an adjacency\n"
      "is an unordered pair of gene extremities; telomeres are free ends, not adjacencies), gene-content\n"
      "precision and recall, the branch distance from the reconstructed to the true genome over the\n"
      "genes of either, the adjacency counts, and how many chromosomes each genome is in. A share of\n"
      "nothing counts as 1. With --support (the table of 'run --support', or of 'run --complete\n"
      "--support'), two more columns: the joints added after the search (adj_completion) and how many of\n"
      "them are true (adj_completion_true).\n\n"
      "Example:\n  ancestral score -C sim --truth sim/truth.grimm --tsv\n"
      "  ancestral score -C sim --truth sim/truth.grimm --support sim/support.tsv\n");
}

// Checks what the parser cannot and names the command to run.
void Check(Commands& c);

// What a value of the option's kind is, in words, from its type name in the help.
std::string ValueWords(const CLI::App* command, const std::string& name) {
  // Looks the option up by the name in the parser's message. With no command, or with a name the
  // command does not have, the type stays empty and the answer is "a value".
  const CLI::Option* option = command == nullptr ? nullptr : command->get_option_no_throw(name);
  const std::string type = option == nullptr ? "" : option->get_type_name();
  // The one-letter type names given in the Add...Command functions fall into two groups, so
  // --rate, of type "R", takes "a number". Any other type is returned as it is, such as "FILE".
  if (type == "N" || type == "K" || type == "S") return "a whole number";
  if (type == "R" || type == "W" || type == "X") return "a number";
  return type.empty() ? "a value" : type;
}

// The parser's message in the program's words.
std::string ParseErrorMessage(const CLI::ParseError& e, const CLI::App* command) {
  // The kind of error is told by its class, but the names and values have to be cut out of the
  // parser's own text. Where that text does not have the expected shape, it is passed on
  // unchanged.
  const std::string what = e.what();
  if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
    // "Could not convert: --threads = abc"
    const size_t colon = what.find(": "), equals = what.find(" = ");
    // Both marks must be there and in this order, or the cuts below would take the wrong pieces.
    if (colon != std::string::npos && equals != std::string::npos && equals > colon) {
      // In the example the colon is at 17 and " = " at 28, so the name starts at 19 and is 28 - 17
      // - 2 = 9 characters long, "--threads"; the value starts at 31. The message becomes
      // "--threads takes a whole number, not 'abc'".
      const std::string name = what.substr(colon + 2, equals - colon - 2);
      return name + " takes " + ValueWords(command, name) + ", not '" + what.substr(equals + 3) + "'";
    }
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    // "The following argument(s) was/were not expected: --bogus ..."
    // names the first of them as given (the parser lists them last first)
    const size_t from = what.rfind(' ') + 1;
    return "'" + what.substr(from) + "' is not an option or argument of this command";
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    // "--directory: 1 required DIR missing", or "--threads: At Most 1 required but received 2"
    const std::string name = what.substr(0, what.find(':'));
    // The same class covers too many values and too few. Only the first kind has "At Most" in its
    // text, so what is left is an option without its value.
    if (what.find("At Most") != std::string::npos) return name + " is given more than once";
    return name + " needs a value";
  }
  return what;
}

}  // namespace

// Gives back one of two things: a CommandLine with a command to run, its status left as it
// started, or a status of 0 or 2 with a text or an error to print. Nothing is printed or run here,
// so the result can be examined by itself.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine parsed;
  CLI::App app(kDescription, "ancestral");
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("ancestral ") + ANCESTRAL_VERSION);
  // Exactly one command: this is what lets the result commands share their fields, and what lets
  // Check conclude that the command is 'prepare' once the others are ruled out.
  app.require_subcommand(1, 1);
  app.get_formatter()->column_width(30);
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  // Holds a reference to `parsed`, so what the parser and Check write through it arrives in the
  // value returned.
  Commands c{parsed};
  AddRunCommand(app, c);
  AddPrepareCommand(app, c);
  AddResultCommands(app, c);
  AddSimulateCommand(app, c);
  AddScoreCommand(app, c);
  // Without a filter, get_subcommands gives only those found by a parse, and none has taken place
  // yet. The filter that accepts everything gives the registered ones.
  for (CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
    command->group("Commands");

  // Caught before the parser sees it, because a command is required there and an empty line would
  // be an error.
  if (arguments.empty()) {
    parsed.command = Command::kRun;
    parsed.run.bare = true;
    return parsed;
  }
  // Stored before anything is rewritten, so the record of the run shows the words as they were
  // typed.
  parsed.run.commandLine = arguments;
  // "help" and "help COMMAND" are read as "--help" and "COMMAND --help".
  if (arguments.front() == "help" && arguments.size() <= 2) {
    // "help" becomes "--help", and "help draw" becomes "draw --help". Each round drops one leading
    // "help", so the call cannot go on for ever, not even for "help help".
    std::vector<std::string> asked(arguments.begin() + 1, arguments.end());
    asked.push_back("--help");
    return ParseCommandLine(asked);
  }
  const std::string& first = arguments.front();
  // Answered here rather than by the parser, so that someone who puts an option of a command first
  // is told that the command comes first. The options that stand alone are let through.
  if (first.size() > 1 && first[0] == '-' && first != "-h" && first != "--help" && first != "--version") {
    parsed.status = 2;
    parsed.error = "error: unknown option '" + first + "'\nhint: a command comes first (" + kCommands +
                   "); 'ancestral --version' prints the version, 'ancestral --help' the manual";
    return parsed;
  }
  // The filter keeps the subcommand of exactly this name; an empty result means there is none.
  // Catching it here makes it possible to list the commands in the hint.
  if (!first.empty() && first[0] != '-' &&
      app.get_subcommands([&](const CLI::App* command) { return command->get_name() == first; }).empty()) {
    parsed.status = 2;
    parsed.error = "error: unknown command '" + first + "'\nhint: the commands are " + kCommands +
                   "; see 'ancestral --help'";
    return parsed;
  }
  try {
    // This form of CLI11's parse takes the words from the back of the vector, so it expects them
    // last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // Asking for help or the version arrives as an exception derived from ParseError, so these two
    // handlers must stand before the general one, or they would end as errors with status 2.
    parsed.status = 0;
    // Called on the whole program, but CLI11 passes it on to the subcommand already parsed, so
    // "draw --help" shows the manual of 'draw'.
    parsed.text = app.help();
    return parsed;
  } catch (const CLI::CallForVersion&) {
    parsed.status = 0;
    parsed.text = app.version() + "\n";
    return parsed;
  } catch (const CLI::ParseError& e) {
    // The command is known only if the parser got as far as recognising one. Otherwise it is null,
    // and the hint points to the program's own help.
    const CLI::App* command = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
    parsed.status = 2;
    parsed.error = "error: " + ParseErrorMessage(e, command) + "\nhint: see 'ancestral " +
                   (command == nullptr ? std::string() : command->get_name() + " ") + "--help'";
    return parsed;
  }
  // Still able to turn the result into a usage error; if it finds none, it sets the command to
  // run.
  Check(c);
  return parsed;
}

// The files a command reads and those it writes: no file it writes may be one it reads, or
// another it writes.
struct CommandFiles {
  // Paths are listed whether or not the files exist, since SameFile can compare both kinds.
  std::vector<std::string> inputs, outputs;
  std::vector<std::string> folders;  // where it writes, or reads results written by others
};

// Lists by hand what each command reads and writes. A command that takes up another file has to be
// given it here too, or OverlapProblem cannot protect it and its folder is not repaired after an
// interrupted write.
CommandFiles FilesOf(const CommandLine& parsed) {
  CommandFiles files;
  const auto inFolder = [](const std::string& directory, std::initializer_list<const char*> names) {
    std::vector<std::string> paths;
    for (const char* name : names) paths.push_back(PathIn(directory, name));
    return paths;
  };
  switch (parsed.command) {
    case Command::kRun:
      files.inputs = inFolder(parsed.run.directory, {"input.tre", "input.chrom", "nodes.tsv"});
      // Decides as RunCommand does, through the same ResultsFolder: "-o" pointing at the input
      // folder counts as not given, or the copies would be refused as overwriting their own
      // sources.
      if (const std::string results = ResultsFolder(parsed.run); results.empty()) {
        files.outputs = inFolder(parsed.run.directory, {"output", "run.json"});
        files.folders.push_back(parsed.run.directory);
      } else {
        for (const std::string& copied : inFolder(parsed.run.directory, {"species.tsv", "genes.tsv"}))
          files.inputs.push_back(copied);
        // With a folder of its own, the run also writes copies of the inputs there, so they are
        // outputs as well. The input folder is only read then and is not listed among the folders.
        files.outputs = inFolder(results, {"output", "run.json", "input.tre", "input.chrom", "species.tsv",
                                           "nodes.tsv", "genes.tsv"});
        files.folders.push_back(results);
      }
      // The support table may lie anywhere. Naming "output" of the same folder for it, for
      // instance, is caught as one file given for two outputs.
      if (!parsed.run.support.empty()) files.outputs.push_back(parsed.run.support);
      break;
    case Command::kPrepare:
      files.inputs = {parsed.prepare.tree};
      if (!parsed.prepare.genomes.empty()) files.inputs.push_back(parsed.prepare.genomes);
      if (!parsed.prepare.orthology.empty()) files.inputs.push_back(parsed.prepare.orthology);
      for (const std::string& gff : parsed.prepare.gff) files.inputs.push_back(gff);
      // Includes files that one of the two ways of preparing does not write, such as "genes.tsv",
      // which preparing from gene orders removes.
      files.outputs = inFolder(parsed.prepare.directory,
                               {"input.tre", "input.chrom", "species.tsv", "nodes.tsv", "genes.tsv"});
      files.folders.push_back(parsed.prepare.directory);
      break;
    case Command::kExport:
    case Command::kBranches:
    case Command::kDraw:
    case Command::kView:
    case Command::kScore:
    case Command::kPaint:
    case Command::kDotplot: {
      const ResultArguments& r = parsed.result;
      // One list for seven commands, wider than some of them need: a command must not write over a
      // file of the run even when it does not read that file itself.
      files.inputs = inFolder(
          r.directory, {"input.tre", "input.chrom", "output", "species.tsv", "nodes.tsv", "genes.tsv"});
      if (!r.support.empty()) files.inputs.push_back(r.support);
      if (!r.truth.empty()) files.inputs.push_back(r.truth);
      files.folders.push_back(r.directory);
      // Empty and "-" both mean standard output, as in Emit, so there is no file to compare.
      if (!r.output.empty() && r.output != "-") {
        files.outputs.push_back(r.output);
        // A device is written in place, and its folder holds no file of ours.
        if (r.output.rfind("/dev/", 0) != 0 && r.output.rfind("/proc/", 0) != 0)
          files.folders.push_back(std::filesystem::path(r.output).parent_path().string());
      }
      break;
    }
    case Command::kSimulate:
      files.outputs = inFolder(parsed.simulated, {"input.tre", "input.chrom", "species.tsv", "truth.grimm"});
      files.folders.push_back(parsed.simulated);
      break;
    case Command::kNone:
      break;
  }
  return files;
}

// Whether two paths name one file: the same file where both are there, else the same path.
bool SameFile(const std::string& a, const std::string& b) {
  // Errors are collected and not thrown, because a file that does not exist yet is an ordinary
  // case here.
  std::error_code failure;
  // Asks the file system, so links and different spellings of one existing file are seen through.
  // This cannot answer when a file is not there, which is what the comparison of resolved paths
  // below is for.
  if (std::filesystem::equivalent(a, b, failure)) return true;
  const auto ca = std::filesystem::weakly_canonical(a, failure);
  // A path that cannot be resolved counts as a different file, so this check does not stop the
  // command for it.
  if (failure) return false;
  const auto cb = std::filesystem::weakly_canonical(b, failure);
  return !failure && ca == cb;
}

// A file that the command would write over one of its own inputs, or write twice: the message.
std::string OverlapProblem(const CommandFiles& files) {
  // Stops at the first clash. For "run -C d --support d/output" the outputs are d/output,
  // d/run.json and d/output again, so the third is found equal to the first.
  for (size_t k = 0; k < files.outputs.size(); ++k) {
    const std::string& out = files.outputs[k];
    for (const std::string& in : files.inputs) {
      if (SameFile(out, in)) {
        return "error: the command would write '" + out + "', which is its input '" + in +
               "'\nhint: give a file of its own to write";
      }
    }
    // Looks back at earlier outputs only, so each pair is compared once and no output is compared
    // with itself.
    for (size_t j = 0; j < k; ++j) {
      if (SameFile(out, files.outputs[j])) {
        return "error: '" + out + "' is given for two of the command's outputs (the other as '" +
               files.outputs[j] + "')\nhint: give each output a file of its own";
      }
    }
  }
  return "";
}

// The order matters: overlapping files are refused before anything on disk is touched, then the
// folders are repaired, and only then does the command read them. Otherwise it could load a
// half-finished set of results.
int RunParsedCommand(const CommandLine& parsed, const Console& console) {
  const CommandFiles files = FilesOf(parsed);
  const std::string overlap = OverlapProblem(files);
  if (!overlap.empty()) {
    console.Error(overlap);
    return 1;
  }
  // What an earlier command killed outright left half-written is put right first. The bare run
  // does it without a word off a terminal.
  const bool tell = !parsed.run.bare || isatty(fileno(console.err)) == 1;
  // One process does the repair, so that several do not work on the same files at once.
  if (ProcessRank() == 0) {
    for (const std::string& folder : files.folders) {
      std::error_code failure;
      // An empty name is the working folder and must not be skipped. A folder that does not exist
      // yet has nothing to repair.
      if (!folder.empty() && !std::filesystem::is_directory(folder, failure)) continue;
      for (const std::string& note : RecoverInterruptedWrites(folder)) {
        if (tell) console.Error(note);
      }
    }
  }
  switch (parsed.command) {
    case Command::kRun:
      return RunCommand(parsed.run, console);
    case Command::kPrepare:
      return PrepareCommand(parsed.prepare, console);
    case Command::kExport:
      return ExportCommand(parsed.result, console);
    case Command::kBranches:
      return BranchesCommand(parsed.result, console);
    case Command::kDraw:
      return DrawCommand(parsed.result, console);
    case Command::kView:
      return ViewCommand(parsed.result, console);
    case Command::kPaint:
      return PaintCommand(parsed.result, console);
    case Command::kDotplot:
      return DotplotCommand(parsed.result, console);
    case Command::kSimulate:
      return SimulateCommand(parsed.model, parsed.simulated, console);
    case Command::kScore:
      return ScoreCommand(parsed.result, console);
    case Command::kNone:
      break;
  }
  // Reached for Command::kNone alone, since every other case returns.
  return 1;
}

// The entry for the real program. Clean-up on interruption is set up first, before any command can
// have written a temporary file, and the processes other than rank 0 are made silent so that a run
// of several speaks once.
int RunCommandLine(int argc, char** argv) {
  RemoveTemporariesOnInterrupt();
  Console console;
  console.silent = ProcessRank() != 0;
  return RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), console);
}

// Runs one command line, given without the program's name, and returns its exit status. Taking the
// words and the console as arguments lets it be used without a process of its own.
int RunCommandLine(const std::vector<std::string>& arguments, const Console& console) {
  const CommandLine parsed = ParseCommandLine(arguments);
  // The parser has finished the matter: help or version to print, or a usage error to report. Text
  // goes to standard output and errors through console.Error, so a script can tell them apart.
  if (parsed.status >= 0) {
    // Help that cannot be written, to a closed pipe for instance, ends with status 1 even though
    // the command line itself was good.
    if (!console.silent && !parsed.text.empty() && WriteOut(parsed.text, console) != 0) return 1;
    if (!parsed.error.empty()) console.Error(parsed.error);
    return parsed.status;
  }
  // A run names what it was allocating; any other command's input too large for the memory it
  // may use stops the same way, not with an abort.
  try {
    return RunParsedCommand(parsed, console);
  } catch (const std::bad_alloc&) {
    // The name is found by the number of the command, so kCommandNames has to keep the order of
    // the Command values.
    const std::string message =
        std::string("error: out of memory in 'ancestral ") + kCommandNames[static_cast<int>(parsed.command)] +
        "'\nhint: its inputs need more memory than the process may use: are they the files you meant? "
        "Otherwise run on a machine with more memory";
    // The other processes of a run may be waiting for this one: all end, with status 1.
    if (ProcessCount() > 1) FailAllProcesses(message);
    console.Error(message);
    return 1;
  }
}

namespace {

// Tests one command's options after a successful parse and sets either `command` or a usage error.
// The first problem found ends the check, so one message is shown at a time. Exactly one
// subcommand was parsed; nine are tested for, and what falls through is 'prepare'.
void Check(Commands& c) {
  CommandLine& line = c.line;
  // Returns nothing, so that "return usageError(...)" can report and leave in one statement. The
  // command's name goes into the hint, not into the message.
  auto usageError = [&](const std::string& message, const char* command) {
    line.status = 2;
    line.error = "error: " + message + "\nhint: see 'ancestral " + command + " --help'";
  };
  if (c.run->parsed()) {
    // The count tells a value that was typed from the field's starting value, so "--threads 0" is
    // refused while leaving the option out is not.
    if (c.run->count("--threads") > 0 && c.line.run.threads < 1) {
      return usageError("--threads must be at least 1, not " + std::to_string(c.line.run.threads), "run");
    }
    if (c.run->count("--iterations") > 0 && c.line.run.iterations < 1) {
      return usageError("--iterations must be at least 1, not " + std::to_string(c.line.run.iterations),
                        "run");
    }
    if (c.line.run.progress && c.line.run.quiet)
      return usageError("--progress and --quiet exclude each other", "run");
    if (const std::string problem = ChoiceProblem(kGains, c.line.run.gains); !problem.empty())
      return usageError(problem, "run");
    line.command = Command::kRun;
    return;
  }
  if (c.exportTo->parsed()) {
    const std::string& f = c.line.result.format;
    if (const std::string problem = ChoiceProblem(kExportFormat, f); !problem.empty())
      return usageError(problem, "export");
    // Refused rather than ignored, so that nobody takes the export for one that marks the added
    // joints.
    if (!c.line.result.support.empty() && f != "json") {
      return usageError("--support goes with --format json: the other formats hold genomes only", "export");
    }
    line.command = Command::kExport;
    return;
  }
  if (c.branches->parsed()) {
    line.command = Command::kBranches;
    return;
  }
  if (c.score->parsed()) {
    line.command = Command::kScore;
    return;
  }
  if (c.simulate->parsed()) {
    // Takes "2,1" apart: the comma is at 1, "2" becomes the linear count and "1" the circular one.
    // Without a comma, substr takes the whole text, since npos means up to the end, and the
    // circular count is 0.
    const size_t comma = c.chromosomes.find(',');
    try {
      size_t used = 0;
      c.line.model.linearChromosomes = std::stoi(c.chromosomes.substr(0, comma), &used);
      // std::stoi stops at the first character it cannot use, so "2x" would pass as 2. Comparing
      // the characters used with the length of the piece catches it.
      if (used != c.chromosomes.substr(0, comma).size()) throw std::invalid_argument(c.chromosomes);
      c.line.model.circularChromosomes =
          comma == std::string::npos ? 0 : std::stoi(c.chromosomes.substr(comma + 1), &used);
      // The same test for the part behind the comma: in "2,1" that part is 3 - 1 - 1 = 1 character
      // long, and one was used.
      if (comma != std::string::npos && used != c.chromosomes.size() - comma - 1)
        throw std::invalid_argument(c.chromosomes);
    } catch (const std::exception&) {
      return usageError(
          "--chromosomes takes L or L,C (linear and circular counts), not '" + c.chromosomes + "'",
          "simulate");
    }
    // The parser reads -1 into an unsigned seed without a word.
    const std::vector<std::string>& seed = c.simulate->get_option("--seed")->results();
    // results() holds the words as typed, where a minus sign can still be seen. Without --seed the
    // list is empty, and front() must not be called on it.
    if (!seed.empty() && seed.front().find('-') != std::string::npos)
      return usageError("--seed takes a whole number of at least 0, not '" + seed.front() + "'", "simulate");
    // Comes after the chromosomes are filled in, so the whole model is judged, the counts just
    // read among it.
    const std::string problem = simulate::CheckModel(c.line.model);
    if (!problem.empty()) return usageError(problem, "simulate");
    line.command = Command::kSimulate;
    return;
  }
  if (c.draw->parsed()) {
    line.command = Command::kDraw;
    return;
  }
  if (c.view->parsed()) {
    line.command = Command::kView;
    return;
  }
  if (c.paint->parsed()) {
    line.command = Command::kPaint;
    return;
  }
  if (c.dotplot->parsed()) {
    line.command = Command::kDotplot;
    return;
  }
  // No other command matched, so the rest belongs to 'prepare'. The single values are checked here
  // and further down; between them come the rules on which options go together.
  if (const std::string problem = ChoiceProblem(kGeneOrderFormat, c.line.prepare.format); !problem.empty())
    return usageError(problem, "prepare");
  const PrepareArguments& p = c.line.prepare;
  // Equal when both are empty and when both are given, so one comparison refuses neither and both
  // alike.
  if (p.genomes.empty() == p.gff.empty())
    return usageError("give the gene orders with --genomes, or annotations with --gff and --orthology",
                      "prepare");
  if (!p.gff.empty() && p.orthology.empty())
    return usageError("--gff needs --orthology, the gene families", "prepare");
  if (p.gff.empty() && !p.orthology.empty()) return usageError("--orthology goes with --gff", "prepare");
  // Some of these have a default, so their fields cannot show whether they were typed; the
  // parser's count can. --all-circular is not among them because it works with gene orders too.
  for (const char* annotationsOnly : {"--feature", "--circular", "--multi-copy", "--orthology-format"}) {
    if (p.gff.empty() && c.prepare->count(annotationsOnly) > 0) {
      return usageError(
          std::string(annotationsOnly) +
              " goes with --gff: gene orders have no feature types, seqids or families" +
              (std::string(annotationsOnly) == "--circular"
                   ? "; mark circular chromosomes in the gene orders, or all with --all-circular"
                   : ""),
          "prepare");
    }
  }
  // Pointers pair each set of choices with the field it governs. A default passes like a typed
  // value, so it has to be one of the choices.
  for (const auto& [choices, value] :
       {std::pair{&kOrthologyFormat, &p.orthologyFormat}, std::pair{&kMultiCopy, &p.multiCopy}}) {
    if (const std::string problem = ChoiceProblem(*choices, *value); !problem.empty())
      return usageError(problem, "prepare");
  }
  // Reached only when no rule above was broken, since usageError is always followed by a return.
  line.command = Command::kPrepare;
}

}  // namespace
}  // namespace ancestral
