/*
 * Exercises the GFF3 reader on small annotations written inline. Line builds the tab-separated
 * input from a readable form, ParseGff3 fills an annotation or a problem, and Describe flattens
 * the features and circular sequences into one string, so a single comparison covers their order,
 * ranges, strands and aliases. Names are checked apart from that, because Describe leaves them
 * out, and failures are checked by position and exact message.
 */
#include "formats/gff3.h"

#include <gtest/gtest.h>

namespace ancestral {
namespace {

// One GFF3 line from its nine columns written with "|" for the tabs.
std::string Line(std::string columns) {
  // Every bar becomes a tab, so a value in a test line cannot itself contain a bar.
  for (char& c : columns) {
    if (c == '|') c = '\t';
  }
  return columns + "\n";
}

// The features in a compact notation: "seqid:start-end strand id [aliases]" per feature.
std::string Describe(const GffAnnotation& a) {
  std::string text;
  // Features appear in the order the reader stored them, so a change of order fails the comparison
  // too. An empty id still leaves its space, as in "c1:1-2 + ; ".
  for (const GffFeature& f : a.features) {
    text +=
        f.seqid + ":" + std::to_string(f.start) + "-" + std::to_string(f.end) + " " + f.strand + " " + f.id;
    for (const std::string& alias : f.aliases) text += " " + alias;
    text += "; ";
  }
  for (const std::string& circular : a.circularIds) text += "circular " + circular + "; ";
  return text;
}

TEST(ParseGff3, ReadsFeaturesOfTheChosenType) {
  struct Case {
    const char* name;
    std::string type;
    std::string text;
    const char* expected;
  };
  const std::string gene1 = Line("c1|s|gene|10|20|.|+|.|ID=g1;Name=alpha");
  // Aliases come out in a fixed key order: gene_id's G2 precedes L2 although locus_tag is written
  // first. Parts merge to the smallest start and largest end, so 50-60 followed by 10-20 gives
  // 10-60. The region line is not of the chosen type, yet it still marks mt as circular. The
  // byte-order mark is a literal of its own because a hex escape would otherwise take in the "c1"
  // that follows it.
  const Case cases[] = {
      {"genes with their names; other types passed over", "gene",
       "##gff-version 3\n" + gene1 + Line("c1|s|mRNA|10|20|.|+|.|ID=t1;Parent=g1") +
           Line("c1|s|gene|30|40|.|-|.|ID=g2;locus_tag=L2;gene_id=G2"),
       "c1:10-20 + g1 alpha; c1:30-40 - g2 G2 L2; "},
      {"comments, ### and blank lines", "gene", "# note\n\n" + gene1 + "###\n", "c1:10-20 + g1 alpha; "},
      {"a FASTA section ends the annotations", "gene", gene1 + "##FASTA\n>c1\nACGT\n",
       "c1:10-20 + g1 alpha; "},
      {"CR LF and a byte-order mark", "gene",
       "\xEF\xBB\xBF"
       "c1\ts\tgene\t1\t2\t.\t?\t.\tID=x\r\n",
       "c1:1-2 ? x; "},
      {"percent escapes decoded", "gene", Line("c1|s|gene|1|2|.|+|.|ID=a%3Bb;Name=x%2Cy"),
       "c1:1-2 + a;b x,y; "},
      {"parts sharing an ID make one feature", "CDS",
       Line("c1|s|CDS|50|60|.|-|0|ID=cds1;Parent=t1") + Line("c1|s|CDS|10|20|.|-|0|ID=cds1;Parent=t1"),
       "c1:10-60 - cds1; "},
      {"parts without an ID grouped by their Parent", "exon",
       Line("c1|s|exon|10|20|.|+|.|Parent=t1") + Line("c1|s|exon|30|40|.|+|.|Parent=t1") +
           Line("c1|s|exon|5|8|.|+|.|Parent=t2"),
       "c1:10-40 + t1; c1:5-8 + t2; "},
      {"a region line marks its seqid circular", "gene",
       Line("mt|s|region|1|900|.|+|.|ID=mt;Is_circular=true") + Line("mt|s|gene|1|9|.|+|.|ID=x"),
       "mt:1-9 + x; circular mt; "},
      {"no attributes", "gene", Line("c1|s|gene|1|2|.|+|.|."), "c1:1-2 + ; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GffAnnotation annotation;
    TextProblem problem;
    ASSERT_TRUE(ParseGff3(c.text, c.type, annotation, problem)) << problem.what;
    EXPECT_EQ(Describe(annotation), c.expected);
  }
}

// A gene's readable name: Name first, then gene, gene_name, locus_tag; IDs are not names.
TEST(ParseGff3, TheNameAReaderKnows) {
  // The second case puts locus_tag before gene and still expects beta, so the kind of key decides,
  // not its place in the line. With only gene_id and protein_id the name stays empty.
  const std::pair<const char*, const char*> cases[] = {
      {"ID=g;Name=alpha;gene=beta;locus_tag=L1", "alpha"},
      {"ID=g;locus_tag=L1;gene=beta", "beta"},
      {"ID=g;gene_name=gamma;locus_tag=L1", "gamma"},
      {"ID=g;locus_tag=L1;gene_id=G1", "L1"},
      {"ID=g;gene_id=G1;protein_id=P1", ""},
  };
  for (const auto& [attributes, name] : cases) {
    GffAnnotation annotation;
    TextProblem problem;
    ASSERT_TRUE(
        ParseGff3(Line(std::string("c1|s|gene|1|2|.|+|.|") + attributes), "gene", annotation, problem));
    // With no feature read, at(0) throws and fails the test, where plain indexing would be
    // undefined.
    EXPECT_EQ(annotation.features.at(0).name, name) << attributes;
  }
}

TEST(ParseGff3, ProblemsNameTheLineAndColumn) {
  struct Case {
    std::string text;
    int line, column;
    const char* what;
  };
  const std::string ok = Line("c1|s|gene|1|2|.|+|.|ID=a");
  // With "c1", "s" and "gene" in front, the start begins at column 11; one-digit positions then
  // put the end at 13, the strand at 17 and the attributes at 21. "ID=a;" takes five characters,
  // so the second attribute is reported at 26. A part that disagrees with an earlier one is
  // reported on its own line, and the message names the line of the first part.
  const Case cases[] = {
      {ok + "c1 s gene 1 2 . + . ID=b\n", 2, 1, "expected 9 tab-separated columns, found 1"},
      {ok + Line("c1|s|gene|1|2|.|+|.|ID=b|extra"), 2, 1,
       "expected 9 tab-separated columns, found more than 9"},
      {Line("c1|s|gene|x1|2|.|+|.|ID=a"), 1, 11, "the start \"x1\" is not a whole number from 1"},
      {Line("c1|s|gene|0|2|.|+|.|ID=a"), 1, 11, "the start \"0\" is not a whole number from 1"},
      {Line("c1|s|gene|5|2|.|+|.|ID=a"), 1, 13, "the end 2 is before the start 5"},
      {Line("c1|s|gene|1|2|.|x|.|ID=a"), 1, 17, "the strand \"x\" is not +, -, . or ?"},
      {Line("c1|s|gene|1|2|.|+|.|ID=a;gene_id \"b\""), 1, 26, "the attribute \"gene_id \"b\"\" has no \"=\""},
      {ok + Line("c2|s|gene|5|9|.|+|.|ID=a"), 2, 1,
       "this part of \"a\" lies on c2 strand +, its first part (line 1) on c1 strand +"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GffAnnotation annotation;
    TextProblem problem;
    ASSERT_FALSE(ParseGff3(c.text, "gene", annotation, problem));
    EXPECT_EQ(problem.at.line, c.line);
    EXPECT_EQ(problem.at.column, c.column);
    EXPECT_EQ(problem.what, c.what);
  }
}

}  // namespace
}  // namespace ancestral
