/*
 * Builds two-species reconstructions in memory and checks how SegmentsOf cuts the ancestor into
 * stretches that a species keeps together and in order. In both tests the first species equals the
 * ancestor, so the second alone decides where cuts fall. Describe flattens the segments into one
 * string, so a single comparison covers their number, order, coordinates and orientation. Without
 * a genes table the coordinates are gene positions; with one they are base pairs, and the two text
 * renderings are checked as well.
 */
#include "results/segments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support.h"

namespace ancestral {
namespace {

// One ancestor (+a .. +f on one linear chromosome) and two species, the second's chromosomes
// separated by "\n".
Reconstruction Example(const std::string& first, const std::string& second) {
  std::vector<std::string> chrom{first, "*"};
  // The "#genes" header below counts distinct genes over both species, hence a set: a..f against
  // "+a +b +g +d +e +f" gives 7, not 12. Signs, spaces and the closing L or C fall outside a..z.
  std::set<char> genes;  // one-letter names
  for (char c : first + second) {
    if (c >= 'a' && c <= 'z') genes.insert(c);
  }
  for (const std::string& line : testing_support::Lines(second)) chrom.push_back(line);
  Reconstruction r;
  std::string error;
  EXPECT_TRUE(BuildReconstruction(
      {"(1,2);"}, chrom,
      {"#leaves 2, #species 2, #genes " + std::to_string(genes.size()), "assignment cost 0",
       "assignment itself:", "node 1 with the composition of 6 genes:", "+a+b+c+d+e+f (L)"},
      {"label\tspecies", "1\tHomo sapiens", "2\tB"}, "", r, error))
      << error;
  return r;
}

// Each segment as "chromosome:first-last species seqid:start-end orientation genes".
std::string Describe(const Reconstruction& r, const std::vector<Segment>& segments) {
  std::string text;
  for (const Segment& s : segments) {
    text += std::to_string(s.ancestralChromosome) + ":" + std::to_string(s.ancestralFirst) + "-" +
            std::to_string(s.ancestralLast) + " " + r.nodeName[s.leaf] + " " + s.seqid + ":" +
            std::to_string(s.start) + "-" + std::to_string(s.end) + " " + (s.reversed ? "-" : "+") + " " +
            std::to_string(s.genes) + "; ";
  }
  return text;
}

// Species positions count genes on their own chromosome and restart at 1 on the next. With c lost
// and g in its place, the segment still spans 1-6 on both sides, but its last figure is 5, the
// genes they share.
TEST(SegmentsOf, StretchesContiguousAndCollinearInBoth) {
  struct Case {
    const char* what;
    std::string second;  // the first species is the ancestor itself
    const char* expected;
  };
  const std::string same = "1:1-6 Homo sapiens 1:1-6 + 6; ";
  const Case cases[] = {
      {"the same order", "+a +b +c +d +e +f L", "1:1-6 B 1:1-6 + 6; "},
      {"an inversion in the middle", "+a +b -d -c +e +f L",
       "1:1-2 B 1:1-2 + 2; 1:3-4 B 1:3-4 - 2; 1:5-6 B 1:5-6 + 2; "},
      {"read the other way", "-f -e -d -c -b -a L", "1:1-6 B 1:1-6 - 6; "},
      {"a gene lost, and one the ancestor lacks, break nothing", "+a +b +g +d +e +f L",
       "1:1-6 B 1:1-6 + 5; "},
      {"two chromosomes", "+a +b +c L\n+d +e +f C", "1:1-3 B 1:1-3 + 3; 1:4-6 B 2:1-3 + 3; "},
      {"a gene reversed alone", "+a +b -c +d +e +f L",
       "1:1-2 B 1:1-2 + 2; 1:3-3 B 1:3-3 - 1; 1:4-6 B 1:4-6 + 3; "},
  };
  for (const Case& c : cases) {
    const Reconstruction r = Example("+a +b +c +d +e +f L", c.second);
    EXPECT_EQ(Describe(r, SegmentsOf(r, nullptr)), same + c.expected) << c.what;
  }
}

TEST(SegmentsOf, BasePairsAndSeqidsFromTheGenesTable) {
  const Reconstruction r = Example("+a +b +c +d +e +f L", "+a +b -d -c +e +f L");
  std::vector<GeneRow> genes;
  const char* names = "abcdef";
  // Gene k spans 1000(k+1) to 1000(k+1)+500, so c is 3000-3500 and d 4000-4500. The inverted pair
  // "-d -c" must therefore come out as 3000-4500, lowest start to highest end. The rows cover B
  // alone, so Homo sapiens keeps gene positions.
  for (int k = 0; k < 6; ++k) {
    genes.push_back(
        {std::string(1, names[k]), "B", "id", "", "chr 12", 1000LL * (k + 1), 1000LL * (k + 1) + 500, '+'});
  }
  const std::vector<Segment> segments = SegmentsOf(r, &genes);
  EXPECT_EQ(Describe(r, segments),
            "1:1-6 Homo sapiens 1:1-6 + 6; "
            "1:1-2 B chr 12:1000-2500 + 2; 1:3-4 B chr 12:3000-4500 - 2; 1:5-6 B chr 12:5000-6500 + 2; ");
  const std::string plotter = SyntenyPlotterText(r, segments);
  // Spaces in names become underscores here, while SegmentsText below keeps "chr 12" as it is.
  EXPECT_EQ(plotter.substr(0, plotter.find('\n') + 1), "1\t1\t6\t1\t1\t6\t+\tanc1\tHomo_sapiens\n");
  EXPECT_NE(plotter.find("\n1\t3\t4\tchr_12\t3000\t4500\t-\tanc1\tB\n"), std::string::npos);
  EXPECT_NE(SegmentsText(r, segments).find("\nanc1\t1\t3\t4\tB\tchr 12\t3000\t4500\t-\t-d\t-c\t2\t\t\n"),
            std::string::npos);
  // With readable names, the first and last genes' are in the last two columns.
  genes[3].name = "DDX11";
  // Names are given to a copy, and the segments computed earlier are reused. Only d has a name, so
  // the column for c, the last gene, stays empty.
  Reconstruction named = r;
  NameFamilies(named, genes);
  EXPECT_NE(SegmentsText(named, segments).find("\t-d\t-c\t2\tDDX11\t\n"), std::string::npos);
}

}  // namespace
}  // namespace ancestral
