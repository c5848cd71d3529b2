// Fuzz target: whole runs on small inputs, the fast search checked against the straightforward
// one, in output and in every iteration's score. The input is the tree text, a line "%%", then
// the chromosome lines (without "%%", the first line is the tree). Inputs beyond 6 genes or 13
// tree tokens are passed over so that one execution stays short.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/file_io.h"
#include "run/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ancestral;
  if (size > 2000) return 0;
  const std::vector<std::string> lines =
      SplitTextLines(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> treeLines, chromLines;
  size_t split = 0;
  while (split < lines.size() && lines[split] != "%%") ++split;
  if (split == lines.size()) split = lines.empty() ? 0 : 1;
  treeLines.assign(lines.begin(), lines.begin() + split);
  chromLines.assign(
      lines.begin() + std::min(lines.size(), split + (split < lines.size() && lines[split] == "%%")),
      lines.end());
  TreeModel tree;
  TokenizeTree(treeLines.empty() ? std::string() : treeLines.back(), tree);
  GenomeModel genome;
  ParseChromosomes(chromLines, genome);
  if (tree.nodeKind.size() > 13 || genome.GeneCount() > 6) return 0;

  std::string outputs[2], traces[2];
  int status[2];
  for (int form = 0; form < 2; ++form) {
    RunOptions options;
    options.straightforward = form == 0;
    options.threads = 2;
    options.everyThread = true;
    options.trace.lines = &traces[form];
    status[form] = RunOnLines(
                       {treeLines, chromLines},
                       [&](std::string_view line, std::string&) {
                         outputs[form].append(line).append("\r\n");
                         return true;
                       },
                       options)
                       .status;
  }
  if (status[0] != status[1] || outputs[0] != outputs[1] || traces[0] != traces[1]) std::abort();
  return 0;
}
