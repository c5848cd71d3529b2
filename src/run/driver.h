// The run driver: reads the inputs, runs the sweep and writes "output".
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "search/loop.h"

namespace ancestral {

// How far the sweep has come; reported at every iteration and at the end of every setting.
struct SweepProgress {
  int settingsDone = 0;  // searched or skipped as a repeat
  int settingsTotal = 0;
  int settingsSkipped = 0;  // skipped: their starting structures were searched before
  int settingsCapped = 0;   // searched settings whose loop stopped at the iteration cap
  int iterationCap = 0;
  int iteration = 0;       // within the setting being searched; 0 between settings
  double bestCost = 0.0;   // the lowest cost so far (the cost ceiling before the first)
  bool costFound = false;  // false while bestCost is still the ceiling
};

// What the reported ancestors and the leaves are made of, for the record of a run.
struct GenomeFigures {
  int chromosomes = 0;
  int circular = 0;
  int genes = 0;
};
struct RunFigures {
  std::vector<GenomeFigures> ancestors;  // in the order "output" numbers them
  std::vector<GenomeFigures> leaves;     // in leaf order
  int cpusAllowed = 0;                   // the CPUs the process may run on
};

struct RunResult;

struct RunOptions {
  std::string directory;  // where the three files are; empty for the working directory
  // Where "output" goes, with copies of the folder's input files (input.tre, input.chrom and, when
  // there, species.tsv, nodes.tsv, genes.tsv), so that it is a folder like `directory`; made if
  // missing. Empty: `directory` itself.
  std::string outputDirectory;
  SearchTrace trace;             // optional record of every setting and iteration
  bool straightforward = false;  // score every candidate with a full TreeCost, on one thread
  int threads = 0;               // for the fast search; 0 for the CPUs the process may use
  int iterations = 0;            // each setting's cap of improvement iterations; 0 for the bare run's 100
  // Use all `threads`, however little work the input gives them (to test the threaded search on
  // small inputs); otherwise a small input takes fewer.
  bool everyThread = false;
  // Receives each warning about the input (one line each); none are given when unset.
  std::function<void(const std::string&)> warn;
  // Receives each warning about an oddity whose outcome the input format fixes (labels that do
  // not number the leaves 1..n, chromosomes left unread, ...); the run goes on as the format says.
  std::function<void(const std::string&)> warnOddity;
  // Tally the support table of the reported ancestors (see run/support.h) into the result.
  bool support = false;
  // With `support`, RunAncestral writes the table there too, together with "output": both or neither.
  std::string supportPath;
  // The ancestors' names in the support table, in the order "output" numbers them; "ancN" when empty.
  std::vector<std::string> ancestorNames;
  // After the sweep, join the ancestors' free ends where the species agree (complete/complete.h).
  bool complete = false;
  // After the sweep (and before the completion), keep in each ancestor only the genes that leaves
  // of two directions from it hold, as if every gene were gained once (complete/complete.h).
  bool singleGains = false;
  // After the sweep, rebuild every ancestor from the species' evidence (complete/evidence.h);
  // `complete` and `singleGains` are then not used.
  bool fromEvidence = false;
  // If both are set, RunAncestral writes `recordText(output, result)` (called once the run is
  // whole, with the text of "output" and the result so far) to `recordPath`, together with
  // "output": both or neither.
  std::string recordPath;
  std::function<std::string(const std::string& output, const RunResult& result)> recordText;
  // Receives the sweep's progress; called from any thread of the search, one call at a time.
  std::function<void(const SweepProgress&)> progress;
};

// What a run gives back besides "output".
struct RunResult {
  int status = 0;            // the process exit status: 0 on success, 1 on failure
  std::string error;         // on failure, the message naming the file and the reason
  bool outputWhole = false;  // the lines given are all that "output" is to hold: after a whole
                             // run, or after the label errors of a tree that does not parse
  long candidatesScored = 0;
  std::string supportTable;  // with RunOptions::support
  // The steps after the search: the search's joints the rebuild kept, the joints it or the
  // completion added, the genes taken out (gained-once rule) and put back, their seconds and the
  // assignment cost of the ancestors they leave.
  long jointsKept = 0, jointsAdded = 0, genesRemoved = 0, genesAdded = 0;
  double completionSeconds = 0.0, completedCost = 0.0;
  RunFigures figures;  // the reported ancestors' and the leaves' figures
};

// The whole run. "output" is replaced only by a whole run, or by the label errors of a tree that
// does not parse; any other failure, or a kill, leaves it as it was. While it runs, the folder is
// held (LockFolder): a second run there stops with an error.
RunResult RunAncestral(const RunOptions& options);

// Receives every line of "output" in turn; false (with the reason) stops the run.
using OutputSink = std::function<bool(std::string_view line, std::string& error)>;

// The two input files as lines, and the names that messages give them.
struct RunInput {
  std::vector<std::string> treeLines;
  std::vector<std::string> chromLines;
  std::string treeName = "input.tre";
  std::string chromName = "input.chrom";
};

// The run on input lines already read. Running out of memory is an error like any other: its
// message names what was being allocated and the size of the input.
RunResult RunOnLines(const RunInput& input, const OutputSink& append, const RunOptions& options);

}  // namespace ancestral
