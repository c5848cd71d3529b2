/*
 * Tests the enumerators that apply one move at a time to a structure's rows, call back while it is
 * applied, and undo it before the next. Small worked cases pin down the order, the number and the
 * resulting rows of the moves. Random rows then check the selective enumerators against the full
 * ones: they must meet just the chosen moves, yet number them by their position among all moves.
 * Because a move lasts only as long as its callback, the tests copy the rows there and compare the
 * copies afterwards.
 */
#include "search/moves.h"

#include <gtest/gtest.h>

#include <random>

#include "support.h"

namespace ancestral {
namespace {

using testing_support::MakeStructure;
using testing_support::Structure;

// Returns a copy, which still holds the candidate's rows after the enumerator has undone the move.
std::vector<int32_t> Partners(const Structure& s) {
  return s.partner;
}

// A node row is a pairing over present genes: symmetric, never self-joined, and only present
// genes' extremities joined.
bool WellFormed(const Structure& s) {
  const int K = s.geneCount;
  for (int x = -K; x <= K; ++x) {
    // Slot 0 lies between the negative and positive extremities and belongs to no gene; as a
    // value, 0 marks a free extremity.
    if (x == 0) continue;
    const int y = s.P()[x];
    if (y == 0) continue;
    // The range tests come before the read of y's own partner, so a wrong value is reported
    // instead of being used as an index outside the row.
    if (y == x || y < -K || y > K || s.P()[y] != x) return false;
    if (s.A()[std::abs(x)] != 0 || s.A()[std::abs(y)] != 0) return false;
  }
  // An absence of 0 means present. Recounting catches a move that flips a gene's flag without
  // adjusting the count kept in the same row.
  int present = 0;
  for (int g = 1; g <= K; ++g) present += s.A()[g] == 0;
  return present == s.A()[kPresentCount];
}

// Takes the structure by reference because the moves are made in its own rows; the result lists
// the partner rows in the order met, repeats included.
std::vector<std::vector<int32_t>> AdjacencyCandidates(Structure& s, int moveLevel) {
  std::vector<std::vector<int32_t>> seen;
  AdjacencyMoves(s.P(), s.A(), s.geneCount, moveLevel,
                 [&](const RowChange&) { seen.push_back(Partners(s)); });
  return seen;
}

TEST(AdjacencyMoves, WorkedOrderOnALinearChromosomeOfTwoGenes) {
  Structure s = MakeStructure(2, "+1 +2 L");
  // The only join is +1 with -2. Its cut appears twice, at positions 0 and 4, since it is met once
  // from -2 and once from +1. Each of those two cuts is followed by the re-attachments of that
  // extremity to the free ends -1 and +2. Position 3 joins the two free ends, which is met once
  // only, from -1.
  const char* expected[] = {"+1 L; +2 L", "-1 +2 L",    "+2 C; +1 L", "+1 +2 C",
                            "+1 L; +2 L", "+1 C; +2 L", "+1 -2 L"};
  const auto seen = AdjacencyCandidates(s, 3);
  ASSERT_EQ(seen.size(), 7u);
  for (size_t k = 0; k < 7; ++k) EXPECT_EQ(seen[k], Partners(MakeStructure(2, expected[k]))) << k;
  EXPECT_EQ(Partners(s), Partners(MakeStructure(2, "+1 +2 L")));
}

TEST(AdjacencyMoves, CandidateCountsOfTheEdgeCases) {
  struct Case {
    int K;
    const char* structure;
    int moveLevel;
    size_t candidates;
  };
  // For +1 +2 L, level 1 gives 3 candidates: the cut seen from both of its ends and the join of -1
  // with +2. Level 2 adds two re-attachments for each joined extremity, 3 + 4 = 7. A lone linear
  // gene has just the join of its own ends, a lone circle just its cut seen from both ends.
  const Case cases[] = {
      // All circular, four joined extremities: per i the cut and two exchanges.
      {2, "+1 +2 C", 3, 12},
      {2, "+1 +2 C", 1, 4},
      {1, "+1 L", 3, 1},
      {1, "+1 C", 3, 2},
      // Gene 2 absent: its extremities are never i or j.
      {3, "+1 +3 L", 3, 7},
      {2, "+1 +2 L", 1, 3},
      {2, "+1 +2 L", 2, 7},
      {0, "", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.structure << " level " << c.moveLevel);
    Structure s = MakeStructure(c.K, c.structure);
    EXPECT_EQ(AdjacencyCandidates(s, c.moveLevel).size(), c.candidates);
  }
}

// Rows of K genes: each absent one time in `absentOneIn`, the present extremities paired at
// random, a pair left free one time in `freeOneIn`.
Structure RandomRows(std::mt19937& random, int K, unsigned absentOneIn, unsigned freeOneIn) {
  Structure s;
  s.geneCount = K;
  // Extremity x is stored at x + K, so 2K + 1 entries cover -K to K. All start free, and a pair
  // skipped below simply stays so.
  s.partner.assign(2 * K + 1, 0);
  s.absence.assign(K + 1, 0);
  std::vector<int> present;
  for (int g = 1; g <= K; ++g) {
    s.absence[g] = random() % absentOneIn == 0 ? 1 : 0;
    s.absence[kPresentCount] += 1 - s.absence[g];
    // Both extremities of a gene go in together, so the list has even length and the pairing loop
    // leaves none over. A gene's two ends may be paired with each other, which makes a circle of
    // one gene.
    if (s.absence[g] == 0) present.insert(present.end(), {-g, g});
  }
  std::shuffle(present.begin(), present.end(), random);
  for (size_t k = 0; k + 1 < present.size(); k += 2) {
    if (random() % freeOneIn == 0) continue;
    s.P()[present[k]] = present[k + 1];
    s.P()[present[k + 1]] = present[k];
  }
  return s;
}

// Moves met, each its position and the rows with it applied, against those expected.
using MetMoves = std::vector<std::pair<long, std::vector<int32_t>>>;

void ExpectSameMoves(const MetMoves& seen, const MetMoves& expected) {
  // A failed ASSERT leaves only this helper, not the calling test; it keeps the loop from indexing
  // past the shorter list.
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t k = 0; k < seen.size(); ++k) {
    EXPECT_EQ(seen[k].first, expected[k].first) << "move " << k;
    EXPECT_EQ(seen[k].second, expected[k].second) << "move " << k;
  }
}

// Random rows (some genes absent, some extremities free) and random touched sets: the moves met
// by AdjacencyMovesTouching are those of AdjacencyMoves<true> touching the set, with the same
// rows, at their positions there; and it counts every move. A join, re-attach or exchange that
// `known` takes is passed over, in a row met whole or not, and known is asked at its position.
TEST(AdjacencyMovesTouching, MeetsTheTouchingMovesAtTheirPositions) {
  std::mt19937 random(5);
  for (int round = 0; round < 400; ++round) {
    const int K = 1 + static_cast<int>(random() % 12);
    Structure s = RandomRows(random, K, 4, 5);
    // The same set in two forms, flags for lookup by extremity and a list for walking; both are
    // handed to the enumerator and must agree.
    std::vector<uint8_t> flags(2 * K + 1, 0);
    std::vector<int> touched;
    for (int x = -K; x <= K; ++x) {
      if (x != 0 && random() % 6 == 0) {
        flags[x + K] = 1;
        touched.push_back(x);
      }
    }
    const int moveLevel = 1 + static_cast<int>(random() % 3);
    SCOPED_TRACE(::testing::Message() << "round " << round << ", K " << K << ", level " << moveLevel);
    // Known moves: some of those meeting j from row i (a cut meets none).
    const bool withKnown = round % 2 == 1;
    // Depends only on i and j, so the full and the selective run sort a move the same way. For
    // example 1 and -3 give 7 + 9 = 16, which is taken; 1 and 2 give 13, which is not.
    auto takes = [&](int i, int j) { return withKnown && (std::abs(i) * 7 + std::abs(j) * 3) % 4 == 0; };
    MetMoves expected;
    std::vector<std::pair<long, std::vector<int>>> expectedKnown;
    long all = 0;
    AdjacencyMoves<true>(s.P(), s.A(), K, moveLevel, [&](const RowChange& change) {
      bool touches = false;
      for (int k = 0; k < change.count; ++k) touches = touches || flags[change.extremities[k] + K] != 0;
      const int i = change.extremities[0];
      // The rows already have the move applied here. Of the moves that change two extremities, a
      // cut therefore leaves i free, while a join leaves it with a partner.
      const bool cut = change.count == 2 && s.P()[i] == 0;
      // A two-extremity change lists i, j; a longer one lists i, x, j and, for an exchange, y.
      // Missing x or y are recorded as 0, to match what the known callback receives.
      const int j = change.count == 2 ? change.extremities[1] : change.extremities[2];
      if (touches && !cut && takes(i, j)) {
        const int x = change.count == 2 ? 0 : change.extremities[1];
        expectedKnown.push_back({all, {i, x, j, change.count == 4 ? change.extremities[3] : 0}});
      } else if (touches) {
        expected.emplace_back(all, s.partner);
      }
      // Advances for untouched and known moves too, since the positions compared are those in the
      // full enumeration.
      ++all;
    });
    MetMoves seen;
    std::vector<std::pair<long, std::vector<int>>> seenKnown;
    TouchingScratch scratch;
    const long counted = AdjacencyMovesTouching(
        s.P(), s.A(), K, moveLevel, flags.data() + K, touched, scratch,
        [&](long index, const RowChange&) { seen.emplace_back(index, s.partner); },
        [](int, long, long) { return false; },
        [&](long index, int i, int x, int j, int y) {
          if (!takes(i, j)) return false;
          // Answering true makes the enumerator pass the move over, so it must turn up in this
          // list and not among the seen rows.
          seenKnown.push_back({index, {i, x, j, y}});
          return true;
        });
    EXPECT_EQ(counted, all);
    ExpectSameMoves(seen, expected);
    EXPECT_EQ(seenKnown, expectedKnown);
    EXPECT_TRUE(WellFormed(s));
  }
}

// The chosen gene moves are met at their positions among all of them, with the same rows: the
// removals of wanted genes, every insertion of a whole gene, and of the others those at the
// chosen extremities, each gene's insertion alone first.
TEST(GeneMovesWhere, MeetTheChosenMovesAtTheirPositions) {
  std::mt19937 random(9);
  for (int round = 0; round < 300; ++round) {
    const int K = 1 + static_cast<int>(random() % 10);
    Structure s = RandomRows(random, K, 3, 4);
    std::vector<uint8_t> chosenGene(K + 1, 0), chosenAt(2 * K + 1, 0);
    for (int g = 1; g <= K; ++g) chosenGene[g] = random() % 3 == 0;
    std::vector<int> at;
    for (int h = 1; h <= K; ++h) {
      for (int e : {-h, h}) {
        // Only a present gene has extremities to insert beside. The list runs gene by gene with -h
        // before h, the order in which GeneInsertions visits them.
        if (s.absence[h] == 0 && random() % 4 == 0) {
          at.push_back(e);
          chosenAt[e + K] = 1;
        }
      }
    }
    SCOPED_TRACE(::testing::Message() << "round " << round << ", K " << K);
    auto childLacks = [](int g) { return g % 2 == 0; };
    // The callback finds the removed gene as the one whose flag differs from this copy, because
    // s.absence itself is being edited.
    const std::vector<int32_t> absenceBefore = s.absence;
    auto rows = [&] {
      // Removals change both rows, so partners and absences are compared as one vector.
      std::vector<int32_t> both = s.partner;
      both.insert(both.end(), s.absence.begin(), s.absence.end());
      return both;
    };
    MetMoves expected, seen;
    long all = 0;
    int total = 0;
    GeneRemovals(s.P(), s.A(), K, total, childLacks, [&](const RowChange&) {
      for (int g = 1; g <= K; ++g) {
        if (s.absence[g] != absenceBefore[g] && chosenGene[g]) expected.emplace_back(all, rows());
      }
      ++all;
    });
    const long removals = GeneRemovalsWhere(
        s.P(), s.A(), K, total, childLacks, 0, [&](int g) { return chosenGene[g] != 0; },
        [&](long index, const RowChange&) { seen.emplace_back(index, rows()); });
    EXPECT_EQ(removals, all);
    EXPECT_EQ(seen, expected);
    // Insertions: every move with its rows, then the chosen ones.
    expected.clear();
    seen.clear();
    long k = 0;
    // Only a gene's first move, its insertion alone, names the gene in extremities[0]; its later
    // moves name the extremity they insert at. The gene is therefore remembered from one callback
    // to the next.
    int32_t currentGene = 0;
    // Where the genes not chosen are only counted: the chosen genes' moves, and the others' at `at`.
    std::vector<long> expectedMade, expectedCounted;
    GeneInsertions(s.P(), s.A(), K, total, [&](const RowChange& change) {
      if (change.base == ChangeBase::kInsertionBase) currentGene = change.extremities[0];
      const bool base = change.base == ChangeBase::kInsertionBase;
      // A gene that is not chosen still has its insertion alone met when any extremity is listed,
      // but not when the list is empty.
      const bool chosen =
          chosenGene[currentGene] != 0 || (base ? !at.empty() : chosenAt[change.extremities[0] + K]);
      if (chosen) expected.emplace_back(k, s.partner);
      if (chosenGene[currentGene] != 0) {
        expectedMade.push_back(k);
      } else if (!base && chosenAt[change.extremities[0] + K]) {
        expectedCounted.push_back(k);
      }
      ++k;
    });
    std::vector<long> offsets;
    // With kAt the other genes' moves are really made and handed over with their rows, so the
    // callback for unmade moves must stay silent.
    const long insertions = GeneInsertionsWhere(
        s.P(), s.A(), K, total, 0,
        [&](int g) { return chosenGene[g] != 0 ? GeneMoves::kAll : GeneMoves::kAt; }, at, offsets,
        [&](long index, const RowChange&) { seen.emplace_back(index, s.partner); },
        [](long) { ADD_FAILURE() << "a move counted unmade"; });
    EXPECT_EQ(insertions, k);
    ExpectSameMoves(seen, expected);
    EXPECT_TRUE(WellFormed(s));
    const std::vector<int32_t> rowsBefore = rows();
    std::vector<long> made, counted;
    // With kAtUnmade the other genes' moves are reported by position alone, and their insertion
    // alone is not reported. Take gene 3 going into +1 +2 L with only +2 listed: kAt meets
    // positions 0, 5 and 6, whereas kAtUnmade counts 5 and 6. The return value is still the number
    // of all moves.
    const long unmade = GeneInsertionsWhere(
        s.P(), s.A(), K, total, 0,
        [&](int g) { return chosenGene[g] != 0 ? GeneMoves::kAll : GeneMoves::kAtUnmade; }, at, offsets,
        [&](long index, const RowChange&) { made.push_back(index); },
        [&](long position) { counted.push_back(position); });
    EXPECT_EQ(unmade, k);
    EXPECT_EQ(made, expectedMade);
    EXPECT_EQ(counted, expectedCounted);
    EXPECT_EQ(rows(), rowsBefore);
  }
}

TEST(GeneRemovals, CutsTheGeneOutAndJoinsItsNeighbours) {
  struct Case {
    const char* structure;
    int gene;
    const char* after;
  };
  // Removing gene 2 from +1 +2 +3 L joins +1 with -3. At an end of the chromosome the one
  // neighbour becomes free instead. In the circle +1 +2 C both neighbours of gene 1 belong to gene
  // 2, so its own ends are joined and it becomes a circle alone.
  const Case cases[] = {
      {"+1 +2 +3 L", 2, "+1 +3 L"},
      {"+1 +2 +3 L", 3, "+1 +2 L"},
      {"+1 +2 +3 L", 1, "+2 +3 L"},
      {"+1 C; +2 L", 1, "+2 L"},
      {"+1 L; +2 L", 1, "+2 L"},
      {"+1 +2 C", 1, "+2 C"},
      {"+1 L", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.structure);
    Structure s = MakeStructure(3, c.structure);
    const Structure original = s;
    // Deliberately not the number of genes in the structure: the enumerator takes one off the
    // caller's total for each move and puts it back, and does not recount the rows.
    int total = 10;
    std::vector<Structure> seen;
    GeneRemovals(
        s.P(), s.A(), 3, total, [&](int g) { return g == c.gene; },
        [&](const RowChange&) {
          seen.push_back(s);
          EXPECT_EQ(total, 9);
        });
    ASSERT_EQ(seen.size(), 1u);
    const Structure expected = MakeStructure(3, c.after);
    EXPECT_EQ(seen[0].partner, expected.partner);
    EXPECT_EQ(seen[0].absence, expected.absence);
    EXPECT_EQ(s.partner, original.partner);
    EXPECT_EQ(s.absence, original.absence);
    EXPECT_EQ(total, 10);
  }
}

TEST(GeneInsertions, WorkedOrderOfGeneThreeIntoALinearChromosome) {
  Structure s = MakeStructure(3, "+1 +2 L");
  int total = 2;
  std::vector<std::vector<int32_t>> seen;
  GeneInsertions(s.P(), s.A(), 3, total, [&](const RowChange&) {
    seen.push_back(Partners(s));
    // While the callback runs the gene counts as present everywhere: in its flag, in the row's
    // count and in the caller's total.
    EXPECT_EQ(s.A()[3], 0);
    EXPECT_EQ(s.A()[kPresentCount], 3);
    EXPECT_EQ(total, 3);
  });
  // The gene alone comes first, then two orientations at -1, at +1 and at +2. Nothing is met at
  // -2, because the gap between +1 and -2 was already filled from +1.
  const char* expected[] = {"+1 +2 L; +3 L", "+3 +1 +2 L", "-3 +1 +2 L", "+1 -3 +2 L",
                            "+1 +3 +2 L",    "+1 +2 -3 L", "+1 +2 +3 L"};
  ASSERT_EQ(seen.size(), 7u);
  for (size_t k = 0; k < 7; ++k) EXPECT_EQ(seen[k], Partners(MakeStructure(3, expected[k]))) << k;
  EXPECT_EQ(total, 2);
}

TEST(GeneInsertions, BesideAOneGeneCircleAndWithNothingPresent) {
  Structure circle = MakeStructure(2, "+1 C");
  int total = 1;
  std::vector<std::vector<int32_t>> seen;
  GeneInsertions(circle.P(), circle.A(), 2, total,
                 [&](const RowChange&) { seen.push_back(Partners(circle)); });
  // The gene alone and its two orientations in the circle's single join, which is opened from -1
  // and not again from +1.
  ASSERT_EQ(seen.size(), 3u);
  // At -1: the circle of two genes P[-1] = +2, P[+2] = -1, P[-2] = +1, P[+1] = -2.
  EXPECT_EQ(seen[1], Partners(MakeStructure(2, "+1 +2 C")));
  Structure empty = MakeStructure(3, "");
  int none = 0;
  int count = 0;
  GeneInsertions(empty.P(), empty.A(), 3, none, [&](const RowChange&) { ++count; });
  // With nothing present there is no place to insert beside, so each of the three absent genes
  // gives only its insertion alone.
  EXPECT_EQ(count, 3);
  Structure full = MakeStructure(2, "+1 +2 L");
  int all = 2;
  GeneInsertions(full.P(), full.A(), 2, all, [&](const RowChange&) { ++count; });
  // No gene is absent, so nothing is met and the count carried over from the empty structure stays
  // at 3.
  EXPECT_EQ(count, 3);
}

TEST(Moves, EveryFamilyRestoresTheRowsAndHandsOnlyPairings) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 300; ++trial) {
    const int K = 1 + static_cast<int>(random() % 7);
    const std::string text = testing_support::RandomStructureText(random, K, 3, 3);
    Structure s = MakeStructure(K, text);
    const Structure original = s;
    int total = 100;
    int candidates = 0;
    auto check = [&](const RowChange&) {
      ++candidates;
      EXPECT_TRUE(WellFormed(s)) << text;
    };
    // The three families run one after another on the same rows, so each relies on the one before
    // having undone its last move.
    AdjacencyMoves(s.P(), s.A(), K, 3, check);
    GeneRemovals(
        s.P(), s.A(), K, total, [&](int g) { return g % 2 == 1; }, check);
    GeneInsertions(s.P(), s.A(), K, total, check);
    EXPECT_EQ(s.partner, original.partner) << text;
    EXPECT_EQ(s.absence, original.absence) << text;
    EXPECT_EQ(total, 100);
  }
}

}  // namespace
}  // namespace ancestral
