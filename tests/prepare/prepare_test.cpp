/*
 * Checks that a Newick tree and a set of named genomes become the numbered text that a run reads,
 * and that bad input is refused with an exact message. Some tests call PrepareInputs on text and
 * compare the fields of PreparedInputs; others call PrepareDirectory on files in a temporary
 * folder and look at what is left on disk. The last test goes one step further: it sends the
 * prepared text through RunToText and expects the same output as for input written by hand. The
 * first and last tests share kTree and kGrimm, so a change to either constant affects both.
 */
#include "prepare/prepare.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "io/file_io.h"
#include "run/driver.h"
#include "support.h"

namespace ancestral {
namespace {

namespace fs = std::filesystem;

// The leaf names come in three styles: quoted with a blank, with "_" for the blank, and plain. The
// genome of the second leaf is headed "Mus musculus", so it is found only if "_" and a blank count
// as the same character.
const char* kTree = "(('Homo sapiens':0.1,Mus_musculus:0.2):0.3,Gallus:0.4);\n";
// The genomes stand in the reverse of the leaf order, so blocks written in the order of this text
// would fail the first test. A line break does not end a chromosome: the five genes of Mus
// musculus span two lines but form one circular chromosome, closed by "@". A linear one is closed
// by "$".
const char* kGrimm =
    ">Gallus\nnad1 nad2 -cox1 cox2 $\nrrnL @\n"
    ">Mus musculus\nnad1 nad2 cox1\ncox2 rrnL @\n"
    ">Homo sapiens\nnad1 -nad2 cox1 cox2 rrnL @\n";

TEST(PrepareInputs, WritesBlocksInLeafOrderWithTheirNames) {
  PreparedInputs prepared;
  std::string error;
  ASSERT_TRUE(PrepareInputs(kTree, "tree.nwk", kGrimm, "genomes", FormatChoice::kAuto, prepared, error))
      << error;
  // Leaves are numbered from left to right, and the numbers replace the names while the branch
  // lengths stay.
  EXPECT_EQ(prepared.treeText, "((1:0.1,2:0.2):0.3,3:0.4);\n");
  // The blocks follow the leaf numbers, not the order of the genomes. The first block opens with
  // "#" and the later ones with "*", the mark that parts two genomes. Genes without a sign gain a
  // "+".
  EXPECT_EQ(prepared.chromText,
            "# species 1: Homo sapiens\n+nad1 -nad2 +cox1 +cox2 +rrnL C\n"
            "* species 2: Mus musculus\n+nad1 +nad2 +cox1 +cox2 +rrnL C\n"
            "* species 3: Gallus\n+nad1 +nad2 -cox1 +cox2 L\n+rrnL C\n");
  // Gallus has four genes on a linear chromosome and rrnL alone on a circular one, hence 1, 1 and
  // 4 + 1 = 5.
  EXPECT_EQ(prepared.speciesText,
            "label\tspecies\tlinear\tcircular\tgenes\n1\tHomo sapiens\t0\t1\t5\n2\tMus musculus\t0\t1\t5\n"
            "3\tGallus\t1\t1\t5\n");
  EXPECT_EQ(prepared.notes.size(), 1u);
  EXPECT_TRUE(prepared.warnings.empty());
}

// Messages are compared whole, positions and hints included, so a change of wording must be made
// here too. Lines and columns count from 1: in "(A,B,C);" the leaf C is the sixth character, hence
// column 6.
TEST(PrepareInputs, ErrorsAndWarnings) {
  struct Case {
    const char* name;
    const char* tree;
    const char* genomes;
    // One field serves two purposes: the text to expect, and whether the call is to fail at all.
    std::string error;                  // empty: succeeds
    std::vector<std::string> warnings;  // when it succeeds
  };
  const Case cases[] = {
      {"a leaf without a genome",
       "(A,B,C);",
       ">A\n1 $\n>B\n1 $\n",
       "error: 'tree.nwk' line 1, column 6: the leaf \"C\" has no genome in 'genomes'\n"
       "hint: add a genome \">C\", or remove the leaf from the tree",
       {}},
      {"a leaf in double quotes",
       "(\"A\",B);",
       ">A\n1 $\n>B\n1 $\n",
       "error: 'tree.nwk' line 1, column 2: the leaf \"\"A\"\" has no genome in 'genomes'\n"
       "hint: Newick quotes names with single quotes, not double: write 'A' in the tree",
       {}},
      {"a leaf with an ancestor's automatic name",
       "((A,B),anc1);",
       ">A\n1 $\n>B\n1 $\n>anc1\n1 $\n",
       "",
       {"warning: 'tree.nwk' line 1, column 8: the leaf \"anc1\" has the automatic name of an ancestor; that "
        "ancestor is called \"anc1 (ancestor)\""}},
      {"a genome without a leaf",
       "(A,B);",
       ">A\n1 $\n>B\n1 $\n>Z\n1 $\n",
       "",
       {"warning: 'genomes' line 5, column 1: genome \"Z\" names no leaf of the tree; it is left out"}},
      {"an empty genome",
       "(A,B);",
       ">A\n>B\n1 $\n",
       "",
       {"warning: 'genomes' line 1, column 1: genome \"A\" has no genes; its leaf lacks every gene"}},
      {"an empty chromosome, GRIMM",
       "(A,B);",
       ">A\n1 2 $\n$\n3 $\n>B\n1 $\n",
       "",
       {"warning: 'genomes' line 3, column 1: an empty chromosome in genome \"A\"; it is left out"}},
      {"an empty chromosome, UniMoG",
       "(A,B);",
       ">A\n1 |\n>B\n1 |\n ) 2 3 |\n",
       "",
       {"warning: 'genomes' line 5, column 2: an empty chromosome in genome \"B\"; it is left out"}},
      {"a leaf name twice",
       "(A,(B,A));",
       ">A\n1 $\n>B\n1 $\n",
       "error: 'tree.nwk' line 1, column 7: the leaf name \"A\" is used twice (first at line 1, column 2)\n"
       "hint: give every leaf its own species name",
       {}},
      {"a genome name twice, \"_\" matching a blank",
       "(A,B);",
       ">A b\n1 $\n>A_b\n1 $\n",
       "error: 'genomes' line 3, column 1: the genome name \"A_b\" is used twice (first at line 1, column "
       "1)\n"
       "hint: give every genome its own name",
       {}},
      {"a gene twice in a genome",
       "(A,B);",
       ">A\n1 2\n-1 $\n>B\n1 $\n",
       "error: 'genomes' line 3, column 1: gene \"1\" appears twice in genome \"A\" (first at line 2, column "
       "1)\n"
       "hint: the program models single-copy genes: keep one copy, or give the copies distinct names",
       {}},
      {"a gene name with a dash",
       "(A,B);",
       ">A\nnad4-L $\n>B\n1 $\n",
       "error: 'genomes' line 2, column 1: the gene name \"nad4-L\" holds \"+\" or \"-\", which end a gene "
       "name\n"
       "hint: rename the gene, for example with \"_\" in place of the sign",
       {}},
      {"a gene name starting with *",
       "(A,B);",
       "> A\n*x |\n>B\ny |\n",
       "error: 'genomes' line 2, column 1: the gene name \"*x\" starts with \"*\" or \"#\"\n"
       "hint: rename the gene, for example with \"_\" in place of the sign",
       {}},
      {"a tree that does not parse",
       "(A,B",
       ">A\n1 $\n",
       "error: 'tree.nwk' line 1, column 1: this \"(\" is never closed\nhint: add the missing \")\"",
       {}},
  };
  // kAuto is used throughout, so the cases with "$" and those with "|" or ")" also depend on the
  // format being told from the text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreparedInputs prepared;
    std::string error;
    const bool ok =
        PrepareInputs(c.tree, "tree.nwk", c.genomes, "genomes", FormatChoice::kAuto, prepared, error);
    EXPECT_EQ(ok, c.error.empty());
    // On success this also demands that the error text was left empty.
    EXPECT_EQ(error, c.error);
    if (ok) {
      EXPECT_EQ(prepared.warnings, c.warnings);
      // A chromosome without genes would show up as a line holding nothing but its shape letter.
      // The "#" line comes first in the text, so such a line would have a line break before it and
      // be found.
      EXPECT_EQ(prepared.chromText.find("\nL\n"), std::string::npos);
      EXPECT_EQ(prepared.chromText.find("\nC\n"), std::string::npos);
    }
  }
}

using testing_support::TempDir;

// The leaf C has no genome, so preparing fails. Both states of the target folder are tried:
// missing, then present but empty.
TEST(PrepareDirectory, WritesNothingOnError) {
  TempDir dir;
  dir.Write("tree.nwk", "(A,B,C);");
  dir.Write("genomes", ">A\n1 $\n>B\n1 $\n");
  PreparedInputs prepared;
  std::string error;
  const fs::path out = dir.path / "out";
  EXPECT_FALSE(PrepareDirectory((dir.path / "tree.nwk").string(), (dir.path / "genomes").string(),
                                FormatChoice::kAuto, out.string(), false, prepared, error));
  // Even the folder itself must not appear, so the inputs have to be judged before it is created.
  EXPECT_FALSE(fs::exists(out));
  fs::create_directory(out);
  EXPECT_FALSE(PrepareDirectory((dir.path / "tree.nwk").string(), (dir.path / "genomes").string(),
                                FormatChoice::kAuto, out.string(), false, prepared, error));
  EXPECT_TRUE(fs::is_empty(out));
}

// Results of other inputs in the folder are refused, or removed with --force; the same inputs
// again keep them.
TEST(PrepareDirectory, RefusesResultsOfOtherInputs) {
  TempDir dir;
  dir.Write("tree.nwk", "(A,B);");
  dir.Write("genomes", ">A\n1 2 $\n>B\n1 -2 $\n");
  dir.Write("other", ">A\n1 2 3 $\n>B\n1 -2 $\n");
  const std::string out = (dir.path / "out").string();
  // Every call gets a fresh PreparedInputs, so nothing carries over between calls except what lies
  // in the output folder. That is the state under test.
  const auto prepare = [&](const char* genomes, bool force, std::string& error) {
    PreparedInputs prepared;
    return PrepareDirectory((dir.path / "tree.nwk").string(), (dir.path / genomes).string(),
                            FormatChoice::kAuto, out, force, prepared, error);
  };
  std::string error;
  ASSERT_TRUE(prepare("genomes", false, error)) << error;
  // These two files play the results of a run on the first inputs. The steps below build on each
  // other: repeat the same inputs, try others, then force them.
  dir.Write("out/output", "results");
  dir.Write("out/support.tsv", "support");
  ASSERT_TRUE(prepare("genomes", false, error)) << error;
  EXPECT_EQ(dir.Read("out/output"), "results");
  EXPECT_FALSE(prepare("other", false, error));
  // The message lists both result files, "output" before "support.tsv".
  EXPECT_EQ(error,
            "error: '" + out + "' holds results of other inputs ('" + out + "/output', '" + out +
                "/support.tsv'), which the new inputs would be read with\nhint: give another folder, or "
                "--force to remove them");
  // The refusal must come before any writing: gene 3 of the other genomes is not here yet, so the
  // old results still lie beside the inputs they belong to.
  EXPECT_EQ(dir.Read("out/input.chrom"), "# species 1: A\n+1 +2 L\n* species 2: B\n+1 -2 L\n");
  // With force the same call succeeds, removes both results and writes the new inputs, in which
  // species 1 now has +3.
  ASSERT_TRUE(prepare("other", true, error)) << error;
  EXPECT_FALSE(fs::exists(dir.path / "out/output"));
  EXPECT_FALSE(fs::exists(dir.path / "out/support.tsv"));
  EXPECT_EQ(dir.Read("out/input.chrom"), "# species 1: A\n+1 +2 +3 L\n* species 2: B\n+1 -2 L\n");
}

// Runs the program's core on two texts in memory and returns all lines it puts out, so that two
// runs can be compared as strings.
std::string RunToText(const std::string& treeText, const std::string& chromText) {
  RunInput input{SplitTextLines(treeText), SplitTextLines(chromText)};
  std::string output, error;
  RunOptions options;
  options.threads = 2;
  // The sink holds a reference to the local output string, so it must not be used after this
  // function returns. The line is copied at once, since a string_view does not own its characters.
  const OutputSink append = [&](std::string_view line, std::string&) {
    output.append(line).append("\r\n");
    return true;
  };
  const RunResult run = RunOnLines(input, append, options);
  // An EXPECT is needed here: the ASSERT macros return without a value and do not compile in a
  // function that returns a string.
  EXPECT_EQ(run.status, 0) << run.error;
  return output;
}

// Internal labels name the ancestors in the order "output" numbers them, unless they cannot name
// one ancestor alone.
TEST(PrepareInputs, CladeNamesOfTheTree) {
  struct Case {
    const char* tree;
    const char* nodes;
    const char* message;  // the last note or warning, if any
  };
  // The root is numbered before the ancestors below it. In "((A,B)X,C)X;" the root therefore keeps
  // X, although its label comes later in the text (column 11), and the inner ancestor at column 7
  // falls back to anc2. A leaf's name blocks a clade name in the same way, as C does.
  const Case cases[] = {
      {"((A,B)Mammalia,C)'Bony fish';", "node\tname\n1\tBony fish\n2\tMammalia\n", ""},
      {"((A,B),C);", "node\tname\n1\tanc1\n2\tanc2\n", ""},
      {"((A,B)95,C)0.87;", "node\tname\n1\tanc1\n2\tanc2\n",
       "note: 't': 2 internal label(s) are numbers, read as support values and not as names"},
      {"((A,B)X,C)X;", "node\tname\n1\tX\n2\tanc2\n",
       "warning: 't' line 1, column 7: the clade name \"X\" is used already (at line 1, column 11); this "
       "ancestor "
       "is called anc2"},
      {"((A,B)C,C);", "node\tname\n1\tanc1\n2\tanc2\n",
       "warning: 't' line 1, column 7: the clade name \"C\" is used already (at line 1, column 9); this "
       "ancestor "
       "is called anc2"},
      {"((A,B)anc1,C);", "node\tname\n1\tanc1\n2\tanc2\n",
       "warning: 't' line 1, column 7: the clade name \"anc1\" looks like an automatic name; this ancestor "
       "is "
       "called anc2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    // No tree here has a leaf C2, so each case also draws a warning about a genome left out. The
    // filter below drops it before the messages are compared.
    const std::string genomes = ">A\n1 $\n>B\n1 $\n>C\n1 $\n>C2\n1 $\n";
    PreparedInputs prepared;
    std::string error;
    // The format is stated, not detected: the first two cases expect no message at all, whereas
    // the first test, with kAuto, expects one note.
    ASSERT_TRUE(PrepareInputs(c.tree, "t", genomes, "g", FormatChoice::kGrimm, prepared, error)) << error;
    EXPECT_EQ(prepared.nodesText, c.nodes);
    std::vector<std::string> said = prepared.notes;
    // Warnings go after the notes, so the last entry is a warning if there is one, and otherwise
    // the last note.
    said.insert(said.end(), prepared.warnings.begin(), prepared.warnings.end());
    std::erase_if(said, [](const std::string& s) { return s.find("names no leaf") != std::string::npos; });
    EXPECT_EQ(said.empty() ? "" : said.back(), c.message);
  }
}

// The same data in either named format gives, through a run, the "output" of the data written by
// hand in the program's own format.
TEST(PrepareInputs, RoundTripGivesTheOutputOfTheSameDataWrittenByHand) {
  // This tree has no branch lengths while kTree has them, and the blocks below carry no species
  // names. Equal output thus also shows that neither has an influence on it.
  const std::string byHandTree = "((1,2),3);\n";
  const std::string byHandChrom =
      "+nad1 -nad2 +cox1 +cox2 +rrnL C\n*\n+nad1 +nad2 +cox1 +cox2 +rrnL C\n*\n+nad1 +nad2 -cox1 +cox2 "
      "L\n+rrnL C\n";
  const std::string expected = RunToText(byHandTree, byHandChrom);
  // The same genomes as in kGrimm, with "|" in place of "$" and ")" in place of "@".
  const std::string unimog =
      ">Gallus\nnad1 nad2 -cox1 cox2 |\nrrnL )\n>Mus musculus\nnad1 nad2 cox1\ncox2 rrnL )\n"
      ">Homo sapiens\nnad1 -nad2 cox1 cox2 rrnL )\n";
  // The element type of the list is deduced from the first pair alone, as the bare braces give
  // none. That is why kGrimm is turned into a std::string there: the other pairs hold one.
  for (const auto& [genomes, choice] : {std::pair{std::string(kGrimm), FormatChoice::kGrimm},
                                        {unimog, FormatChoice::kUnimog},
                                        {unimog, FormatChoice::kAuto}}) {
    PreparedInputs prepared;
    std::string error;
    ASSERT_TRUE(PrepareInputs(kTree, "tree.nwk", genomes, "genomes", choice, prepared, error)) << error;
    EXPECT_EQ(RunToText(prepared.treeText, prepared.chromText), expected);
  }
}

}  // namespace
}  // namespace ancestral
