/*
 * Reads a finished run back into one Reconstruction and checks a support table against it.
 * LoadReconstruction reads the files, and BuildReconstruction turns them into the tree, the
 * leaves' genomes and the ancestors, in that order, because the report is checked against the
 * first two. Node data is indexed by tree node, and ancestorNumber links an internal node to its
 * place in "output". Genes are signed numbers from 1, the sign giving the direction.
 * SupportMatches must accept a table before AddedJointsOf takes joints from it, and NameFamilies,
 * called after loading, supplies the names that GeneLabel shows.
 */
#include "results/reconstruction.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "formats/node_names.h"
#include "formats/species_table.h"
#include "io/file_io.h"
#include "report/report.h"

namespace ancestral {

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// "+a-b+c (L)" into signed gene numbers; false when a gene is unknown or the end mark is missing.
bool ParseChromosomeLine(const std::string& line, const std::unordered_map<std::string, int>& numberOf,
                         Chromosome& chromosome, std::string& problem) {
  const bool circular = line.size() >= 4 && line.compare(line.size() - 4, 4, " (C)") == 0;
  const bool linear = line.size() >= 4 && line.compare(line.size() - 4, 4, " (L)") == 0;
  if (!circular && !linear) {
    problem = "a chromosome line must end in \" (L)\" or \" (C)\"";
    return false;
  }
  const std::string body = line.substr(0, line.size() - 4);
  if (body.empty() || (body[0] != '+' && body[0] != '-')) {
    problem = "a chromosome line must start with a signed gene, such as +nad1";
    return false;
  }
  chromosome = Chromosome{circular, {}};
  size_t i = 0;
  // A sign starts a gene and the next sign ends it, so names are taken to hold neither '+' nor
  // '-'. With a, b, c numbered 1, 2, 3, "+a-b+c" yields 1, -2, 3.
  while (i < body.size()) {
    const int sign = body[i] == '-' ? -1 : 1;
    size_t j = i + 1;
    while (j < body.size() && body[j] != '+' && body[j] != '-') ++j;
    const std::string name = body.substr(i + 1, j - i - 1);
    const auto found = numberOf.find(name);
    if (found == numberOf.end()) {
      problem = "gene \"" + name + "\" is not in input.chrom";
      return false;
    }
    chromosome.genes.push_back(sign * found->second);
    i = j;
  }
  return true;
}

}  // namespace

namespace {

constexpr const char* kRerun = "run the program again on these inputs to remake \"output\"";

bool Fail(size_t index, std::string what, std::string hint, TextProblem& problem) {
  // `index` counts lines from 0 and the reported place counts from 1, with the column fixed at 1.
  // The false result lets callers return the failure directly.
  problem = {{static_cast<int>(index) + 1, 1}, std::move(what), std::move(hint)};
  return false;
}

// The lines before the ancestors: label errors, the summary, the cost, "assignment itself:".
// Leaves `k` at the first ancestor's heading.
bool ReadReportHead(const std::vector<std::string>& lines, const std::string& summary, ReportedResult& result,
                    size_t& k, TextProblem& problem) {
  k = 0;
  while (k < lines.size() && StartsWith(lines[k], "number in the position ")) ++k;
  if (k == lines.size())
    return Fail(k, "\"output\" holds no result",
                "the run stopped early or has not finished; run 'ancestral run' on this folder", problem);
  // The summary is rebuilt from the present inputs and compared as a whole, which catches an
  // "output" left over from inputs with other counts.
  if (lines[k] != summary) {
    return Fail(k, "expected \"" + summary + "\", the counts of these inputs, not \"" + lines[k] + "\"",
                kRerun, problem);
  }
  ++k;
  if (k == lines.size() || !StartsWith(lines[k], "assignment cost ")) {
    return Fail(k, "expected the line \"assignment cost ...\"", kRerun, problem);
  }
  result.costText = lines[k].substr(16);
  char* end = nullptr;
  result.cost = std::strtod(result.costText.c_str(), &end);
  // strtod must consume the whole text. The test for emptiness is needed as well, since for an
  // empty text `end` equals both its start and its end.
  if (result.costText.empty() || end != result.costText.c_str() + result.costText.size()) {
    return Fail(k, "the cost \"" + result.costText + "\" is not a number", kRerun, problem);
  }
  ++k;
  if (k == lines.size() || lines[k] != "assignment itself:") {
    return Fail(k, "expected the line \"assignment itself:\"", kRerun, problem);
  }
  ++k;
  return true;
}

// Every heading's gene count matches its genes, and the ancestors are those of the tree.
bool CheckCounts(const std::vector<std::string>& lines, const ReportedResult& result, int ancestorCount,
                 TextProblem& problem) {
  for (const ReportedNode& node : result.nodes) {
    size_t listed = 0;
    for (const Chromosome& c : node.chromosomes) listed += c.genes.size();
    if (listed != static_cast<size_t>(node.geneCount)) {
      return Fail(static_cast<size_t>(node.line) - 1,
                  "the heading says " + std::to_string(node.geneCount) + " genes but " +
                      std::to_string(listed) + " are listed",
                  kRerun, problem);
    }
  }
  if (static_cast<int>(result.nodes.size()) == ancestorCount) return true;
  // With too many ancestors the first surplus heading is blamed, with too few the last line: for a
  // tree with 3 ancestors and 4 listed, nodes[3] is the surplus one. ReadReportHead has found
  // lines by now, so lines.size() - 1 does not wrap.
  const size_t at = static_cast<int>(result.nodes.size()) > ancestorCount
                        ? static_cast<size_t>(result.nodes[ancestorCount].line) - 1
                        : lines.size() - 1;
  return Fail(at,
              "\"output\" lists " + std::to_string(result.nodes.size()) + " ancestors but the tree has " +
                  std::to_string(ancestorCount),
              kRerun, problem);
}

}  // namespace

// Goes through the lines once after the head: a line is the next ancestor's heading or else a
// chromosome of the ancestor opened last. `result` is reset first and may be partly filled when
// this returns false.
bool ReadReport(const std::vector<std::string>& lines, const GenomeModel& genome, int leafCount,
                int ancestorCount, ReportedResult& result, TextProblem& problem) {
  result = ReportedResult{};
  size_t k = 0;
  if (!ReadReportHead(lines, SummaryLine(leafCount, genome), result, k, problem)) return false;
  std::unordered_map<std::string, int> numberOf;
  for (int g = 1; g <= genome.GeneCount(); ++g) numberOf.emplace(genome.geneNames[g - 1], g);
  // Per gene, the number of the last ancestor that held it. Ancestors count from 1, so 0 means not
  // seen yet, and the array needs no clearing between ancestors: a gene of node 1 met again in
  // node 2 finds 1, not 2, and passes.
  std::vector<int> seenIn(genome.GeneCount() + 1, 0);
  for (; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    // The heading is matched with its expected number, so after two ancestors "node 3 ..." is the
    // one heading accepted; another number falls through to the chromosome parser and fails there.
    const std::string heading =
        "node " + std::to_string(result.nodes.size() + 1) + " with the composition of ";
    if (StartsWith(line, heading)) {
      const std::string count = line.substr(heading.size());
      int genes = 0;
      if (count.size() < 7 || count.compare(count.size() - 7, 7, " genes:") != 0 ||
          !ParseCount(count.substr(0, count.size() - 7), genes)) {
        return Fail(k, "a node heading must end in \"N genes:\"", kRerun, problem);
      }
      result.nodes.push_back(ReportedNode{genes, {}, static_cast<int>(k) + 1});
      continue;
    }
    if (result.nodes.empty())
      return Fail(k, "expected \"node 1 with the composition of N genes:\"", kRerun, problem);
    Chromosome chromosome;
    std::string what;
    if (!ParseChromosomeLine(line, numberOf, chromosome, what)) return Fail(k, what, kRerun, problem);
    const int node = static_cast<int>(result.nodes.size());
    for (int g : chromosome.genes) {
      if (seenIn[std::abs(g)] == node) {
        return Fail(k,
                    "gene \"" + genome.geneNames[std::abs(g) - 1] + "\" appears twice in node " +
                        std::to_string(node),
                    kRerun, problem);
      }
      seenIn[std::abs(g)] = node;
    }
    result.nodes.back().chromosomes.push_back(std::move(chromosome));
  }
  return CheckCounts(lines, result, ancestorCount, problem);
}

// Returns a copy. A leaf's block is found by counting the leaf nodes with a smaller index, so the
// genome's blocks must be in ascending order of leaf index: with leaves at 2, 4 and 5, node 5
// reads blocks[2].
std::vector<Chromosome> Reconstruction::Chromosomes(int node) const {
  if (IsAncestor(node)) return report.nodes[ancestorNumber[node] - 1].chromosomes;
  int leafIndex = 0;
  for (int n = 0; n < node; ++n) leafIndex += tree.nodeKind[n] == kLeafNode ? 1 : 0;
  if (leafIndex >= static_cast<int>(genome.blocks.size())) return {};
  const std::vector<Chromosome>& block = genome.blocks[leafIndex];
  // ReadChromosomeCount bounds the part of the block that is used, and entries without genes are
  // then dropped from it.
  std::vector<Chromosome> read(block.begin(), block.begin() + static_cast<long>(ReadChromosomeCount(block)));
  std::erase_if(read, [](const Chromosome& c) { return c.genes.empty(); });
  return read;
}

namespace {

// Rows of every node: leaves as the leaf set-up makes them, ancestors from their chromosomes.
void FillStructures(Reconstruction& r) {
  const int K = r.genome.GeneCount();
  r.structures = MakeStructureStore(r.tree.lastIndex + 1, K);
  for (int n : r.tree.nodes) {
    int32_t* absence = r.structures.Absence(n);
    RowsOfChromosomes(r.Chromosomes(n), K, r.structures.Partner(n), absence);
    // Written after RowsOfChromosomes, which is given the same row. The heading's count agrees
    // with the genes listed, as ReadReport has checked.
    if (r.IsAncestor(n)) absence[kPresentCount] = r.report.nodes[r.ancestorNumber[n] - 1].geneCount;
  }
}

}  // namespace

// The steps build on one another: the report needs the genes and the ancestor count, the names
// need ancestorNumber, and the structures need both the report and the numbers. On failure `r`
// stays partly filled and must not be used.
bool BuildReconstruction(const std::vector<std::string>& treeLines,
                         const std::vector<std::string>& chromLines,
                         const std::vector<std::string>& outputLines,
                         const std::vector<std::string>& speciesLines, const std::string& directory,
                         Reconstruction& r, std::string& error) {
  r = Reconstruction{};
  r.treeText = treeLines.empty() ? std::string() : treeLines.back();
  TokenizeTree(r.treeText, r.tree);
  const std::string treeProblem = BuildTree(r.tree);
  if (!treeProblem.empty()) {
    error = "error: '" + PathIn(directory, "input.tre") + "' " +
            TreeFaultPlace(r.tree, std::max<int>(1, static_cast<int>(treeLines.size()))) + ": " + treeProblem;
    return false;
  }
  ParseChromosomes(chromLines, r.genome);
  int ancestors = 0;
  r.ancestorNumber.assign(r.tree.lastIndex + 1, 0);
  // The k-th internal node in this order is taken to be "node k" of "output", so the order of
  // internalNodes must match the one in which the run wrote its ancestors.
  for (int n : r.tree.internalNodes) r.ancestorNumber[n] = ++ancestors;
  TextProblem problem;
  if (!ReadReport(outputLines, r.genome, r.tree.parsedLeafCount, ancestors, r.report, problem)) {
    error = FormatProblem("error", PathIn(directory, "output"), problem);
    return false;
  }
  int emptyName = 0;
  const std::unordered_map<std::string, std::string> speciesOf = SpeciesByLabel(speciesLines, &emptyName);
  if (emptyName > 0) {
    const std::string& line = speciesLines[emptyName - 1];
    // find gives the tab's position from 0, so adding 2 gives the column after it, counted from 1:
    // after a label of three letters the tab is at 3 and the name belongs at column 5.
    error =
        "error: '" + PathIn(directory, "species.tsv") + "' line " + std::to_string(emptyName) + ", column " +
        std::to_string(line.find('\t') + 2) +
        ": the species name is empty\nhint: name every species in the second column, or remove the file to "
        "name the leaves by their labels";
    return false;
  }
  r.nodeName.assign(r.tree.lastIndex + 1, "");
  for (int n : r.tree.nodes) {
    if (r.tree.nodeKind[n] == kInternalNode) {
      r.nodeName[n] = "anc" + std::to_string(r.ancestorNumber[n]);
    } else if (r.tree.nodeKind[n] == kLeafNode) {
      // Blanks around the label are cut before the lookup, so " Hsa " finds the entry for "Hsa"; a
      // label without a species row is the name itself.
      std::string label = r.tree.labelText[n];
      while (!label.empty() && label.front() == ' ') label.erase(label.begin());
      while (!label.empty() && label.back() == ' ') label.pop_back();
      const auto found = speciesOf.find(label);
      r.nodeName[n] = found != speciesOf.end() ? found->second : label;
    }
  }
  FillStructures(r);
  return true;
}

bool LoadReconstruction(const std::string& directory, Reconstruction& r, std::string& error) {
  std::vector<std::string> treeLines, chromLines, outputLines, speciesLines;
  if (!ReadTextLines(PathIn(directory, "input.tre"), treeLines, error) ||
      !ReadTextLines(PathIn(directory, "input.chrom"), chromLines, error)) {
    return false;
  }
  if (!ReadTextLines(PathIn(directory, "output"), outputLines, error)) {
    if (error.find("\nhint:") == std::string::npos)
      error += "\nhint: run 'ancestral run' on this folder first";
    return false;
  }
  std::string ignored;
  if (!ReadTextLines(PathIn(directory, "species.tsv"), speciesLines, ignored)) speciesLines.clear();
  if (!BuildReconstruction(treeLines, chromLines, outputLines, speciesLines, directory, r, error))
    return false;
  std::vector<std::string> nodeLines;
  // nodes.tsv is optional, like species.tsv. Its names replace "anc1", "anc2" and so on by
  // ancestor number, not by tree index.
  if (ReadTextLines(PathIn(directory, "nodes.tsv"), nodeLines, ignored)) {
    const std::vector<std::string> names =
        ReadNodeNames(nodeLines, static_cast<int>(r.tree.internalNodes.size()));
    for (int n : r.tree.internalNodes) r.nodeName[n] = names[r.ancestorNumber[n] - 1];
  }
  // Every genome the results name has a name of its own: an ancestor named like a leaf is told apart.
  std::unordered_set<std::string> leafNames;
  // Done after nodes.tsv is applied, since its names can repeat a leaf's. The added blank and
  // brackets also make NewickName quote the name.
  for (int n : r.tree.leaves) leafNames.insert(r.nodeName[n]);
  for (int n : r.tree.internalNodes) {
    if (leafNames.count(r.nodeName[n]) != 0) r.nodeName[n] += " (ancestor)";
  }
  return true;
}

namespace {

// An adjacency "+a -b" read either way ("+b -a"): the smaller of its two texts.
std::string AdjacencyKey(const std::string& item) {
  const size_t space = item.find(' ');
  // Both halves must hold a character because `flipped` reads the first one; other items are
  // returned unchanged.
  if (space == std::string::npos || space == 0 || space + 1 >= item.size()) return item;
  const auto flipped = [](std::string gene) {
    if (gene[0] == '+' || gene[0] == '-') gene[0] = gene[0] == '+' ? '-' : '+';
    return gene;
  };
  // Reading from the other end swaps the genes and turns both signs: "-a -b" reversed is "+b +a",
  // and as '+' sorts before '-' both give the key "+b +a".
  const std::string reversed = flipped(item.substr(space + 1)) + " " + flipped(item.substr(0, space));
  return std::min(item, reversed);
}

}  // namespace

// Compares in two passes. The rows use up the counted adjacencies, which finds rows with no
// counterpart; the loop over the ancestors then finds adjacencies left over and gene counts that
// differ from the heading.
bool SupportMatches(const Reconstruction& r, const std::vector<SupportRow>& rows, std::string& problem) {
  std::unordered_map<std::string, int> ancestorOf;
  for (int n : r.tree.internalNodes) {
    ancestorOf.emplace(r.nodeName[n], n);
    ancestorOf.emplace("anc" + std::to_string(r.ancestorNumber[n]), n);  // a table written without names
  }
  // Every adjacency of every ancestor, as the table writes it: consecutive genes of a chromosome,
  // the last and the first of a circular one.
  std::vector<std::unordered_map<std::string, int>> adjacencies(r.tree.nodeKind.size());
  for (int n : r.tree.internalNodes) {
    for (const Chromosome& c : r.Chromosomes(n)) {
      // A linear chromosome of 3 genes has 2 joins, a circular one 3, and a circular one with a
      // single gene joins it to itself. Without the test for emptiness the subtraction would wrap
      // for an empty linear chromosome.
      const size_t joins = c.genes.empty() ? 0 : c.genes.size() - (c.circular ? 0 : 1);
      for (size_t k = 0; k < joins; ++k) {
        const int a = c.genes[k], b = c.genes[(k + 1) % c.genes.size()];
        const auto name = [&](int g) { return (g > 0 ? "+" : "-") + r.genome.geneNames[std::abs(g) - 1]; };
        ++adjacencies[n][AdjacencyKey(name(a) + " " + name(b))];
      }
    }
  }
  std::vector<int> geneRows(r.tree.nodeKind.size(), 0);
  for (size_t k = 0; k < rows.size(); ++k) {
    const SupportRow& row = rows[k];
    const auto node = ancestorOf.find(row.node);
    if (node == ancestorOf.end()) {
      problem =
          "line " + std::to_string(k + 2) + " names \"" + row.node + "\", which is no ancestor of \"output\"";
      return false;
    }
    if (row.kind == "adjacency") {
      const auto found = adjacencies[node->second].find(AdjacencyKey(row.item));
      if (found == adjacencies[node->second].end() || found->second == 0) {
        problem = "line " + std::to_string(k + 2) + ": " + row.node + " has no adjacency \"" + row.item +
                  "\" in \"output\"";
        return false;
      }
      // Using up the count makes a second row for the same adjacency fail, in whichever direction
      // it is written.
      --found->second;
      continue;
    }
    if (row.kind != "gene") continue;
    bool held = false;
    for (const Chromosome& chromosome : r.Chromosomes(node->second)) {
      for (int g : chromosome.genes) held = held || r.genome.geneNames[std::abs(g) - 1] == row.item;
    }
    if (!held) {
      problem = "line " + std::to_string(k + 2) + ": " + row.node + " has no gene \"" + row.item +
                "\" in \"output\"";
      return false;
    }
    ++geneRows[node->second];
  }
  for (int n : r.tree.internalNodes) {
    for (const auto& [item, left] : adjacencies[n]) {
      if (left > 0) {
        problem = "it does not list the adjacency \"" + item + "\" of " + r.nodeName[n] + " in \"output\"";
        return false;
      }
    }
    if (geneRows[n] != r.report.nodes[r.ancestorNumber[n] - 1].geneCount) {
      problem = "it lists " + std::to_string(geneRows[n]) + " genes of " + r.nodeName[n] + ", \"output\" " +
                std::to_string(r.report.nodes[r.ancestorNumber[n] - 1].geneCount);
      return false;
    }
  }
  return true;
}

AddedJoints AddedJointsOf(const Reconstruction& r, const std::vector<SupportRow>& rows) {
  std::unordered_map<std::string, int> ancestorOf, geneOf;
  for (int n : r.tree.internalNodes) {
    ancestorOf.emplace(r.nodeName[n], n);
    ancestorOf.emplace("anc" + std::to_string(r.ancestorNumber[n]), n);
  }
  for (size_t g = 0; g < r.genome.geneNames.size(); ++g)
    geneOf.emplace(r.genome.geneNames[g], static_cast<int>(g) + 1);
  AddedJoints added(r.tree.nodeKind.size());
  // A signed gene as the table writes it ("+nad1"), or 0.
  auto signedGene = [&](const std::string& text) {
    // 0 is free to mean failure because genes are numbered from 1.
    const auto g = text.size() > 1 ? geneOf.find(text.substr(1)) : geneOf.end();
    if (g == geneOf.end() || (text[0] != '+' && text[0] != '-')) return 0;
    return text[0] == '+' ? g->second : -g->second;
  };
  for (const SupportRow& row : rows) {
    if (row.kind != "adjacency" || row.source != "completion") continue;
    const auto node = ancestorOf.find(row.node);
    const size_t space = row.item.find(' ');
    // Rows that do not resolve are skipped without an error, as SupportMatches is the place where
    // such a table is refused.
    if (node == ancestorOf.end() || space == std::string::npos) continue;
    // Consecutive genes a, b join a's exit (a) to b's entry (-b).
    const int a = signedGene(row.item.substr(0, space)), b = signedGene(row.item.substr(space + 1));
    if (a == 0 || b == 0) continue;
    // Ordering the pair makes both readings equal. With a = 1 and b = 2, "+a -b" gives the
    // extremities 1 and 2, and "+b -a" gives 2 and 1; both are stored as (1, 2).
    added[node->second].emplace_back(std::min(a, -b), std::max(a, -b));
  }
  for (auto& joints : added) std::sort(joints.begin(), joints.end());
  return added;
}

std::string GeneLabel(const Reconstruction& r, int g) {
  std::string label = SignedGeneName(r.genome, g);
  const size_t k = static_cast<size_t>(std::abs(g)) - 1;
  // The size test covers a reconstruction on which NameFamilies has not run, where familyName is
  // empty.
  if (k < r.familyName.size() && !r.familyName[k].empty()) {
    label += " (";
    label += r.familyName[k];
    label += ')';
  }
  return label;
}

void NameFamilies(Reconstruction& r, const std::vector<GeneRow>& genes) {
  const std::map<std::string, std::string> names = FamilyNames(genes);
  // Starts from empty names, so calling this again drops those of the earlier rows.
  // BuildReconstruction resets the whole reconstruction, so this must come after loading.
  r.familyName.assign(r.genome.geneNames.size(), "");
  for (size_t k = 0; k < r.genome.geneNames.size(); ++k) {
    const auto found = names.find(r.genome.geneNames[k]);
    // A name that only repeats the family's adds nothing.
    if (found != names.end() && found->second != r.genome.geneNames[k]) r.familyName[k] = found->second;
  }
}

}  // namespace ancestral
