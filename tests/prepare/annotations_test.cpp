/*
 * Prepares run inputs from GFF3 annotations and an orthology file and compares the resulting
 * texts, tables, notes and errors word for word. ExampleSources points at the example folder, and
 * the tests then swap single paths or options to reach one behaviour at a time. kExpectedChrom is
 * the common reference for the gene orders, and RunToText carries prepared texts on through a
 * whole run, so that equal inputs are also seen to give equal output. Results go to temporary
 * folders; the example folder is only read.
 */
#include "prepare/annotations.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "io/file_io.h"
#include "prepare/prepare.h"
#include "run/driver.h"
#include "support.h"

namespace ancestral {
namespace {

using testing_support::TempDir;

// The closing slash matters: file names are appended directly, and the expected messages contain
// the joined paths as they are.
const std::string kExample = std::string(ANCESTRAL_EXAMPLES) + "/annotations/";

// The example's gene orders as a person would write them by hand: A's seqid is circular by its
// region line; B's two cox2 genes are left out; A's gene without a family is left out; C's
// genes go by position, not by line; D's cox2 is matched by its Name; B's by version-less ID.
const char* kExpectedChrom =
    "# species 1: A\n+nad1 -nad2 +cox1 +cox2 +atp6 C\n"
    "* species 2: B\n+nad1 +nad2 -cox1 +atp6 L\n"
    "* species 3: C\n+nad1 -nad2 L\n+cox1 +cox2 +atp6 L\n"
    "* species 4: D\n+nad1 +nad2 +cox1 -cox2 +atp6 L\n";

// The argument is a file name inside the example folder. The annotations are given as one folder,
// so each species comes from a file name in it, and the options keep their defaults unless a
// caller sets them.
AnnotatedSources ExampleSources(const std::string& orthology) {
  AnnotatedSources sources;
  sources.treePath = kExample + "species.nwk";
  sources.gffPaths = {kExample + "gff"};
  sources.orthologyPath = kExample + orthology;
  return sources;
}

std::string RunToText(const std::string& treeText, const std::string& chromText) {
  RunInput input{SplitTextLines(treeText), SplitTextLines(chromText)};
  std::string output;
  // The sink receives lines without their ending and adds CR LF itself. Returning true lets the
  // run go on.
  const OutputSink append = [&](std::string_view line, std::string&) {
    output.append(line).append("\r\n");
    return true;
  };
  const RunResult run = RunOnLines(input, append, RunOptions{});
  // This does not stop the function: after a failed run the caller still gets the text so far, and
  // the run's error is in the failure message.
  EXPECT_EQ(run.status, 0) << run.error;
  return output;
}

// The same gene orders from annotations with each orthology format and from GRIMM written by
// hand give the same run files, and so the same "output".
TEST(PrepareAnnotatedDirectory, EveryOrthologyFormatAndGrimmGiveTheSameInputs) {
  TempDir temp;
  // "@" closes a circular chromosome and "$" a linear one, so A's line must come out with C and
  // the others with L.
  const std::string grimm =
      ">A\nnad1 -nad2 cox1 cox2 atp6 @\n>B\nnad1 nad2 -cox1 atp6 $\n>C\nnad1 -nad2 $\ncox1 cox2 atp6 $\n"
      ">D\nnad1 nad2 cox1 -cox2 atp6 $\n";
  temp.Write("genomes.grimm", grimm);
  PreparedInputs byHand;
  std::string error;
  ASSERT_TRUE(PrepareDirectory(kExample + "species.nwk", (temp.path / "genomes.grimm").string(),
                               FormatChoice::kAuto, (temp.path / "grimm").string(), false, byHand, error))
      << error;
  // Pins the hand-written route to a literal text, so the comparisons below cannot agree merely
  // because both routes changed alike.
  EXPECT_EQ(byHand.chromText, kExpectedChrom);
  // Gene orders in GRIMM carry no IDs or positions, so there is nothing to fill a genes table
  // with.
  EXPECT_FALSE(std::filesystem::exists(temp.path / "grimm" / "genes.tsv"));
  const std::string expectedOutput = RunToText(byHand.treeText, byHand.chromText);
  for (const char* orthology : {"families.tsv", "Orthogroups.tsv", "orthology.xml"}) {
    SCOPED_TRACE(orthology);
    PreparedInputs prepared;
    const std::string dir = (temp.path / orthology).string();
    ASSERT_TRUE(PrepareAnnotatedDirectory(ExampleSources(orthology), dir, false, prepared, error)) << error;
    // The files on disk are compared here, and the texts returned in memory go through the run
    // below, so both results of the preparation are covered.
    EXPECT_EQ(testing_support::ReadFile(dir + "/input.chrom"), byHand.chromText);
    EXPECT_EQ(testing_support::ReadFile(dir + "/input.tre"), byHand.treeText);
    EXPECT_EQ(RunToText(prepared.treeText, prepared.chromText), expectedOutput);
    // The last three columns add up to genes_read: for A, 5 kept + 0 multi-copy + 1 without a
    // family = 6; for B, 4 + 2 + 0 = 6, the 2 being its cox2 copies.
    EXPECT_EQ(testing_support::ReadFile(dir + "/species.tsv"),
              "label\tspecies\tlinear\tcircular\tgenes\tgenes_read\tgenes_in_families\tsingle_copy_kept\t"
              "multi_copy_left_out\twithout_family\n"
              "1\tA\t0\t1\t5\t6\t5\t5\t0\t1\n2\tB\t1\t0\t4\t6\t6\t4\t2\t0\n3\tC\t2\t0\t5\t5\t5\t5\t0\t0\n"
              "4\tD\t1\t0\t5\t5\t5\t5\t0\t0\n");
    // Only internal nodes have rows here; the leaves are listed in species.tsv.
    EXPECT_EQ(testing_support::ReadFile(dir + "/nodes.tsv"),
              "node\tname\n1\tRoot\n2\tEarly clade\n3\tLate clade\n");
    // The species' own genes, a row per gene of "input.chrom" in its order.
    const std::string genes = testing_support::ReadFile(dir + "/genes.tsv");
    // The inner find gives the end of the header and the outer one the end of the first row, so
    // exactly two lines are compared.
    EXPECT_EQ(
        genes.substr(0, genes.find('\n', genes.find('\n') + 1) + 1),
        "family\tspecies\tid\tname\tseqid\tstart\tend\tstrand\nnad1\tA\tgene:a1\tnad1\tchr1\t100\t400\t+\n");
    // D's cox2 lies on the minus strand, which is where "-cox2" in its gene order comes from.
    EXPECT_NE(genes.find("\ncox2\tD\tD_0004\td4\tdd\t3000\t3400\t-\n"), std::string::npos);
    // The rows go on from one seqid to the next in the order of the chromosomes, and a gene
    // without a name leaves its column empty instead of shifting the others.
    EXPECT_NE(genes.find("\nnad2\tC\tc2\t\tc_one\t500\t900\t-\ncox1\tC\tc3\t\tc_two\t"), std::string::npos);
    // One header and a row per kept gene: 5 for A, 4 for B, 5 for C and 5 for D.
    EXPECT_EQ(std::count(genes.begin(), genes.end(), '\n'), 1 + 19);
    // A's gene without a family is only counted in species.tsv; it gives no warning of its own.
    ASSERT_EQ(prepared.warnings.size(), 1u);
    EXPECT_EQ(prepared.warnings[0],
              "warning: 2 gene(s) of \"B\" are in families with several members in it; left out (the program "
              "models single-copy genes)");
  }
  // Gene orders prepared where annotations were: the old genes table goes, and the user is told.
  const std::string dir = (temp.path / "orthology.xml").string();
  PreparedInputs again;
  // The folder still holds the genes.tsv of the last round above. Left there, it would describe
  // genes that the new inputs do not come from.
  ASSERT_TRUE(PrepareDirectory(kExample + "species.nwk", (temp.path / "genomes.grimm").string(),
                               FormatChoice::kAuto, dir, false, again, error))
      << error;
  EXPECT_FALSE(std::filesystem::exists(dir + "/genes.tsv"));
  // Searched for rather than compared by position, so other notes may stand beside it.
  EXPECT_NE(std::find(again.notes.begin(), again.notes.end(),
                      "note: removed '" + dir + "/genes.tsv': the new inputs come without annotations"),
            again.notes.end());
}

TEST(PrepareAnnotatedDirectory, OptionsChangeWhatIsKept) {
  struct Case {
    const char* name;
    AnnotationOptions options;
    const char* chrom;
  };
  AnnotationOptions drop;
  // Only B has cox2 twice, yet the gene must go from A, C and D as well.
  drop.multiCopy = MultiCopy::kDropFamily;
  AnnotationOptions circular;
  // These seqids belong to C and D. B is not named and stays linear, C's other chromosome too,
  // while A is circular by its own region line whatever the option says.
  circular.circularSeqids = {"c_two", "dd"};
  AnnotationOptions allCircular;
  allCircular.allCircular = true;
  AnnotationOptions mrna;
  mrna.featureType = "mRNA";  // only A has one; "rna:a1" is a1 without its prefix
  const Case cases[] = {
      {"drop-family leaves cox2 out of every species", drop,
       "# species 1: A\n+nad1 -nad2 +cox1 +atp6 C\n* species 2: B\n+nad1 +nad2 -cox1 +atp6 L\n"
       "* species 3: C\n+nad1 -nad2 L\n+cox1 +atp6 L\n* species 4: D\n+nad1 +nad2 +cox1 +atp6 L\n"},
      {"--circular names seqids", circular,
       "# species 1: A\n+nad1 -nad2 +cox1 +cox2 +atp6 C\n* species 2: B\n+nad1 +nad2 -cox1 +atp6 L\n"
       "* species 3: C\n+nad1 -nad2 L\n+cox1 +cox2 +atp6 C\n* species 4: D\n+nad1 +nad2 +cox1 -cox2 +atp6 "
       "C\n"},
      {"--all-circular", allCircular,
       "# species 1: A\n+nad1 -nad2 +cox1 +cox2 +atp6 C\n* species 2: B\n+nad1 +nad2 -cox1 +atp6 C\n"
       "* species 3: C\n+nad1 -nad2 C\n+cox1 +cox2 +atp6 C\n* species 4: D\n+nad1 +nad2 +cox1 -cox2 +atp6 "
       "C\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so no files of the case before are found in it.
    TempDir temp;
    AnnotatedSources sources = ExampleSources("families.tsv");
    sources.options = c.options;
    PreparedInputs prepared;
    std::string error;
    ASSERT_TRUE(PrepareAnnotatedDirectory(sources, temp.path.string(), false, prepared, error)) << error;
    EXPECT_EQ(prepared.chromText, c.chrom);
  }
  // Only A has an mRNA: B is left without genes, which is an error.
  TempDir temp;
  AnnotatedSources sources = ExampleSources("families.tsv");
  sources.options = mrna;
  PreparedInputs prepared;
  std::string error;
  // A comes first in the tree but the error names B, so A did keep a gene by way of its mRNA.
  ASSERT_FALSE(PrepareAnnotatedDirectory(sources, temp.path.string() + "/out", false, prepared, error));
  // "0 of its 0" means that the file has no such feature at all, and the hint therefore asks for
  // another type instead of blaming the orthology.
  EXPECT_EQ(error, "error: no gene of \"B\" is kept (0 of its 0 \"mRNA\" features matched by '" + kExample +
                       "families.tsv')\nhint: '" + kExample +
                       "gff/B.gff3' has no feature of type \"mRNA\"; choose the type its genes have with "
                       "--feature (gene, CDS, mRNA, ...)");
}

TEST(PrepareAnnotatedDirectory, ErrorsNameTheFileAndWriteNothing) {
  struct Case {
    const char* name;
    std::string gff;       // of species A, the others from the example
    std::string families;  // the plain table
    // "DIR" stands for the temporary folder, whose path is known only at run time.
    std::string error;
  };
  // A valid line with the gene a1, for the cases in which the fault lies in the families table.
  const std::string a = "c\ts\tgene\t1\t9\t.\t+\t.\tID=a1\n";
  // Columns count characters from 1, a tab being one: the strand "*" is the 16th character of its
  // line and "nad-1" starts at the 6th. The last three cases share the message "no gene is kept"
  // and differ in cause, so each checks that the hint fits: no IDs to match by, IDs that match
  // nothing, or genes that match but are never single-copy.
  const Case cases[] = {
      {"a GFF3 problem", "c\ts\tgene\t1\t9\t.\t*\t.\tID=a1\n", "a1\tF\n",
       "error: 'DIR/gff/A.gff3' line 1, column 16: the strand \"*\" is not +, -, . or ?"},
      {"a family name the run's format cannot carry", a, "A\ta1\tnad-1\n",
       "error: 'DIR/families.tsv' line 1, column 6: the family name \"nad-1\" holds \"+\" or \"-\", which "
       "end a "
       "gene name, and family names become gene names\nhint: rename the family"},
      {"an orthology problem", a, "a1\tF\tG\tH\n",
       "error: 'DIR/families.tsv' line 1, column 1: expected 2 or 3 tab-separated columns (gene, family or "
       "species, gene, family), found 4"},
      {"gene lines without an ID", "c\ts\tgene\t1\t9\t.\t+\t.\tNote=x\n", "a1\tF\n",
       "error: no gene of \"A\" is kept (0 of its 1 \"gene\" features matched by 'DIR/families.tsv')\nhint: "
       "its "
       "\"gene\" lines have no ID (nor Name, gene_id, locus_tag or protein_id) to match the orthology by; "
       "choose a feature type that has them with --feature"},
      {"an orthology of other IDs", a, "p1\tF\n",
       "error: no gene of \"A\" is kept (0 of its 1 \"gene\" features matched by 'DIR/families.tsv')\nhint: "
       "the "
       "orthology's gene IDs match few of the \"gene\" features' IDs and names; an orthology of proteins (as "
       "OrthoFinder's is) names CDS features: try --feature CDS"},
      {"every gene in a family twice", a + "c\ts\tgene\t20\t29\t.\t+\t.\tID=a2\n", "a1\tF\na2\tF\n",
       "error: no gene of \"A\" is kept (2 of its 2 \"gene\" features matched by 'DIR/families.tsv')\nhint: "
       "every gene matched is in a family with several members in it, or in two families"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    const std::string dir = temp.path.string();
    std::filesystem::create_directory(temp.path / "gff");
    // Every other leaf of the tree gets its real annotation, so a missing species cannot hide the
    // error meant for A.
    for (const char* species : {"B", "C", "D"}) {
      std::filesystem::copy_file(kExample + "gff/" + species + ".gff3",
                                 temp.path / "gff" / (species + std::string(".gff3")));
    }
    temp.Write("gff/A.gff3", c.gff);
    temp.Write("families.tsv", c.families);
    AnnotatedSources sources;
    sources.treePath = kExample + "species.nwk";
    sources.gffPaths = {dir + "/gff"};
    sources.orthologyPath = dir + "/families.tsv";
    PreparedInputs prepared;
    std::string error;
    ASSERT_FALSE(PrepareAnnotatedDirectory(sources, dir + "/out", false, prepared, error));
    std::string expected = c.error;
    // Each expected text must hold "DIR" exactly once: only the first is replaced, and without one
    // replace throws std::out_of_range.
    expected.replace(expected.find("DIR"), 3, dir);
    EXPECT_EQ(error, expected);
    // Not even the folder may be created when the inputs are refused.
    EXPECT_FALSE(std::filesystem::exists(dir + "/out"));
  }
}

TEST(PrepareAnnotatedDirectory, SpeciesMatchTheTreeByFileName) {
  TempDir temp;
  const std::string dir = temp.path.string();
  AnnotatedSources sources = ExampleSources("families.tsv");
  // D is left out on purpose. The error points at the leaf in the tree file, since that is where
  // the unmatched name stands.
  sources.gffPaths = {kExample + "gff/A.gff3", kExample + "gff/B.gff3", kExample + "gff/C.gff3"};
  PreparedInputs prepared;
  std::string error;
  ASSERT_FALSE(PrepareAnnotatedDirectory(sources, dir, false, prepared, error));
  // Only the first line is compared, which leaves out any hint after it.
  EXPECT_EQ(error.substr(0, error.find('\n')),
            "error: '" + kExample +
                "species.nwk' line 1, column 30: the leaf \"D\" has no annotation among the --gff files");
  // With D added every leaf is covered. The folder added next brings in the same four files again,
  // so A is the first species named twice, here by one and the same path.
  sources.gffPaths.push_back(kExample + "gff/D.gff3");
  sources.gffPaths.push_back(kExample + "gff");
  ASSERT_FALSE(PrepareAnnotatedDirectory(sources, dir, false, prepared, error));
  EXPECT_EQ(error.substr(0, error.find('\n')), "error: '" + kExample + "gff/A.gff3' and '" + kExample +
                                                   "gff/A.gff3' both name the species \"A\"");
}

// OrthoFinder names its columns after the files it read ("A.pep.all"): a column that is a species
// and a suffix is that species, when no other species starts the same way. A species with fewer
// than half of its genes matched warns.
TEST(PrepareAnnotatedDirectory, OrthologyColumnsWithAFileSuffix) {
  struct Case {
    const char* name;
    std::string header;
    std::vector<std::string> notes;
    // nullptr means that the preparation must fail.
    const char* chrom;
  };
  const Case cases[] = {
      {"suffixes",
       "Orthogroup\tA.pep.all\tB.fa\tC\tD.faa.gz\n",
       {"note: 'DIR' names the species \"A.pep.all\", read as \"A\"",
        "note: 'DIR' names the species \"B.fa\", read as \"B\"",
        "note: 'DIR' names the species \"D.faa.gz\", read as \"D\""},
       kExpectedChrom},
      {"no dot: another species", "Orthogroup\tApep\tB\tC\tD\n", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    std::string table = testing_support::ReadFile(kExample + "Orthogroups.tsv");
    // Only the header row changes, its line feed included, so the families below stay those of the
    // example and any difference comes from the column names.
    table.replace(0, table.find('\n') + 1, c.header);
    temp.Write("Orthogroups.tsv", table);
    AnnotatedSources sources = ExampleSources("Orthogroups.tsv");
    sources.orthologyPath = (temp.path / "Orthogroups.tsv").string();
    PreparedInputs prepared;
    std::string error;
    const bool ok = PrepareAnnotatedDirectory(sources, temp.path.string() + "/out", false, prepared, error);
    if (c.chrom == nullptr) {
      EXPECT_FALSE(ok);
      // "Apep" has no dot after the "A", so it is not read as A. None of A's 6 genes is matched
      // then, and the preparation stops there.
      EXPECT_EQ(error.substr(0, error.find('\n')),
                "error: no gene of \"A\" is kept (0 of its 6 \"gene\" features matched by '" +
                    sources.orthologyPath + "')");
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(prepared.chromText, c.chrom);
    std::vector<std::string> notes;
    for (std::string warning : prepared.warnings) {
      // Notes and warnings share one list, so the warnings are passed over here. Column C needs no
      // note because its name matches exactly.
      if (warning.rfind("note:", 0) != 0) continue;
      // The path must occur in every note, as replace throws when find returns npos.
      warning.replace(warning.find(sources.orthologyPath), sources.orthologyPath.size(), "DIR");
      notes.push_back(warning);
    }
    EXPECT_EQ(notes, c.notes);
  }
  // Two of A's six genes in families: a warning with the hint.
  TempDir temp;
  // A has 2 of 6 genes matched, less than half, while B, C and D have one each. One kept gene per
  // species is enough for the preparation to succeed, so this ends in a warning and not an error.
  temp.Write("families.tsv", "gene:a1\tnad1\ngene:a2\tnad2\nb1\tnad1\nc1\tnad1\nd1\tnad1\n");
  AnnotatedSources sources = ExampleSources("families.tsv");
  sources.orthologyPath = (temp.path / "families.tsv").string();
  PreparedInputs prepared;
  std::string error;
  ASSERT_TRUE(PrepareAnnotatedDirectory(sources, temp.path.string() + "/out", false, prepared, error))
      << error;
  ASSERT_FALSE(prepared.warnings.empty());
  // Only the first warning is checked, the one for A as the first species.
  EXPECT_EQ(prepared.warnings[0],
            "warning: \"A\" has only 2 of its 6 \"gene\" features matched by '" + sources.orthologyPath +
                "'\nhint: the orthology's gene IDs match few of the \"gene\" features' IDs "
                "and names; an orthology of proteins (as OrthoFinder's is) names CDS "
                "features: try --feature CDS");
}

// A compressed file reads as the same file does.
TEST(PrepareAnnotatedDirectory, ReadsGzipCompressedFiles) {
  TempDir temp;
  const std::string dir = temp.path.string();
  const std::string text = testing_support::ReadFile(kExample + "gff/A.gff3");
  // The name carries two suffixes, and the species must still come out as "A" for the tree to
  // match.
  gzFile f = gzopen((dir + "/A.gff3.gz").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(gzwrite(f, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
  // gzclose writes what is still buffered along with the trailer, so the file is complete only
  // once it has succeeded.
  ASSERT_EQ(gzclose(f), Z_OK);
  AnnotatedSources sources = ExampleSources("families.tsv");
  // One compressed file among plain ones: the form is found for each file, not for the whole set.
  sources.gffPaths = {dir + "/A.gff3.gz", kExample + "gff/B.gff3", kExample + "gff/C.gff3",
                      kExample + "gff/D.gff3"};
  PreparedInputs prepared;
  std::string error;
  ASSERT_TRUE(PrepareAnnotatedDirectory(sources, dir + "/out", false, prepared, error)) << error;
  EXPECT_EQ(prepared.chromText, kExpectedChrom);
}

TEST(IdVariants, PrefixAndVersionDropped) {
  // The order counts in the comparison: the ID as given, without its prefix, without its version,
  // then without both. "gene:ENSG01.4" gives all four, while "b3" gives only itself, with no
  // repeats. A suffix that is not a number stays, and so does a prefix with nothing behind it, as
  // "a:" would become empty.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"gene:ENSG01.4", {"gene:ENSG01.4", "ENSG01.4", "gene:ENSG01", "ENSG01"}},
      {"gene-BRCA1", {"gene-BRCA1", "BRCA1"}},
      {"b3", {"b3"}},
      {"NP_1.x", {"NP_1.x"}},  // not a version
      {"a:", {"a:"}},
  };
  for (const auto& [id, variants] : cases) EXPECT_EQ(IdVariants(id), variants) << id;
}

}  // namespace
}  // namespace ancestral
