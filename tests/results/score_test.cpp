#include "results/score.h"

#include <gtest/gtest.h>

namespace ancestral {
namespace {

Reconstruction Reconstructed(const std::string& rootLine, int genes) {
  Reconstruction r;
  std::string error;
  EXPECT_TRUE(BuildReconstruction(
      {"(1,2);"}, {"+a +b +c +d +e L", "*", "+a +b +c -d +e L"},
      {"#leaves 2, #species 2, #genes 5", "assignment cost 1",
       "assignment itself:", "node 1 with the composition of " + std::to_string(genes) + " genes:", rootLine},
      {}, "", r, error))
      << error;
  return r;
}

std::vector<NamedGenome> Truth(const std::string& grimm) {
  std::vector<NamedGenome> genomes;
  TextProblem problem;
  EXPECT_TRUE(ParseGeneOrders(grimm, GeneOrderFormat::kGrimm, genomes, problem)) << problem.what;
  return genomes;
}

TEST(ScoreAncestors, TheTruthAgainstItselfIsPerfect) {
  std::vector<AncestorScore> scores;
  std::string error;
  ASSERT_TRUE(
      ScoreAncestors(Reconstructed("+a+b+c+d+e (L)", 5), Truth(">anc1\na b c d e $\n"), scores, error));
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_EQ(Precision(scores[0].adjacencies), 1.0);
  EXPECT_EQ(Recall(scores[0].adjacencies), 1.0);
  EXPECT_EQ(F1(scores[0].genes), 1.0);
  EXPECT_EQ(scores[0].distance, 0.0);
  // The same genome read backwards is the same genome.
  ASSERT_TRUE(
      ScoreAncestors(Reconstructed("+a+b+c+d+e (L)", 5), Truth(">anc1\n-e -d -c -b -a $\n"), scores, error));
  EXPECT_EQ(scores[0].adjacencies[2], 4);
  EXPECT_EQ(scores[0].distance, 0.0);
}

// Reconstructed a b c -d e (L) against the true a b c d e f (C):
//  reconstructed adjacencies: a-b, b-c, c|-d, -d|e: 4; true: a-b, b-c, c-d, d-e, e-f, f-a: 6;
//  shared: a-b, b-c: 2. Genes: 5 reconstructed, 6 true, 5 shared.
TEST(ScoreAncestors, HandWorkedMisses) {
  std::vector<AncestorScore> scores;
  std::string error;
  ASSERT_TRUE(
      ScoreAncestors(Reconstructed("+a+b+c-d+e (L)", 5), Truth(">anc1\na b c d e f @\n"), scores, error));
  const AncestorScore& s = scores[0];
  EXPECT_EQ(s.adjacencies[0], 4);
  EXPECT_EQ(s.adjacencies[1], 6);
  EXPECT_EQ(s.adjacencies[2], 2);
  EXPECT_EQ(Precision(s.adjacencies), 0.5);
  EXPECT_DOUBLE_EQ(Recall(s.adjacencies), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(F1(s.adjacencies), 0.4);
  EXPECT_EQ(Precision(s.genes), 1.0);
  EXPECT_DOUBLE_EQ(Recall(s.genes), 5.0 / 6.0);
  EXPECT_GT(s.distance, 0.0);
  EXPECT_EQ(s.chromosomes[0], 1);
  EXPECT_EQ(s.chromosomes[1], 1);
  // A truth in two pieces counts two.
  ASSERT_TRUE(
      ScoreAncestors(Reconstructed("+a+b+c-d+e (L)", 5), Truth(">anc1\na b $\nc d e $\n"), scores, error));
  EXPECT_EQ(scores[0].chromosomes[1], 2);
  EXPECT_NE(ScoreTable(scores, true).find("\t1\t2\n"), std::string::npos) << ScoreTable(scores, true);
  ASSERT_TRUE(
      ScoreAncestors(Reconstructed("+a+b+c-d+e (L)", 5), Truth(">anc1\na b c d e f @\n"), scores, error));
  EXPECT_NE(ScoreTable(scores, true).find("\nall\t0.500\t0.333\t0.400\t1.000\t0.833\t"), std::string::npos)
      << ScoreTable(scores, true);
}

// A truth that cannot belong to the run is refused rather than scored 0.
TEST(ScoreAncestors, ATruthOfOtherInputsIsAnError) {
  const struct {
    const char* truth;
    const char* error;
  } cases[] = {
      {">anc2\na $\n",
       "error: the true genomes have no genome \"anc1\"\nhint: give the truth.grimm that 'ancestral "
       "simulate' "
       "wrote with these inputs"},
      {">anc1\nx y z $\n",
       "error: the true genomes share no gene with the reconstructed ancestors, so every score would be 0\n"
       "hint: give the truth of these inputs; gene names must be written alike in both"},
  };
  for (const auto& c : cases) {
    std::vector<AncestorScore> scores;
    std::string error;
    EXPECT_FALSE(ScoreAncestors(Reconstructed("+a+b+c+d+e (L)", 5), Truth(c.truth), scores, error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace ancestral
