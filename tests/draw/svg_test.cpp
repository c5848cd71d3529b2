#include "draw/svg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support.h"

namespace ancestral {
namespace {

namespace fs = std::filesystem;

// The check inside is EXPECT_TRUE because gtest's ASSERT macros return without a value and so
// cannot stand in a function that returns a Reconstruction. The first species name holds <, > and
// & so that escaping can be checked in the picture.
Reconstruction Example() {
  Reconstruction r;
  std::string error;
  EXPECT_TRUE(BuildReconstruction({"((1,2),3);"}, {"+a +b +c +d L", "*", "+a +b -c +d L", "*", "+a +b +e C"},
                                  {"#leaves 3, #species 3, #genes 5", "assignment cost 4",
                                   "assignment itself:", "node 1 with the composition of 4 genes:",
                                   "+a+b+c+d (L)", "node 2 with the composition of 4 genes:", "+a+b+c+d (L)"},
                                  {"label\tspecies", "1\tHomo <sapiens> & co", "2\tB", "3\tC"}, "", r, error))
      << error;
  return r;
}

// Six entries for five genes: index 0 belongs to no gene, a to d at 1 to 4 take places 0 to 3, and
// e at 5 gets -1.
TEST(RootPositions, FollowTheRootAsOutputListsIt) {
  // The root is +a+b+c+d (L); e is only in leaf 3.
  EXPECT_EQ(RootPositions(Example()), (std::vector<int>{-1, 0, 1, 2, 3, -1}));
}

// The picture is well formed and renders: rsvg-convert turns it into a PNG without error.
TEST(DrawSvg, RendersWithGenesOneByOneAndInBlocks) {
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "rsvg-convert is not installed";
  const Reconstruction r = Example();
  const AdjacencySupport support = {{{"anc1", "+b +c"}, {0.25, false}}};
  // After run --complete: a joint the completion added, well held or not, is drawn blue.
  const AdjacencySupport completed = {{{"anc1", "+b +c"}, {0.25, false}}, {{"anc1", "+a +b"}, {0.9, true}}};
  const testing_support::TempDir temp;
  const fs::path& dir = temp.path;
  struct Case {
    const char* name;
    DrawOptions options;
    bool added;
  };
  const Case cases[] = {{"genes", {&support, 60}, false},
                        {"blocks", {&support, 0}, false},
                        {"no support", {nullptr, 60}, false},
                        {"completed", {&completed, 60}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = DrawSvg(r, BranchesOf(r), c.options);
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    EXPECT_EQ(svg.find("href"), std::string::npos);
    EXPECT_NE(svg.find("Homo &lt;sapiens&gt; &amp; co"), std::string::npos);
    EXPECT_NE(svg.find(">anc2</text>"), std::string::npos);
    // Marks of weak (filled) and added (open) joints, above the arrows.
    EXPECT_EQ(svg.find("fill=\"#111\" stroke=\"#111\"") != std::string::npos, c.options.support != nullptr);
    EXPECT_EQ(svg.find("fill=\"#fff\" stroke=\"#111\"") != std::string::npos, c.added);
    EXPECT_EQ(svg.find("joint added after the search") != std::string::npos, c.added);
    std::ofstream(dir / "tree.svg") << svg;
    const std::string command = "rsvg-convert '" + (dir / "tree.svg").string() + "' -o '" +
                                (dir / "tree.png").string() + "' 2>'" + (dir / "log").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_GT(fs::file_size(dir / "tree.png"), 1000u);
  }
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Every genome is drawn along the root: leaf 2, written backwards, is drawn as leaf 1 and the
// ancestors are. Branch lengths give a phylogram with a scale bar; runs carry their end genes.
TEST(DrawSvg, GenomesAlongTheRootPhylogramAndNamedRuns) {
  Reconstruction r;
  std::string error;
  ASSERT_TRUE(BuildReconstruction(
      {"((1:1,2:2):0.5,3:1);"}, {"+a +b +c +d L", "*", "-d -c -b -a L", "*", "+a +b +e C"},
      {"#leaves 3, #species 3, #genes 5", "assignment cost 4",
       "assignment itself:", "node 1 with the composition of 4 genes:", "+a+b+c+d (L)",
       "node 2 with the composition of 4 genes:", "-d-c-b-a (L)"},
      {}, "", r, error))
      << error;
  const std::string genes = DrawSvg(r, BranchesOf(r), {nullptr, 60});
  EXPECT_EQ(Count(genes, "<title>+d </title>"), 4u);
  EXPECT_EQ(Count(genes, "<title>-d </title>"), 0u);
  EXPECT_NE(genes.find("(branch length)"), std::string::npos);
  const std::string runs = DrawSvg(r, BranchesOf(r), {nullptr, 0});
  EXPECT_EQ(Count(runs, ">a \u2026 d</text>"), 4u);
  EXPECT_EQ(DrawSvg(Example(), BranchesOf(Example()), {nullptr, 60}).find("(branch length)"),
            std::string::npos);
}

// Every row is named: an ancestor's by its number in "output", a leaf's by its seqid where
// genes.tsv gives one.
TEST(DrawSvg, EveryRowNamesItsChromosome) {
  const Reconstruction r = Example();
  const std::vector<GeneRow> genes = {{"a", "C", "a1", "", "chrX", 1, 10, '+'}};
  DrawOptions options;
  options.genes = &genes;
  const std::string svg = DrawSvg(r, BranchesOf(r), options);
  EXPECT_EQ(Count(svg, "text-anchor=\"end\">1</text>"), 4u);  // anc1, anc2, leaves 1 and 2
  EXPECT_EQ(Count(svg, "text-anchor=\"end\">chrX</text>"), 1u);
}

// A drawing too large for renderers (over 32,767 pixels a side) is shown scaled down to fit.
TEST(DrawSvg, ScaledDownToFitRenderers) {
  Reconstruction r;
  std::string error;
  std::vector<std::string> chrom, output{"#leaves 2, #species 2, #genes 1000", "assignment cost 0",
                                         "assignment itself:", "node 1 with the composition of 1000 genes:"};
  for (int g = 1; g <= 1000; ++g) {
    chrom.push_back("+g" + std::to_string(g) + " L");
    output.push_back("+g" + std::to_string(g) + " (L)");
  }
  chrom.push_back("*");
  for (int g = 1; g <= 1000; ++g) chrom.push_back("+g" + std::to_string(g) + " L");
  ASSERT_TRUE(BuildReconstruction({"(1,2);"}, chrom, output, {}, "", r, error)) << error;
  const std::string svg = DrawSvg(r, BranchesOf(r), {});
  // Three genomes of 1,000 rows: about 55,000 pixels high, shown at 32,000.
  const size_t at = svg.find("height=\"");
  const double height = std::stod(svg.substr(at + 8));
  EXPECT_LE(height, 32000.0);
  EXPECT_GT(height, 31000.0);
  const size_t box = svg.find("viewBox=\"0 0 ");
  std::istringstream viewBox(svg.substr(box + 13));
  double boxWidth = 0, boxHeight = 0;
  viewBox >> boxWidth >> boxHeight;
  EXPECT_GT(boxHeight, 50000.0);
}

// Branch lengths that cannot be drawn to scale (their sum overflows, or the scale would) give the
// drawing by levels, never a coordinate that is not a number.
TEST(DrawSvg, LengthsBeyondScaleAreDrawnByLevels) {
  for (const char* tree : {"((1:1e308,2:1e308):1e308,3:1);", "((1:1e-320,2:0):0,3:1e-320);"}) {
    SCOPED_TRACE(tree);
    Reconstruction r;
    std::string error;
    ASSERT_TRUE(BuildReconstruction({tree}, {"+a +b L", "*", "-b -a L", "*", "+a -b L"},
                                    {"#leaves 3, #species 3, #genes 2", "assignment cost 4",
                                     "assignment itself:", "node 1 with the composition of 2 genes:",
                                     "+a+b (L)", "node 2 with the composition of 2 genes:", "+a+b (L)"},
                                    {}, "", r, error))
        << error;
    const std::string svg = DrawSvg(r, BranchesOf(r), {nullptr, 60});
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    EXPECT_EQ(svg.find("(branch length)"), std::string::npos);
  }
}

}  // namespace
}  // namespace ancestral
