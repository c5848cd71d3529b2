// The three families of local changes tried on one internal node. Each applies one change to
// the node's partner row (pointer to entry 0) and absence row (slot 0 the node's gene count),
// calls tryCandidate(change) with it applied, and undoes it cell by cell before the next. On
// return the rows and the gene total are as on entry.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "model/node_tables.h"

namespace ancestral {

// What a candidate changed in the node's partner row: the extremities whose entries
// differ (at most four) when only adjacencies changed; count -1 when the gene content changed.
//
// Gene insertions put one absent gene g first alone (kInsertionBase: g present, its entries
// 0), then beside each present extremity. Those later candidates (kFromInsertionBase) differ
// from the base only in the listed entries, so their distances can be derived from the base's.
enum class ChangeBase { kNodeRows, kInsertionBase, kFromInsertionBase };

struct RowChange {
  int extremities[4];
  int count;
  ChangeBase base = ChangeBase::kNodeRows;
};
inline constexpr RowChange kContentChange{{0, 0, 0, 0}, -1};

inline bool ChangesGeneContent(const RowChange& change) {
  return change.count < 0 || change.base != ChangeBase::kNodeRows;
}

// Joins of two free extremities, cuts, re-attaches (moveLevel > 1) and exchanges
// (moveLevel > 2), for i from -K to K and, for each, j upward.
//
// Every adjacency is cut from both of its extremities, and every exchange of two adjacencies
// i-x, j-y into i-y, j-x is met from i, j, x and y. A repeat yields exactly the rows of its
// first meeting, so its score can never be strictly lower: with skipRepeats it is not tried.
template <bool skipRepeats = false, class Try>
void AdjacencyMoves(int32_t* partner, const int32_t* absence, int K, int moveLevel, Try&& tryCandidate) {
  for (int i = -K; i <= K; ++i) {
    if (i == 0 || absence[std::abs(i)] != 0) continue;
    if (partner[i] == 0) {
      for (int j = i + 1; j <= K; ++j) {
        if (j == 0 || absence[std::abs(j)] != 0 || partner[j] != 0) continue;
        partner[i] = j;
        partner[j] = i;
        tryCandidate(RowChange{{i, j, 0, 0}, 2});
        partner[i] = 0;
        partner[j] = 0;
      }
      continue;
    }
    const int x = partner[i];
    if (!skipRepeats || i < x) {
      partner[i] = 0;
      partner[x] = 0;
      tryCandidate(RowChange{{i, x, 0, 0}, 2});
      partner[i] = x;
      partner[x] = i;
    }
    if (moveLevel <= 1) continue;
    for (int j = -K; j <= K; ++j) {
      if (j == 0 || j == i || j == x || absence[std::abs(j)] != 0) continue;
      if (partner[j] == 0) {
        partner[x] = 0;
        partner[i] = j;
        partner[j] = i;
        tryCandidate(RowChange{{i, x, j, 0}, 3});
        partner[i] = x;
        partner[x] = i;
        partner[j] = 0;
      } else if (moveLevel > 2) {
        const int y = partner[j];
        if (skipRepeats && (j < i || x < i || y < i)) continue;
        partner[i] = y;
        partner[y] = i;
        partner[j] = x;
        partner[x] = j;
        tryCandidate(RowChange{{i, x, j, y}, 4});
        partner[i] = x;
        partner[x] = i;
        partner[j] = y;
        partner[y] = j;
      }
    }
  }
}

// Removal of every present gene g that some child lacks: g is cut out and its neighbours
// joined. `childLacksGene(g)` answers for the node's children.
template <class ChildLacks, class Try>
void GeneRemovals(int32_t* partner, int32_t* absence, int K, int& totalGeneCount, ChildLacks&& childLacksGene,
                  Try&& tryCandidate) {
  for (int g = 1; g <= K; ++g) {
    if (absence[g] != 0 || !childLacksGene(g)) continue;
    const int a = partner[-g];
    const int b = partner[g];
    absence[g] = 1;
    --absence[kPresentCount];
    --totalGeneCount;
    partner[-g] = 0;
    partner[g] = 0;
    if (a != 0 && a != g) partner[a] = b;
    if (b != 0 && b != -g) partner[b] = a;
    tryCandidate(kContentChange);
    partner[-g] = a;
    partner[g] = b;
    if (a != 0) partner[a] = -g;
    if (b != 0) partner[b] = g;
    absence[g] = 0;
    ++absence[kPresentCount];
    ++totalGeneCount;
  }
}

// Insertion of every absent gene g: alone, then at the tail and the head of every present
// gene h, inserted into a joined extremity head first, attached to a free one by its head
// and then by its tail.
template <class Try>
void GeneInsertions(int32_t* partner, int32_t* absence, int K, int& totalGeneCount, Try&& tryCandidate) {
  auto makePresent = [&](int g) {
    absence[g] = 0;
    ++absence[kPresentCount];
    ++totalGeneCount;
  };
  auto makeAbsent = [&](int g) {
    absence[g] = 1;
    --absence[kPresentCount];
    --totalGeneCount;
  };
  for (int g = 1; g <= K; ++g) {
    if (absence[g] != 1) continue;
    makePresent(g);
    tryCandidate(RowChange{{g, -g, 0, 0}, -1, ChangeBase::kInsertionBase});
    makeAbsent(g);
    for (int h = 1; h <= K; ++h) {
      if (h == g || absence[h] != 0) continue;
      for (int e : {-h, h}) {
        const int x = partner[e];
        if (x != 0) {
          makePresent(g);
          partner[e] = g;
          partner[g] = e;
          partner[-g] = x;
          partner[x] = -g;
          tryCandidate(RowChange{{e, g, -g, x}, 4, ChangeBase::kFromInsertionBase});
          partner[e] = x;
          partner[x] = e;
          partner[g] = 0;
          partner[-g] = 0;
          makeAbsent(g);
        } else {
          makePresent(g);
          partner[e] = g;
          partner[g] = e;
          tryCandidate(RowChange{{e, g, 0, 0}, 2, ChangeBase::kFromInsertionBase});
          partner[e] = 0;
          partner[g] = 0;
          makeAbsent(g);
          makePresent(g);
          partner[e] = -g;
          partner[-g] = e;
          tryCandidate(RowChange{{e, -g, 0, 0}, 2, ChangeBase::kFromInsertionBase});
          partner[e] = 0;
          partner[-g] = 0;
          makeAbsent(g);
        }
      }
    }
  }
}

}  // namespace ancestral
