// Writes the page of 'view' for a simulated folder's true ancestors (its "truth.grimm" in place
// of a run's "output"), so that the page's size and load time can be measured at sizes whose
// search would take hours.
//
//   view_page DIR      reads DIR/input.tre, DIR/input.chrom, DIR/truth.grimm; writes DIR/view.html
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "formats/gene_orders.h"
#include "io/file_io.h"
#include "report/report.h"
#include "view/view.h"

int main(int argc, char** argv) {
  using namespace ancestral;
  if (argc != 2) {
    std::fprintf(stderr, "usage: view_page DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<std::string> treeLines, chromLines;
  std::string truthText, error;
  if (!ReadTextLines(PathIn(dir, "input.tre"), treeLines, error) ||
      !ReadTextLines(PathIn(dir, "input.chrom"), chromLines, error) ||
      !ReadTextFile(PathIn(dir, "truth.grimm"), truthText, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<NamedGenome> truth;
  TextProblem problem;
  if (!ParseGeneOrders(truthText, GeneOrderFormat::kGrimm, truth, problem)) {
    std::fprintf(stderr, "%s\n", FormatProblem("error", PathIn(dir, "truth.grimm"), problem).c_str());
    return 1;
  }
  GenomeModel genome;
  ParseChromosomes(chromLines, genome);
  std::map<std::string, bool> known;
  for (const std::string& name : genome.geneNames) known[name] = true;
  // The true ancestors as "output" lists them; genes that no leaf has are left out.
  std::vector<std::string> output{"", "assignment cost 0", "assignment itself:"};
  int leaves = 0;
  for (const NamedGenome& g : truth) {
    if (g.name.rfind("anc", 0) != 0) {
      ++leaves;
      continue;
    }
    std::vector<std::string> lines;
    int genes = 0;
    for (const NamedChromosome& c : g.chromosomes) {
      std::string line;
      for (const NamedGene& gene : c.genes) {
        if (!known.count(gene.name)) continue;
        line += (gene.reverse ? "-" : "+") + gene.name;
        ++genes;
      }
      if (!line.empty()) lines.push_back(line + (c.circular ? " (C)" : " (L)"));
    }
    output.push_back("node " + g.name.substr(3) + " with the composition of " + std::to_string(genes) +
                     " genes:");
    output.insert(output.end(), lines.begin(), lines.end());
  }
  output[0] = SummaryLine(leaves, genome);
  Reconstruction r;
  if (!BuildReconstruction(treeLines, chromLines, output, {}, dir, r, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::vector<BranchFigures> branches = BranchesOf(r);
  r.report.cost = TotalOf(branches);
  r.report.costText = FormatCost(r.report.cost);
  if (!WriteFilesTogether({{PathIn(dir, "view.html"), ViewHtml(r, branches, nullptr)}}, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
