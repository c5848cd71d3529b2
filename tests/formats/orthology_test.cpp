/*
 * Runs the orthology reader on its three input formats, leaving it to detect which one it was
 * given. Successful parses are flattened by Describe into one string of families, species and ids,
 * while failing ones are compared by message, line and column. A last test generates a large,
 * deeply nested document to check that references are still resolved and located.
 */
#include "formats/orthology.h"

#include <gtest/gtest.h>

namespace ancestral {
namespace {

// "family: species/id|id species/id; " per family.
std::string Describe(const Orthology& o) {
  std::string text;
  for (const OrthologyFamily& f : o.families) {
    text += f.name + ":";
    for (const OrthologyMember& m : f.members) {
      text += " " + m.species + "/";
      // Several ids of one gene are joined by a bar, so "Hs/ENSG1|P1" is one member with two ids,
      // while "Hs/g1 Hs/g2" is two members.
      for (size_t k = 0; k < m.ids.size(); ++k) text += (k > 0 ? "|" : "") + m.ids[k];
    }
    text += "; ";
  }
  return text;
}

// Gene 2 has only a protId and is referenced from both groups, so it must appear in two families.
// The second group has no id and gets its name from its position, group2. References use the
// document's own numbers: id 3 has to come out as M3.
const char* kXml =
    "<?xml version=\"1.0\"?>\n"
    "<orthoXML version=\"0.3\">\n"
    " <species name=\"Hs\"><database name=\"d\"><genes>\n"
    "  <gene id=\"1\" geneId=\"ENSG1\" protId=\"P1\"/><gene id=\"2\" protId=\"P2\"/>\n"
    " </genes></database></species>\n"
    " <species name=\"Mm\"><database name=\"d\"><genes><gene id=\"3\" "
    "geneId=\"M3\"/></genes></database></species>\n"
    " <groups>\n"
    "  <orthologGroup id=\"OG1\"><geneRef id=\"3\"/><paralogGroup><geneRef id=\"1\"/><geneRef id=\"2\"/>"
    "</paralogGroup></orthologGroup>\n"
    "  <orthologGroup><geneRef id=\"2\"/></orthologGroup>\n"
    " </groups>\n"
    "</orthoXML>\n";

TEST(ParseOrthology, EachFormatToldApartAndRead) {
  struct Case {
    const char* name;
    std::string text;
    OrthologyFormat format;
    const char* expected;
  };
  // The orthogroups text mixes CR LF and LF line ends, and the empty Hs cell of OG2 must add no
  // member. In the two-column table F collects g1 and g3 although G lies between them, families
  // keep the order of first appearance, and the species stays empty.
  const Case cases[] = {
      {"OrthoXML, nested groups in their top-level family", kXml, OrthologyFormat::kOrthoXml,
       "OG1: Mm/M3 Hs/ENSG1|P1 Hs/P2; group2: Hs/P2; "},
      {"orthogroups, cells split at commas", "Orthogroup\tHs\tMm\r\nOG1\tg1, g2\tm1\nOG2\t\tm2\n",
       OrthologyFormat::kOrthogroups, "OG1: Hs/g1 Hs/g2 Mm/m1; OG2: Mm/m2; "},
      {"two-column table", "# comment\ng1\tF\ng2\tG\ng3\tF\n", OrthologyFormat::kTable,
       "F: /g1 /g3; G: /g2; "},
      {"three-column table with its header", "species\tgene\tfamily\nHs\tg1\tF\n", OrthologyFormat::kTable,
       "F: Hs/g1; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Detection is checked by itself first, so a wrong guess shows up separately from a parsing
    // error.
    EXPECT_EQ(DetectOrthologyFormat(c.text), c.format);
    Orthology orthology;
    TextProblem problem;
    ASSERT_TRUE(ParseOrthology(c.text, OrthologyFormat::kAuto, orthology, problem)) << problem.what;
    EXPECT_EQ(Describe(orthology), c.expected);
  }
}

TEST(ParseOrthology, ProblemsNameTheLineAndColumn) {
  struct Case {
    std::string text;
    int line, column;
    std::string what;
  };
  // XML positions point at the tag's name, after the opening bracket: column 2 for a tag at the
  // line start, 3 for a closing tag, and 4 after two spaces. An unknown reference is reported at
  // its group, not at the reference. In tables the column is that of the offending cell: with
  // "OG1" and "a" before it, the surplus "b" is at 7, and an empty family after "g1" and a tab is
  // at 4.
  const Case cases[] = {
      {"<orthoXML>\n<groups>\n</orthoXML>\n", 3, 3, "not well-formed XML: Start-end tags mismatch"},
      {"<other/>\n", 1, 2, "the document's root element is not <orthoXML>"},
      {"<orthoXML>\n<groups>\n  <orthologGroup id=\"F\"><geneRef "
       "id=\"9\"/></orthologGroup>\n</groups></orthoXML>",
       3, 4, "the group \"F\" refers to gene id \"9\", which no <gene> has"},
      {"<orthoXML><species name=\"a\"><database><genes>\n <gene "
       "id=\"1\"/></genes></database></species></orthoXML>",
       2, 3, "the <gene> \"1\" has no geneId, protId or transcriptId"},
      {"Orthogroup\tA\nOG1\ta\tb\n", 2, 7, "this row has 3 columns, the header 2"},
      {"g1\tF\ng2\tG\tH\n", 2, 1, "expected 2 tab-separated columns as on line 1, found 3"},
      {"g1 F\n", 1, 1,
       "expected 2 or 3 tab-separated columns (gene, family or species, gene, family), found 1"},
      {"g1\t\n", 1, 4, "the family is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Orthology orthology;
    TextProblem problem;
    ASSERT_FALSE(ParseOrthology(c.text, OrthologyFormat::kAuto, orthology, problem));
    EXPECT_EQ(problem.what, c.what);
    EXPECT_EQ(problem.at.line, c.line);
    EXPECT_EQ(problem.at.column, c.column);
  }
}

// Groups nested deeper than the call stack reaches, and many genes: every reference is found, with
// its line and column.
TEST(ParseOrthology, DeepNestingAndManyGenes) {
  // A reader that called itself once per nested group would need 100000 stack frames here.
  constexpr int kDepth = 100000, kGenes = 100000;
  std::string text = "<orthoXML>\n<species name=\"A\"><database><genes>\n";
  for (int g = 1; g <= kGenes; ++g) {
    const std::string n = std::to_string(g);
    text.append("<gene id=\"").append(n).append("\" geneId=\"a").append(n).append("\"/>\n");
  }
  text += "</genes></database></species>\n<groups><orthologGroup id=\"F\">";
  for (int d = 0; d < kDepth; ++d) text += "<paralogGroup>";
  text += "<geneRef id=\"1\"/>";
  for (int d = 0; d < kDepth; ++d) text += "</paralogGroup>";
  // The newline puts the second reference on a line of its own, outside the nested groups but
  // still in family F.
  text.append("\n  <geneRef id=\"").append(std::to_string(kGenes));
  text.append("\"/></orthologGroup></groups></orthoXML>\n");
  Orthology orthology;
  TextProblem problem;
  ASSERT_TRUE(ParseOrthology(text, OrthologyFormat::kAuto, orthology, problem)) << problem.what;
  ASSERT_EQ(orthology.families.size(), 1u);
  const std::vector<OrthologyMember>& members = orthology.families[0].members;
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].ids.front(), "a1");
  // Two opening lines, kGenes gene lines and the closing species line come before the groups,
  // hence kGenes + 4. The second reference is one line further down, and its two spaces and
  // bracket put the tag's name at column 4.
  EXPECT_EQ(members[0].at.line, kGenes + 4);
  EXPECT_EQ(members[1].ids.front(), std::string("a").append(std::to_string(kGenes)));
  EXPECT_EQ(members[1].at.line, kGenes + 5);
  EXPECT_EQ(members[1].at.column, 4);
}

}  // namespace
}  // namespace ancestral
