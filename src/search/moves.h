// The three families of local changes tried on one internal node. Each applies one change to
// the node's rows P (PartnerArray, pointer to entry 0) and A (GeneAbsence, slot 0 the node's
// gene count), calls tryCandidate(change) with it applied, and undoes it cell by cell before the
// next. On return the rows and the gene total are as on entry.
#pragma once
#include <cstdint>
#include <cstdlib>

namespace ancestral {

// What a candidate changed in the node's PartnerArray row: the extremities whose entries
// differ (at most four) when only adjacencies changed; count -1 when the gene content changed.
struct RowChange {
  int extremities[4];
  int count;
};
inline constexpr RowChange kContentChange{{0, 0, 0, 0}, -1};

// Joins of two free extremities, cuts, re-attaches (MoveLevel > 1) and exchanges
// (MoveLevel > 2), for i from -K to K and j in the documented order.
//
// Every adjacency is cut from both of its extremities, and every exchange of two adjacencies
// i-x, j-y into i-y, j-x is met from i, j, x and y. A repeat yields exactly the rows of its
// first meeting, so its score can never be strictly lower: with skipRepeats it is not tried.
template <bool skipRepeats = false, class Try>
void AdjacencyMoves(int32_t* P, const int32_t* A, int K, int moveLevel, Try&& tryCandidate) {
  for (int i = -K; i <= K; ++i) {
    if (i == 0 || A[std::abs(i)] != 0) continue;
    if (P[i] == 0) {
      for (int j = i + 1; j <= K; ++j) {
        if (j == 0 || A[std::abs(j)] != 0 || P[j] != 0) continue;
        P[i] = j;
        P[j] = i;
        tryCandidate(RowChange{{i, j, 0, 0}, 2});
        P[i] = 0;
        P[j] = 0;
      }
      continue;
    }
    const int x = P[i];
    if (!skipRepeats || i < x) {
      P[i] = 0;
      P[x] = 0;
      tryCandidate(RowChange{{i, x, 0, 0}, 2});
      P[i] = x;
      P[x] = i;
    }
    if (moveLevel <= 1) continue;
    for (int j = -K; j <= K; ++j) {
      if (j == 0 || j == i || j == x || A[std::abs(j)] != 0) continue;
      if (P[j] == 0) {
        P[x] = 0;
        P[i] = j;
        P[j] = i;
        tryCandidate(RowChange{{i, x, j, 0}, 3});
        P[i] = x;
        P[x] = i;
        P[j] = 0;
      } else if (moveLevel > 2) {
        const int y = P[j];
        if (skipRepeats && (j < i || x < i || y < i)) continue;
        P[i] = y;
        P[y] = i;
        P[j] = x;
        P[x] = j;
        tryCandidate(RowChange{{i, x, j, y}, 4});
        P[i] = x;
        P[x] = i;
        P[j] = y;
        P[y] = j;
      }
    }
  }
}

// Removal of every present gene g that some child lacks: g is cut out and its neighbours
// joined. `childLacksGene(g)` answers for the node's children.
template <class ChildLacks, class Try>
void GeneRemovals(int32_t* P, int32_t* A, int K, int& totalGeneCount, ChildLacks&& childLacksGene,
                  Try&& tryCandidate) {
  for (int g = 1; g <= K; ++g) {
    if (A[g] != 0 || !childLacksGene(g)) continue;
    const int a = P[-g];
    const int b = P[g];
    A[g] = 1;
    --A[0];
    --totalGeneCount;
    P[-g] = 0;
    P[g] = 0;
    if (a != 0 && a != g) P[a] = b;
    if (b != 0 && b != -g) P[b] = a;
    tryCandidate(kContentChange);
    P[-g] = a;
    P[g] = b;
    if (a != 0) P[a] = -g;
    if (b != 0) P[b] = g;
    A[g] = 0;
    ++A[0];
    ++totalGeneCount;
  }
}

// Insertion of every absent gene g: alone, then at the tail and the head of every present
// gene h, inserted into a joined extremity head first, attached to a free one by its head
// and then by its tail.
template <class Try>
void GeneInsertions(int32_t* P, int32_t* A, int K, int& totalGeneCount, Try&& tryCandidate) {
  auto makePresent = [&](int g) {
    A[g] = 0;
    ++A[0];
    ++totalGeneCount;
  };
  auto makeAbsent = [&](int g) {
    A[g] = 1;
    --A[0];
    --totalGeneCount;
  };
  for (int g = 1; g <= K; ++g) {
    if (A[g] != 1) continue;
    makePresent(g);
    tryCandidate(kContentChange);
    makeAbsent(g);
    for (int h = 1; h <= K; ++h) {
      if (h == g || A[h] != 0) continue;
      for (int e : {-h, h}) {
        const int x = P[e];
        if (x != 0) {
          makePresent(g);
          P[e] = g;
          P[g] = e;
          P[-g] = x;
          P[x] = -g;
          tryCandidate(kContentChange);
          P[e] = x;
          P[x] = e;
          P[g] = 0;
          P[-g] = 0;
          makeAbsent(g);
        } else {
          makePresent(g);
          P[e] = g;
          P[g] = e;
          tryCandidate(kContentChange);
          P[e] = 0;
          P[g] = 0;
          makeAbsent(g);
          makePresent(g);
          P[e] = -g;
          P[-g] = e;
          tryCandidate(kContentChange);
          P[e] = 0;
          P[-g] = 0;
          makeAbsent(g);
        }
      }
    }
  }
}

}  // namespace ancestral
