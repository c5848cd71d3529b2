/*
 * Carries one run from the input folder to the files it leaves behind. RunAncestral claims the
 * folder, reads the inputs and passes them to RunOnLines with a sink that gathers the output in
 * memory; RunOnLines calls RunOnParsedInput and turns exhausted memory or a thread that cannot
 * start into an error message. RunOnParsedInput builds the tree and genomes, sweeps the settings,
 * applies the optional steps after the search and appends the report. The files are written last,
 * in one call, by process 0 alone.
 */
#include "run/driver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "complete/complete.h"
#include "complete/evidence.h"
#include "inference/inference.h"
#include "io/file_io.h"
#include "report/report.h"
#include "run/distribution.h"
#include "run/fast_sweep.h"
#include "run/support.h"
#include "run/sweep.h"
#include "search/worker_pool.h"

namespace ancestral {

namespace {

// What the run is allocating, for the message if memory runs out.
struct AllocationStage {
  // Renamed before each large step, so that the message for exhausted memory can say which one
  // failed. The counts stay 0 until the tree and genomes have been parsed.
  const char* what = "the input";
  int genes = 0;
  int nodes = 0;
};

// Everything the sweep works on, sized once from the input.
struct SweepTables {
  NodeTables tables;
  // `current` is the tree being worked on and holds the leaves' rows; `best` holds the internal
  // rows of the lowest score so far.
  SearchState state;
  TwoStateScratch scratch;
  DistanceWorkspace workspace;
  SettingBest settingBest;  // sized only when support is asked for
  SupportTally support;
};

// Species blocks go to leaves by position: warns when the labels suggest another match, and when
// leaves are left without a block.
void CheckLeafOrder(const TreeModel& tree, const GenomeModel& genome, const RunInput& input,
                    std::vector<std::string>& warnings) {
  // A label that is not a number still takes its place in the count. Labels 1, 3, 2 warn at the
  // second leaf, where 3 meets the expected 2; the loop stops there, so one warning stands for the
  // whole tree.
  long expected = 0;
  for (size_t i = 0; i < tree.nodeKind.size(); ++i) {
    if (tree.nodeKind[i] != kLeafNode) continue;
    ++expected;
    long number = 0;
    if (ParseLeafLabel(tree.labelText[i], &number) && number != expected) {
      warnings.push_back("warning: '" + input.treeName + "': leaf " + std::to_string(expected) +
                         " from the left is labelled '" + tree.labelText[i] +
                         "'; labels do not choose species: the k-th species block of '" + input.chromName +
                         "' goes to the k-th leaf from the left, whatever its label");
      break;
    }
  }
  const size_t leaves = tree.leaves.size(), blocks = genome.blocks.size();
  if (blocks != leaves) {
    // The places beyond the smaller count are the ones without a partner. With 3 blocks and 5
    // leaves the span is 4 to 5 and those leaves get no genes; with 6 blocks and 5 leaves, block 6
    // is not read.
    const size_t from = std::min(blocks, leaves) + 1, to = std::max(blocks, leaves);
    const std::string span =
        from == to ? std::to_string(from) : std::to_string(from) + " to " + std::to_string(to);
    const std::string what = blocks < leaves ? (from == to ? "leaf " : "leaves ") + span + " from the left " +
                                                   (from == to ? "gets" : "get") + " no genes"
                                             : (from == to ? "block " : "blocks ") + span +
                                                   (from == to ? " is" : " are") + " not read";
    warnings.push_back("warning: '" + input.chromName + "' has " + std::to_string(blocks) + " species block" +
                       (blocks == 1 ? "" : "s") + " for " + std::to_string(leaves) + " leaves; " + what);
  }
}

// The straightforward sweep, every setting searched one after the other with a full TreeCost
// per candidate: the oracle of the fast sweep. Returns the number of candidates scored.
long RunStraightforwardSweep(const TreeModel& tree, const RunConstants& constants,
                             const SearchContext& context, const RunOptions& options, SweepTables& t) {
  SearchState& state = t.state;
  // The ceiling stands for no score yet. It is set once for the whole sweep, while
  // settingBest.cost is reset for each setting, so that support counts every setting's own best
  // and not only the overall winner.
  state.bestCost = static_cast<double>(constants.costCeiling);
  long candidates = 0;
  const MovePassFunction movePass = [&](SearchState& s) { MovePass(context, s, t.workspace, &candidates); };
  const bool support = options.support;
  ParameterSweep(constants, [&](const SweepSetting& setting) {
    TraceSetting(options.trace, setting);
    state.totalGeneCount =
        InferStartingStructures(tree, constants, setting, t.tables, t.scratch, state.current);
    t.settingBest.cost = context.costCeiling;
    ImprovementLoop(context, state, t.workspace, movePass, options.trace, support ? &t.settingBest : nullptr);
    if (support) AddSearchedSetting(PackInternalRows(tree, t.settingBest.structures), t.support);
  });
  return candidates;
}

int RunOnParsedInput(const RunInput& input, const OutputSink& append, const RunOptions& options,
                     RunResult& result, AllocationStage& stage) {
  std::string& error = result.error;
  const RunConstants constants;
  TreeModel tree;
  const std::string treeText = input.treeLines.empty() ? std::string() : input.treeLines.back();
  const std::vector<std::string> labelErrors = TokenizeTree(treeText, tree);
  // Label errors do not stop the run: their lines open the output, and BuildTree decides below
  // whether the tree can be used.
  for (const std::string& line : labelErrors) {
    if (!append(line, error)) return 1;
  }
  const auto oddity = [&](const std::string& warning) {
    if (options.warnOddity) options.warnOddity(warning);
  };
  if (!labelErrors.empty()) {
    oddity("warning: '" + input.treeName + "': " + std::to_string(labelErrors.size()) +
           (labelErrors.size() == 1 ? " leaf label is" : " leaf labels are") +
           " not a whole number; \"output\" begins with one line for each");
  }
  std::string treeProblem = BuildTree(tree);
  if (!treeProblem.empty()) {
    std::string hint =
        "the tree is read from the file's last line, in parenthesis notation such as ((1,2),3);";
    // A blank last line in a longer file gets its own hint, since the tree may well stand above
    // it.
    if (treeText.find_first_not_of(" \t") == std::string::npos && input.treeLines.size() > 1) {
      treeProblem += ": the file's last line, which holds the tree, is blank";
      hint = "the tree is read from the file's last line: remove the blank lines after the tree";
    }
    const int line = std::max<int>(1, static_cast<int>(input.treeLines.size()));
    error = "error: '" + input.treeName + "' " + TreeFaultPlace(tree, line) + ": " + treeProblem +
            "\nhint: " + hint;
    // The label errors before it are what "output" holds for such a tree.
    result.outputWhole = true;
    return 1;
  }
  GenomeModel genome;
  // Returned warnings go to `warn`; oddities, joined by those of CheckLeafOrder, go to
  // `warnOddity`. Either callback may be unset, and its warnings are then dropped.
  std::vector<std::string> oddities;
  for (const std::string& warning : ParseChromosomes(input.chromLines, genome, input.chromName, &oddities)) {
    if (options.warn) options.warn(warning);
  }
  CheckLeafOrder(tree, genome, input, oddities);
  for (const std::string& warning : oddities) oddity(warning);
  if (!append(SummaryLine(tree.parsedLeafCount, genome), error)) return 1;

  const int K = genome.GeneCount();
  int nodes = 0;
  nodes += static_cast<int>(tree.nodes.size());
  stage = {"the per-node adjacency tables", K, nodes};
  // Only the adjacency tables are allocated here; the other members start empty and the large ones
  // are sized after the stage has been renamed. The list follows the order of the members in
  // SweepTables.
  SweepTables t{MakeNodeTables(tree, K), {}, {}, {}, {}, {}};
  stage.what = "the search's structures";
  t.state = MakeSearchState(tree.lastIndex + 1, K);
  t.scratch = MakeTwoStateScratch(tree);
  t.workspace = MakeDistanceWorkspace(K);
  if (options.support) t.settingBest.structures = MakeStructureStore(tree.lastIndex + 1, K);
  // The leaves are written once, before the sweep, and must stay in `current`: the figures at the
  // end read them there.
  SetUpLeavesAndWeights(tree, genome, constants, t.tables, t.state.current);
  SearchContext context = MakeSearchContext(tree, K, constants);
  if (options.iterations > 0) context.maxIterations = options.iterations;
  stage.what = "the search";
  const long candidates = options.straightforward
                              ? RunStraightforwardSweep(tree, constants, context, options, t)
                              : RunFastSweep({tree, constants, context, t.tables, t.scratch}, options,
                                             t.state, options.support ? &t.support : nullptr);
  result.candidatesScored = candidates;
  // The steps after the search change the internal rows of `current`, then report them as best.
  const bool afterSearch = options.fromEvidence || options.complete || options.singleGains;
  Completion completion;
  std::vector<std::vector<int>> genesPutBack;
  if (afterSearch) {
    stage.what = options.fromEvidence ? "the reconstruction from the species' evidence" : "the completion";
    const auto start = std::chrono::steady_clock::now();
    // The sweep may leave other structures in `current`, so the best internal rows are copied over
    // them. The leaf rows stay, which gives a whole tree for the steps below to change and for
    // TreeCost to score.
    CopyInternalRows(tree, t.state.best, t.state.current);
    long removed = 0, kept = 0, putBack = 0;
    // The rebuild takes precedence: with fromEvidence set, singleGains and complete have no effect
    // here.
    if (options.fromEvidence) {
      EvidenceRebuild rebuilt = RebuildFromEvidence(tree, K, t.state.current);
      completion.joints = std::move(rebuilt.added);
      completion.added = rebuilt.jointsAdded;
      genesPutBack = std::move(rebuilt.genesPutBack);
      removed = rebuilt.genesOut;
      kept = rebuilt.jointsKept;
      putBack = rebuilt.genesIn;
    } else {
      // Removal comes first, so that the completion works on ancestors already without those
      // genes.
      if (options.singleGains) removed = RemoveSingleGains(tree, K, t.state.current, completion);
      if (options.complete) {
        Completion joined =
            CompleteAncestors(tree, K, {context.weights, context.useSizeWeights}, t.state.current);
        if (completion.joints.empty()) completion.joints.resize(joined.joints.size());
        for (size_t n = 0; n < joined.joints.size(); ++n) {
          // Joints are listed per node. The completion's are added to those already there and the
          // list is sorted again: a node with (2,7) that gains (1,4) ends with (1,4), (2,7).
          std::vector<std::pair<int, int>>& list = completion.joints[n];
          list.insert(list.end(), joined.joints[n].begin(), joined.joints[n].end());
          std::sort(list.begin(), list.end());
        }
        completion.added += joined.added;
      }
    }
    // The rebuild replaces every ancestor; the completion may leave them all as they were.
    if (options.fromEvidence || completion.added > 0 || removed > 0) {
      CopyInternalRows(tree, t.state.current, t.state.best);
      t.state.bestCost = TreeCost(context, t.state.current, t.workspace);
    }
    result.jointsAdded = completion.added;
    result.jointsKept = kept;
    result.genesRemoved = removed;
    result.genesAdded = putBack;
    // Equals the search's own lowest score when the steps changed nothing, since bestCost is
    // recomputed only after a change.
    result.completedCost = t.state.bestCost;
    result.completionSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  stage.what = "the report";
  if (options.support) {
    // Takes the ancestors as they will be reported, after any change, with the tally from the
    // search. The lists of added joints and genes are passed only if a step that can fill them was
    // asked for.
    result.supportTable = SupportTable(tree, genome, t.state.best, t.support, options.ancestorNames,
                                       afterSearch ? &completion.joints : nullptr,
                                       options.fromEvidence ? &genesPutBack : nullptr);
  }
  {
    // The leaves' rows are set up in `current` only.
    auto figuresOf = [&](const StructureStore& store, int node) {
      GenomeFigures f;
      for (const Chromosome& c : ReportChromosomes(store.Partner(node), store.Absence(node), K)) {
        ++f.chromosomes;
        f.circular += c.circular ? 1 : 0;
        f.genes += static_cast<int>(c.genes.size());
      }
      return f;
    };
    for (int n : tree.internalNodes) result.figures.ancestors.push_back(figuresOf(t.state.best, n));
    for (int n : tree.leaves) result.figures.leaves.push_back(figuresOf(t.state.current, n));
  }
  for (const std::string& line : ReportLines(tree, genome, t.state.bestCost, t.state.best)) {
    if (!append(line, error)) return 1;
  }
  // RunAncestral writes no file unless this is set, so it comes after the last append; a sink that
  // fails on the way leaves it false.
  result.outputWhole = true;
  return 0;
}

}  // namespace

RunResult RunAncestral(const RunOptions& options) {
  RunResult failed;
  std::string& error = failed.error;
  failed.status = 1;
  // In a run of several processes, only the first writes "output".
  const bool writes = ProcessRank() == 0;
  const bool elsewhere = !options.outputDirectory.empty();
  const std::string& folder = elsewhere ? options.outputDirectory : options.directory;
  const std::string outputPath = PathIn(folder, "output");
  RunInput input;
  input.treeName = PathIn(options.directory, "input.tre");
  input.chromName = PathIn(options.directory, "input.chrom");
  // Found before the search rather than after it; every process stops if one cannot go on.
  bool ok = true;
  std::vector<std::string> made;  // folders made here: removed again on failure
  // Each step is chained on `ok`, so the first failure skips the rest and keeps its message.
  // Nothing returns early: every process must reach AllProcessesSucceed, or the others would wait
  // there.
  if (writes && elsewhere) ok = MakeFolders(folder, made, error);
  ok = ok && (!writes || CheckWritable(outputPath, error));
  // Released before a folder made here is removed again (its lock file is in it).
  auto lock = std::make_unique<FolderLock>();
  ok = ok && (!writes || LockFolder(folder, *lock, error));
  const auto giveUp = [&] {
    lock.reset();
    RemoveMadeFolders(made);
  };
  for (auto [name, lines] :
       {std::pair{&input.treeName, &input.treeLines}, {&input.chromName, &input.chromLines}}) {
    try {
      ok = ok && ReadTextLines(*name, *lines, error);
    } catch (const std::bad_alloc&) {
      error = "error: out of memory while reading '" + *name + "'";
      ok = false;
    }
  }
  // The inputs the results folder gets a copy of, read now: the run is of what they were then.
  std::vector<std::pair<std::string, std::string>> copies;
  if (writes && elsewhere && ok) {
    for (const char* name : {"input.tre", "input.chrom", "species.tsv", "nodes.tsv", "genes.tsv"}) {
      std::error_code failure;
      const std::string from = PathIn(options.directory, name);
      std::string text;
      // An absent file is left out without an error; the two that the run needs have already been
      // read above.
      if (!std::filesystem::exists(from, failure)) continue;
      if (!ReadTextFile(from, text, error)) {
        ok = false;
        break;
      }
      copies.emplace_back(PathIn(folder, name), std::move(text));
    }
  }
  if (!AllProcessesSucceed(ok)) {
    if (ok) error = "error: another process of the run could not start; process 0 names the reason";
    giveUp();
    return failed;
  }
  const int cpus = AllowedCpuCount();
  if (options.threads > cpus && options.warn) {
    options.warn("warning: --threads " + std::to_string(options.threads) + " is more than the " +
                 std::to_string(cpus) + (cpus == 1 ? " CPU" : " CPUs") +
                 " this process may run on; the threads take turns on them, which is slower than --threads " +
                 std::to_string(cpus));
  }
  // "output" is replaced only once it is whole, so a run that fails or is killed leaves the
  // previous one as it was.
  std::string text;
  const OutputSink append = [&](std::string_view line, std::string&) {
    text.append(line);
    text.append("\r\n");
    return true;
  };
  RunResult result = RunOnLines(input, append, options);
  result.figures.cpusAllowed = cpus;
  // Processes other than the first return their result and write nothing. A tree that cannot be
  // built gives status 1 with outputWhole set, so it passes this test and its "output" is still
  // written.
  if (!writes || !result.outputWhole) {
    if (writes && result.status != 0) {
      giveUp();
    }
    return result;
  }
  std::string problem;
  std::vector<std::pair<std::string, std::string>> files{{outputPath, text}};
  for (auto& copy : copies) files.push_back(std::move(copy));
  // Support and the record need a successful run; "output" and the copies are written for a faulty
  // tree as well.
  if (result.status == 0 && !options.supportPath.empty() && options.support)
    files.emplace_back(options.supportPath, result.supportTable);
  // recordText receives the same text that goes into "output", line ends included, so a
  // fingerprint taken from it fits what is written.
  if (result.status == 0 && !options.recordPath.empty() && options.recordText)
    files.emplace_back(options.recordPath, options.recordText(text, result));
  if (!WriteFilesTogether(files, problem)) {
    // A write failure after a tree fault keeps both messages, the fault first; after a good run it
    // is the only error and turns the status to 1.
    result.error = result.status == 0 ? problem : result.error + "\n" + problem;
    result.status = 1;
    giveUp();
  }
  return result;
}

RunResult RunOnLines(const RunInput& input, const OutputSink& append, const RunOptions& options) {
  // Declared outside the try block because the handlers still read them after RunOnParsedInput has
  // been unwound.
  AllocationStage stage;
  RunResult result;
  std::string& error = result.error;
  try {
    result.status = RunOnParsedInput(input, append, options, result, stage);
  } catch (const std::bad_alloc&) {
    error = std::string("error: out of memory while allocating ") + stage.what + " for " +
            std::to_string(stage.genes) + " genes and " + std::to_string(stage.nodes) +
            " tree nodes\nhint: the per-node tables grow with the square of the number of genes; run on a "
            "machine with more memory, or merge genes into fewer synteny blocks";
    // The other processes may be waiting for this one in a collective step.
    if (ProcessCount() > 1) FailAllProcesses(error);
    result.status = 1;
  } catch (const std::system_error& e) {
    // A thread reserves its stack when it starts: under a limit on memory, that can fail.
    error = std::string("error: could not start the search's threads (") + e.what() +
            ")\nhint: run with fewer threads (--threads), or with a higher limit on memory";
    if (ProcessCount() > 1) FailAllProcesses(error);
    result.status = 1;
  }
  return result;
}

}  // namespace ancestral
