#include "run/driver.h"

#include <cstdio>

#include "inference/inference.h"
#include "io/file_io.h"
#include "report/report.h"
#include "run/sweep.h"
#include "search/fast_pass.h"
#include "search/setting_memo.h"

namespace ancestral {

namespace {

std::string PathOf(const RunOptions& options, const char* name) {
  return options.directory.empty() ? std::string(name) : options.directory + "/" + name;
}

}  // namespace

int RunAncestral(const RunOptions& options, std::string& error) {
  const std::string outputPath = PathOf(options, "output");
  const std::string treePath = PathOf(options, "input.tre");
  const std::string chromPath = PathOf(options, "input.chrom");
  if (!CreateFile(outputPath, error)) return 1;
  std::vector<std::string> treeLines;
  std::vector<std::string> chromLines;
  if (!ReadTextLines(treePath, treeLines, error)) return 1;
  if (!ReadTextLines(chromPath, chromLines, error)) return 1;
  const OutputSink append = [&](std::string_view line, std::string& problem) {
    return AppendLine(outputPath, line, problem);
  };
  return RunOnLines(treeLines, chromLines, treePath, append, options, error);
}

int RunOnLines(const std::vector<std::string>& treeLines, const std::vector<std::string>& chromLines,
               const std::string& treeName, const OutputSink& append, const RunOptions& options,
               std::string& error) {
  const RunConstants constants;

  TreeModel tree;
  const std::string treeText = treeLines.empty() ? std::string() : treeLines.back();
  for (const std::string& line : TokenizeTree(treeText, tree)) {
    if (!append(line, error)) return 1;
  }
  const std::string treeProblem = BuildTree(tree);
  if (!treeProblem.empty()) {
    error = "error: '" + treeName + "': " + treeProblem +
            "\nhint: the tree is read from the file's last line, in parenthesis notation such as ((1,2),3);";
    return 1;
  }

  GenomeModel genome;
  ParseChromosomes(chromLines, genome);
  if (!append(SummaryLine(tree.leafCount, genome), error)) return 1;

  const int K = genome.GeneCount();
  const int slots = tree.lastNode + 1;
  const SearchContext context = MakeSearchContext(tree, K, constants);
  NodeTables tables = MakeNodeTables(tree, K);
  SearchState state = MakeSearchState(slots, K);
  SetUpLeaves(tree, genome, constants, tables, state.current);
  TwoStateScratch scratch = MakeTwoStateScratch(tree);
  DistanceWorkspace workspace = MakeDistanceWorkspace(K);
  state.bestCost = static_cast<double>(constants.costCeiling);
  // The straightforward pass stays as the oracle of the fast one; both give the same output.
  long straightforwardCandidates = 0;
  const int threads =
      options.straightforward ? 1 : (options.threads > 0 ? options.threads : DefaultThreadCount());
  WorkerPool pool(threads);
  FastPassState fast;
  InitFastPass(context, threads, fast);
  SettingMemo memo;
  const MovePassFunction movePass = [&](SearchState& s) {
    if (options.straightforward) {
      MovePass(context, s, workspace, &straightforwardCandidates);
    } else {
      FastMovePass(context, s, fast, pool);
    }
  };

  ParameterSweep(constants, [&](const SweepSetting& setting) {
    if (options.trace.lines != nullptr) {
      char line[160];
      std::snprintf(line, sizeof line, "setting p=%.17g q=%.17g ContentPenalty=%.17g\n",
                    setting.adjacencyPenalty, setting.contentRatio, setting.contentPenalty);
      *options.trace.lines += line;
    }
    state.totalGeneCount = InferStartingStructures(tree, constants, setting, tables, scratch, state.current);
    if (options.straightforward) {
      ImprovementLoop(context, state, workspace, movePass, options.trace);
      return;
    }
    if (const SettingMemo::Entry* seen = FindSettingStart(tree, state, memo)) {
      if (options.trace.lines != nullptr) *options.trace.lines += seen->trace;
      return;
    }
    const int startGeneCount = state.totalGeneCount;
    std::string settingTrace;
    ResetFastPass(fast);
    ImprovementLoop(context, state, workspace, movePass, {options.trace.lines ? &settingTrace : nullptr});
    if (options.trace.lines != nullptr) *options.trace.lines += settingTrace;
    RememberSettingStart(startGeneCount, std::move(settingTrace), memo);
  });

  if (options.candidatesScored != nullptr) {
    *options.candidatesScored =
        options.straightforward ? straightforwardCandidates : FastPassCandidates(fast);
  }
  for (const std::string& line : ReportLines(tree, genome, state.bestCost, state.best)) {
    if (!append(line, error)) return 1;
  }
  return 0;
}

}  // namespace ancestral
