/*
 * Rebuilds a reconstruction from a run's tree, chromosomes and output, and checks what is derived
 * from it: the figures of each branch, the strict reading of the report, and the exports. Two
 * tests go through the finished end-to-end cases on disk and check relations that must hold for
 * any data, such as branch distances adding up to the reported cost and exports reading back
 * unchanged. The others use small inputs worked out by hand, where exact genes, counts and
 * messages can be stated.
 */
#include "results/reconstruction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "formats/gene_orders.h"
#include "formats/newick.h"
#include "io/file_io.h"
#include "report/report.h"
#include "results/branches.h"
#include "results/export.h"

namespace ancestral {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::string error;
  ReadTextLines(path.string(), lines, error);
  return lines;
}

// The end-to-end cases whose run succeeded, read back.
std::vector<std::pair<std::string, Reconstruction>> FinishedCases() {
  // A case that fails to build is reported with its folder but still added, because EXPECT does
  // not leave the function.
  std::vector<std::pair<std::string, Reconstruction>> cases;
  for (const auto& entry : fs::directory_iterator(ANCESTRAL_CASES)) {
    // The file expected_status marks a case that is not expected to succeed, so it has no result
    // to read back.
    if (!entry.is_directory() || fs::exists(entry.path() / "expected_status")) continue;
    Reconstruction r;
    std::string error;
    EXPECT_TRUE(BuildReconstruction(Lines(entry.path() / "input.tre"), Lines(entry.path() / "input.chrom"),
                                    Lines(entry.path() / "output"), {}, entry.path().string(), r, error))
        << entry.path() << ": " << error;
    cases.emplace_back(entry.path().filename().string(), std::move(r));
  }
  // A directory iterator gives its entries in no particular order; sorting by folder name keeps
  // the order of the cases the same on every machine.
  std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return cases;
}

// The branch terms, added in the order the total adds them, give the reported cost.
TEST(BranchesOf, TermsAddUpToTheReportedCostOnEveryCase) {
  const auto cases = FinishedCases();
  // Without a lower limit the loop would pass on an empty list, for example if the cases folder
  // held no finished case.
  ASSERT_GT(cases.size(), 20u);
  for (const auto& [name, r] : cases) {
    SCOPED_TRACE(name);
    const std::vector<BranchFigures> branches = BranchesOf(r);
    // The comparison uses the formatted text because the report holds the cost in that form,
    // rounded to 15 digits. Adding doubles in another order can change the last bits, so TotalOf
    // has to keep to the order of the run.
    EXPECT_EQ(FormatCost(TotalOf(branches)), r.report.costText);
    int nodes = 0;
    nodes += static_cast<int>(r.tree.nodes.size());
    // Each node except the root hangs on one branch, so a tree of n nodes has n - 1.
    EXPECT_EQ(branches.size(), static_cast<size_t>(nodes - 1));
  }
}

TEST(BranchesOf, CountsGenesAndAdjacenciesOnAHandWorkedTree) {
  // The root +a+b+c (L); leaf 1 lost c and joined a to -b; leaf 2 is the root.
  Reconstruction r;
  std::string error;
  ASSERT_TRUE(
      BuildReconstruction({"(1,2);"}, {"+a -b L", "*", "+a +b +c L"},
                          {"#leaves 2, #species 2, #genes 3", "assignment cost 0",
                           "assignment itself:", "node 1 with the composition of 3 genes:", "+a+b+c (L)"},
                          {}, "", r, error))
      << error;
  const std::vector<BranchFigures> branches = BranchesOf(r);
  ASSERT_EQ(branches.size(), 2u);
  EXPECT_EQ(r.nodeName[branches[0].child], "1");
  // Genes are numbered from 1 in the order a, b, c, so the lost gene c is 3.
  EXPECT_EQ(branches[0].genesLost, std::vector<int>{3});
  EXPECT_TRUE(branches[0].genesGained.empty());
  EXPECT_EQ(branches[0].brokenList.size(), 2u);  // +a+b and +b+c
  EXPECT_EQ(branches[0].madeList.size(), 1u);    // +a-b
  // Losing the single gene c counts as one insertion or deletion. The second branch leads to a
  // leaf equal to the root, so its distance is exactly zero.
  EXPECT_EQ(branches[0].indels, 1);
  EXPECT_EQ(branches[1].distance, 0.0);
}

// Starts from a report that is accepted and spoils one thing per case, so each error can be traced
// to a single change. Both the line and the full message are compared.
TEST(ReadReport, IsStrictAndNamesTheLine) {
  const std::vector<std::string> good = {
      "#leaves 2, #species 2, #genes 2", "assignment cost 1.5",
      "assignment itself:", "node 1 with the composition of 2 genes:", "+a-b (L)"};
  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> change;
    int line;
    std::string what;
  };
  const Case cases[] = {
      {"a result cut short", [](auto& l) { l.resize(0); }, 1, "\"output\" holds no result"},
      {"counts of other inputs", [](auto& l) { l[0] = "#leaves 3, #species 2, #genes 2"; }, 1,
       "expected \"#leaves 2, #species 2, #genes 2\", the counts of these inputs, not \"#leaves 3, #species "
       "2, "
       "#genes 2\""},
      {"a cost that is no number", [](auto& l) { l[1] = "assignment cost 1.5x"; }, 2,
       "the cost \"1.5x\" is not a number"},
      {"a heading out of order", [](auto& l) { l[3] = "node 2 with the composition of 2 genes:"; }, 4,
       "expected \"node 1 with the composition of N genes:\""},
      {"a chromosome without its end mark", [](auto& l) { l[4] = "+a-b"; }, 5,
       "a chromosome line must end in \" (L)\" or \" (C)\""},
      {"an unknown gene", [](auto& l) { l[4] = "+a-x (L)"; }, 5, "gene \"x\" is not in input.chrom"},
      {"a gene twice", [](auto& l) { l[4] = "+a-a (L)"; }, 5, "gene \"a\" appears twice in node 1"},
      {"a gene count that does not match", [](auto& l) { l[3] = "node 1 with the composition of 3 genes:"; },
       4, "the heading says 3 genes but 2 are listed"},
      {"an ancestor too many", [](auto& l) { l.push_back("node 2 with the composition of 0 genes:"); }, 6,
       "\"output\" lists 2 ancestors but the tree has 1"},
      {"an ancestor too few", [](auto& l) { l.resize(3); }, 3,
       "\"output\" lists 0 ancestors but the tree has 1"},
  };
  GenomeModel genome;
  ParseChromosomes({"+a +b L", "*", "+b +a L"}, genome);
  ReportedResult result;
  TextProblem problem;
  // The unchanged report must pass first; otherwise the cases below could fail for a reason they
  // share and not for their own change.
  ASSERT_TRUE(ReadReport(good, genome, 2, 1, result, problem)) << problem.what;
  EXPECT_EQ(result.cost, 1.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = good;
    c.change(lines);
    ASSERT_FALSE(ReadReport(lines, genome, 2, 1, result, problem));
    EXPECT_EQ(problem.at.line, c.line);
    EXPECT_EQ(problem.what, c.what);
  }
}

// Every genome exported in either gene-order format reads back, through the reader of
// 'prepare', as the genome of "output" or "input.chrom"; the tree and the JSON read back too.
TEST(ExportText, RoundTripsOnEveryCase) {
  for (const auto& [name, r] : FinishedCases()) {
    SCOPED_TRACE(name);
    bool plainNames = true;
    for (const std::string& gene : r.genome.geneNames) {
      // These characters end a chromosome, start a name or a comment, or separate genes in one of
      // the two formats, so a gene name that holds one might not read back as the same gene.
      plainNames = plainNames && !gene.empty() && gene.find_first_of("$@#|) \t\r\v\f") == std::string::npos;
    }
    for (const auto& [format, readAs] : {std::pair{ExportFormat::kGrimm, GeneOrderFormat::kGrimm},
                                         std::pair{ExportFormat::kUnimog, GeneOrderFormat::kUnimog}}) {
      std::string text, error;
      if (!ExportText(r, format, text, error)) {
        // An export may be refused, but only when some gene name is not plain. For plain names a
        // refusal is a failure.
        EXPECT_FALSE(plainNames) << error;
        continue;
      }
      std::vector<NamedGenome> genomes;
      TextProblem problem;
      ASSERT_TRUE(ParseGeneOrders(text, readAs, genomes, problem)) << problem.what;
      // The export holds one genome per node, leaves and ancestors alike, in the order of
      // r.tree.nodes. k moves along with that order, and the bound is checked before each access.
      size_t k = 0;
      for (int n : r.tree.nodes) {
        ASSERT_LT(k, genomes.size());
        const NamedGenome& g = genomes[k++];
        EXPECT_EQ(g.name, r.nodeName[n]);
        const std::vector<Chromosome> expected = r.Chromosomes(n);
        ASSERT_EQ(g.chromosomes.size(), expected.size());
        for (size_t c = 0; c < expected.size(); ++c) {
          EXPECT_EQ(g.chromosomes[c].circular, expected[c].circular);
          ASSERT_EQ(g.chromosomes[c].genes.size(), expected[c].genes.size());
          for (size_t i = 0; i < expected[c].genes.size(); ++i) {
            const int gene = expected[c].genes[i];
            // A gene is a number from 1 whose sign is its direction, so -3 is the third name, read
            // in reverse.
            EXPECT_EQ(g.chromosomes[c].genes[i].name, r.genome.geneNames[std::abs(gene) - 1]);
            EXPECT_EQ(g.chromosomes[c].genes[i].reverse, gene < 0);
          }
        }
      }
      // The loop shows that no genome is missing; this shows that there is none too many.
      EXPECT_EQ(k, genomes.size());
    }
    std::string newick, json, error;
    ASSERT_TRUE(ExportText(r, ExportFormat::kNewick, newick, error));
    NewickTree tree;
    TextProblem problem;
    ASSERT_TRUE(ParseNewick(newick, tree, problem)) << problem.what << "\n" << newick;
    int nodes = 0;
    nodes += static_cast<int>(r.tree.nodes.size());
    EXPECT_EQ(tree.nodes.size(), static_cast<size_t>(nodes));
    // The root is the first node in both the Newick and the JSON export, and the first ancestor is
    // called anc1.
    EXPECT_EQ(tree.nodes[0].name, "anc1");
    ASSERT_TRUE(ExportText(r, ExportFormat::kJson, json, error));
    const nlohmann::json document = nlohmann::json::parse(json);
    EXPECT_EQ(document["assignment_cost_text"], r.report.costText);
    EXPECT_EQ(document["nodes"].size(), tree.nodes.size());
    EXPECT_EQ(document["nodes"][0]["name"], "anc1");
    EXPECT_EQ(document["branches"].size(), tree.nodes.size() - 1);
    double total = 0.0;
    // The distances are added in document order, starting from zero, and must again give the
    // reported text. This holds only if the JSON keeps the branches in the order of the total and
    // writes the numbers with enough digits.
    for (const auto& branch : document["branches"]) total += branch["distance"].get<double>();
    EXPECT_EQ(FormatCost(total), r.report.costText);
  }
}

}  // namespace
}  // namespace ancestral
