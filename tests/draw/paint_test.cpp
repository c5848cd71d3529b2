/*
 * Checks the two pictures drawn from a reconstruction, the painted chromosomes and the dotplot, by
 * counting fill colours and looking for labels in the SVG text. The drawing tests share one small
 * hand-built example, so the expected numbers can be worked out from its gene rows. Pictures from
 * the table-driven tests are also passed to an external converter when one is installed, which
 * catches malformed SVG that text searches would miss.
 */
#include "draw/paint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "support.h"

namespace ancestral {
namespace {

namespace fs = std::filesystem;

// The ancestor +a+b+c (L) and +d+e+f (L); species 1 is the ancestor, species 2 (named with XML's
// specials) has b..c inverted and f lost, species 3 holds none of the ancestor's genes.
Reconstruction Example() {
  Reconstruction r;
  std::string error;
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
  // After a failure the tests therefore still run, on whatever r holds.
  EXPECT_TRUE(BuildReconstruction(
      {"((1,2),3);"}, {"+a +b +c L", "+d +e +f L", "*", "+a -c -b L", "+d +e L", "*", "+g +h L"},
      {"#leaves 3, #species 3, #genes 8", "assignment cost 4",
       "assignment itself:", "node 1 with the composition of 6 genes:", "+a+b+c (L)", "+d+e+f (L)",
       "node 2 with the composition of 6 genes:", "+a+b+c (L)", "+d+e+f (L)"},
      {"label\tspecies", "1\tA", "2\tB <&>", "3\tC"}, "", r, error))
      << error;
  return r;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  // Stepping by one character lets overlapping matches count too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The dots of one colour: the squares ("M...z") of the paths filled with it.
size_t Dots(const std::string& svg, const std::string& colour) {
  size_t count = 0;
  for (size_t at = svg.find("<path d=\""); at != std::string::npos; at = svg.find("<path d=\"", at + 1)) {
    const size_t end = svg.find('"', at + 9);
    // The fill must directly follow the path data: end is the closing quote of d, and the 9 is the
    // length of the text around the colour, from that quote to the one closing fill.
    if (svg.compare(end, colour.size() + 9, "\" fill=\"" + colour + "\"") == 0)
      count += Occurrences(svg.substr(at, end - at), "z");
  }
  return count;
}

void ExpectRenders(const std::string& svg, const fs::path& dir, const char* name) {
  // Without the converter this returns without failing or skipping, so the text checks of the
  // calling test still count.
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) return;
  const fs::path file = dir / (std::string(name) + ".svg");
  // The stream is a temporary, closed at the end of this statement, so the file is fully written
  // before the converter reads it.
  std::ofstream(file) << svg;
  const std::string command =
      "rsvg-convert '" + file.string() + "' -o '" + (dir / (std::string(name) + ".png")).string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << name;
}

TEST(ChromosomeColour, TwentyApartThenAgain) {
  std::set<std::string> seen;
  for (int k = 1; k <= 20; ++k) seen.insert(ChromosomeColour(k));
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(ChromosomeColour(21), ChromosomeColour(1));  // striped in the pictures
}

TEST(PaintSvg, PaintsEachStretchByItsAncestralChromosome) {
  const Reconstruction r = Example();
  const testing_support::TempDir temp;
  const int root = r.tree.nodes.front();
  struct Case {
    const char* name;
    std::vector<int> species;
    size_t reversedEdges;  // the black edges of stretches read the other way
    size_t secondColour;   // stretches of ancestral chromosome 2, and its legend swatch
  };
  // For all species, colour 2 is counted three times: d e f in species 1, d e in species 2, and
  // the swatch. The swatch remains when nothing is shared, hence 1 in the last case. The single
  // black edge is for -c -b, which reads as one reversed stretch.
  const Case cases[] = {{"every species", r.tree.leaves, 1, 3},
                        {"the inverted species alone", {r.tree.leaves[1]}, 1, 2},
                        {"a species sharing nothing", {r.tree.leaves[2]}, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = PaintSvg(r, root, c.species, nullptr);
    for (int s : c.species) {
      const std::string name = r.nodeName[s] == "B <&>" ? "B &lt;&amp;&gt;" : r.nodeName[s];
      EXPECT_NE(svg.find(">" + name + "</text>"), std::string::npos) << name;
    }
    // These counts run over the whole picture, so any other element given the same fill would
    // change them.
    EXPECT_EQ(Occurrences(svg, "fill=\"#111\""), c.reversedEdges);
    EXPECT_EQ(Occurrences(svg, "fill=\"" + ChromosomeColour(2) + "\""), c.secondColour);
    ExpectRenders(svg, temp.path, c.name);
  }
}

TEST(PaintSvg, BasePairsAndSeqidsFromTheGenesTable) {
  const Reconstruction r = Example();
  // Species B: a..c on "chr 7" at 1..300 kb, d, e on "chrY" far out.
  const std::vector<GeneRow> genes = {{"a", "B <&>", "a1", "", "chr 7", 1, 100000, '+'},
                                      {"c", "B <&>", "c1", "", "chr 7", 100001, 200000, '-'},
                                      {"b", "B <&>", "b1", "", "chr 7", 200001, 300000, '-'},
                                      {"d", "B <&>", "d1", "", "chrY", 1, 100, '+'},
                                      {"e", "B <&>", "e1", "", "chrY", 900001, 1000000, '+'}};
  // The two heights also show that length comes from positions, not gene counts: chr 7 has three
  // genes to chrY's two, yet gets 180 * 300000 / 1000000 = 54.
  const std::string svg = PaintSvg(r, r.tree.nodes.front(), {r.tree.leaves[1]}, &genes);
  EXPECT_NE(svg.find(">chr 7</text>"), std::string::npos);
  EXPECT_NE(svg.find(">chrY</text>"), std::string::npos);
  EXPECT_NE(svg.find("bars to base pairs"), std::string::npos);
  // chrY, the longer, is drawn at the full height of 180; chr 7 at 0.3 of it.
  EXPECT_NE(svg.find("height=\"180.0\" fill=\"none\""), std::string::npos);
  EXPECT_NE(svg.find("height=\"54.0\" fill=\"none\""), std::string::npos);
}

TEST(DotplotSvg, OneDotPerSharedGeneRedWhereReversed) {
  const Reconstruction r = Example();
  const testing_support::TempDir temp;
  const int root = r.tree.nodes.front();
  struct Case {
    const char* name;
    int species;
    size_t blue, red;
    bool nothingShared;
  };
  // In species 2, a, d and e keep their direction (3 blue), b and c are reversed (2 red), and the
  // lost f gives no dot.
  const Case cases[] = {{"the same order as the ancestor", r.tree.leaves[0], 6, 0, false},
                        {"an inversion and a loss", r.tree.leaves[1], 3, 2, false},
                        {"no gene shared", r.tree.leaves[2], 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = DotplotSvg(r, root, c.species, nullptr);
    EXPECT_EQ(Dots(svg, "#1f5fbf"), c.blue);
    EXPECT_EQ(Dots(svg, "#c0392b"), c.red);
    EXPECT_EQ(svg.find("no gene in common") != std::string::npos, c.nothingShared);
    ExpectRenders(svg, temp.path, c.name);
  }
}

}  // namespace
}  // namespace ancestral
