// The three families of local changes tried on one internal node. Each applies one change to
// the node's partner row (pointer to entry 0) and absence row (slot 0 the node's gene count),
// calls tryCandidate(change) with it applied, and undoes it cell by cell before the next. On
// return the rows and the gene total are as on entry.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/node_tables.h"

namespace ancestral {

// What a candidate changed in the node's partner row: the extremities whose entries
// differ (at most four) when only adjacencies changed; count -1 when the gene content changed
// (for a gene removed, the gene and its two former neighbours).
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

// One move on the partner row, tried and undone: a join of free i and j, a cut of i-x, a
// re-attach of i (cut from x) to free j, an exchange of i-x, j-y into i-y, j-x.
template <class Try>
void TryJoin(int32_t* partner, int i, int j, Try&& tryCandidate) {
  partner[i] = j;
  partner[j] = i;
  tryCandidate(RowChange{{i, j, 0, 0}, 2});
  partner[i] = 0;
  partner[j] = 0;
}

template <class Try>
void TryCut(int32_t* partner, int i, int x, Try&& tryCandidate) {
  partner[i] = 0;
  partner[x] = 0;
  tryCandidate(RowChange{{i, x, 0, 0}, 2});
  partner[i] = x;
  partner[x] = i;
}

template <class Try>
void TryReattach(int32_t* partner, int i, int x, int j, Try&& tryCandidate) {
  partner[x] = 0;
  partner[i] = j;
  partner[j] = i;
  tryCandidate(RowChange{{i, x, j, 0}, 3});
  partner[i] = x;
  partner[x] = i;
  partner[j] = 0;
}

template <class Try>
void TryExchange(int32_t* partner, int i, int x, int j, int y, Try&& tryCandidate) {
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

// The moves of AdjacencyMoves from one present extremity i, in order. A join, re-attach or
// exchange for which known(i, x, j, y) holds (x the partner of i, y that of j, 0 when free) is
// passed over: the caller has taken it into account without the rows changed.
template <bool skipRepeats, class Try, class Known>
void AdjacencyMovesFrom(int32_t* partner, const int32_t* absence, int K, int moveLevel, int i,
                        Try&& tryCandidate, Known&& known) {
  if (partner[i] == 0) {
    for (int j = i + 1; j <= K; ++j) {
      if (j == 0 || absence[std::abs(j)] != 0 || partner[j] != 0) continue;
      if (known(i, 0, j, 0)) continue;
      TryJoin(partner, i, j, tryCandidate);
    }
    return;
  }
  const int x = partner[i];
  if (!skipRepeats || i < x) TryCut(partner, i, x, tryCandidate);
  if (moveLevel <= 1) return;
  for (int j = -K; j <= K; ++j) {
    if (j == 0 || j == i || j == x || absence[std::abs(j)] != 0) continue;
    if (partner[j] == 0) {
      if (known(i, x, j, 0)) continue;
      TryReattach(partner, i, x, j, tryCandidate);
    } else if (moveLevel > 2) {
      const int y = partner[j];
      if (skipRepeats && (j < i || x < i || y < i)) continue;
      if (known(i, x, j, y)) continue;
      TryExchange(partner, i, x, j, y, tryCandidate);
    }
  }
}

template <bool skipRepeats, class Try>
void AdjacencyMovesFrom(int32_t* partner, const int32_t* absence, int K, int moveLevel, int i,
                        Try&& tryCandidate) {
  AdjacencyMovesFrom<skipRepeats>(partner, absence, K, moveLevel, i, tryCandidate,
                                  [](int, int, int, int) { return false; });
}

// Joins of two free extremities, cuts, re-attaches (moveLevel > 1) and exchanges
// (moveLevel > 2), for i from -K to K and, for each, j upward.
//
// Every adjacency is cut from both of its extremities, and every exchange of two adjacencies
// i-x, j-y into i-y, j-x is met from i, j, x and y. A repeat yields exactly the rows of its
// first meeting, so its score can never be strictly lower: with skipRepeats it is not tried.
template <bool skipRepeats = false, class Try, class Known>
void AdjacencyMoves(int32_t* partner, const int32_t* absence, int K, int moveLevel, Try&& tryCandidate,
                    Known&& known) {
  for (int i = -K; i <= K; ++i) {
    if (i == 0 || absence[std::abs(i)] != 0) continue;
    AdjacencyMovesFrom<skipRepeats>(partner, absence, K, moveLevel, i, tryCandidate, known);
  }
}

template <bool skipRepeats = false, class Try>
void AdjacencyMoves(int32_t* partner, const int32_t* absence, int K, int moveLevel, Try&& tryCandidate) {
  AdjacencyMoves<skipRepeats>(partner, absence, K, moveLevel, tryCandidate,
                              [](int, int, int, int) { return false; });
}

// Working arrays of AdjacencyMovesTouching, for K genes; grown on first use.
struct TouchingScratch {
  std::vector<int32_t> freeBefore;  // per extremity e: free present extremities below e
  std::vector<int32_t> fenwick;     // over extremities: joined ones whose partner is above the row
  std::vector<int> columns;         // the extremities that may meet the touched ones as j, sorted
};

// The moves of AdjacencyMoves<true> that touch an extremity flagged in `touched` (entry 0 in
// the middle; `touchedList` holds the flagged extremities), in the same order, applied and
// undone as there: tryCandidate(index, change) with `index` the move's position among all of
// them. Returns how many moves AdjacencyMoves<true> makes.
//
// A row whose i (or its partner) is touched is met whole. In the other rows only the j that are
// touched, or joined to a touched extremity, can give such a move; its position in the row is
// counted: the cut, the free extremities below j (each a re-attach) and, in rows that make
// exchanges, the joined extremities between i and j whose partner is above i (a Fenwick tree
// over the extremities, from which each row's i removes the one joined to it).
//
// With wholeRow(i, first, length), the rows it accepts (their moves at positions first to
// first + length - 1) are also met whole. In every row, a join, re-attach or exchange for which
// known(index, i, x, j, y) holds is passed over, as in AdjacencyMovesFrom.
template <class Try, class WholeRow, class Known>
long AdjacencyMovesTouching(int32_t* partner, const int32_t* absence, int K, int moveLevel,
                            const uint8_t* touched, const std::vector<int>& touchedList,
                            TouchingScratch& scratch, Try&& tryCandidate, WholeRow&& wholeRow,
                            Known&& known) {
  const int width = 2 * K + 1;
  auto present = [&](int e) { return e != 0 && absence[std::abs(e)] == 0; };
  std::vector<int32_t>& freeBefore = scratch.freeBefore;  // entry e + K
  freeBefore.assign(static_cast<size_t>(width + 1), 0);
  for (int e = -K; e <= K; ++e) freeBefore[e + K + 1] = freeBefore[e + K] + (present(e) && partner[e] == 0);
  const int freeCount = freeBefore[width];
  std::vector<int32_t>& fenwick = scratch.fenwick;  // position e + K + 1
  fenwick.assign(static_cast<size_t>(width + 1), 0);
  auto add = [&](int e, int v) {
    for (int p = e + K + 1; p <= width; p += p & -p) fenwick[p] += v;
  };
  auto below = [&](int e) {  // active extremities <= e
    int total = 0;
    for (int p = e + K + 1; p > 0; p -= p & -p) total += fenwick[p];
    return total;
  };
  int active = 0;
  for (int e = -K; e <= K; ++e) {
    if (present(e) && partner[e] != 0) {
      add(e, 1);
      ++active;
    }
  }
  std::vector<int>& columns = scratch.columns;
  columns.clear();
  for (int t : touchedList) {
    columns.push_back(t);
    if (partner[t] != 0) columns.push_back(partner[t]);
  }
  std::sort(columns.begin(), columns.end());
  columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
  long index = 0;
  long k = 0;  // the position of the next move of a row met whole
  auto tryNext = [&](const RowChange& change) { tryCandidate(k++, change); };
  auto knownNext = [&](int a, int x, int j, int y) {
    if (!known(k, a, x, j, y)) return false;
    ++k;
    return true;
  };
  for (int i = -K; i <= K; ++i) {
    if (!present(i)) continue;
    if (partner[i] == 0) {
      const int rowLength = freeCount - freeBefore[i + K + 1];
      if (touched[i] != 0 || wholeRow(i, index, rowLength)) {
        k = index;
        AdjacencyMovesFrom<true>(partner, absence, K, moveLevel, i, tryNext, knownNext);
      } else {
        for (int j : columns) {
          if (j <= i || !present(j) || partner[j] != 0) continue;
          const long at = index + freeBefore[j + K] - freeBefore[i + K + 1];
          if (known(at, i, 0, j, 0)) continue;
          TryJoin(partner, i, j, [&](const RowChange& change) { tryCandidate(at, change); });
        }
      }
      index += rowLength;
      continue;
    }
    const int x = partner[i];
    add(x, -1);  // its partner is i, not above i, from this row on
    --active;
    const int cut = i < x ? 1 : 0;
    const bool exchanges = moveLevel > 2 && x > i;
    const int activeAbove = exchanges ? active - below(i) : 0;
    const long rowLength = cut + (moveLevel > 1 ? freeCount + activeAbove : 0);
    if (touched[i] != 0 || touched[x] != 0 || wholeRow(i, index, rowLength)) {
      k = index;
      AdjacencyMovesFrom<true>(partner, absence, K, moveLevel, i, tryNext, knownNext);
    } else if (moveLevel > 1) {
      for (int j : columns) {
        if (j == i || j == x || !present(j)) continue;
        const int y = partner[j];
        if (touched[j] == 0 && (y == 0 || touched[y] == 0)) continue;
        const long at =
            index + cut + freeBefore[j + K] + (exchanges && j > i + 1 ? below(j - 1) - below(i) : 0);
        auto tryAt = [&](const RowChange& change) { tryCandidate(at, change); };
        if (y == 0) {
          if (!known(at, i, x, j, 0)) TryReattach(partner, i, x, j, tryAt);
        } else if (exchanges && j > i && y > i) {
          if (!known(at, i, x, j, y)) TryExchange(partner, i, x, j, y, tryAt);
        }
      }
    }
    index += rowLength;
  }
  return index;
}

template <class Try, class WholeRow>
long AdjacencyMovesTouching(int32_t* partner, const int32_t* absence, int K, int moveLevel,
                            const uint8_t* touched, const std::vector<int>& touchedList,
                            TouchingScratch& scratch, Try&& tryCandidate, WholeRow&& wholeRow) {
  return AdjacencyMovesTouching(partner, absence, K, moveLevel, touched, touchedList, scratch, tryCandidate,
                                wholeRow, [](long, int, int, int, int) { return false; });
}

template <class Try>
long AdjacencyMovesTouching(int32_t* partner, const int32_t* absence, int K, int moveLevel,
                            const uint8_t* touched, const std::vector<int>& touchedList,
                            TouchingScratch& scratch, Try&& tryCandidate) {
  return AdjacencyMovesTouching(partner, absence, K, moveLevel, touched, touchedList, scratch, tryCandidate,
                                [](int, long, long) { return false; });
}

// Removal of every present gene g that some child lacks: g is cut out and its neighbours
// joined. `childLacksGene(g)` answers for the node's children. Only the removals with
// wanted(g) are made, each as tryCandidate(position, change), the positions counted from `index`
// over all of them; returns the position after the last.
template <class ChildLacks, class Wanted, class Try>
long GeneRemovalsWhere(int32_t* partner, int32_t* absence, int K, int& totalGeneCount,
                       ChildLacks&& childLacksGene, long index, Wanted&& wanted, Try&& tryCandidate) {
  for (int g = 1; g <= K; ++g) {
    if (absence[g] != 0 || !childLacksGene(g)) continue;
    if (!wanted(g)) {
      ++index;
      continue;
    }
    const int a = partner[-g];
    const int b = partner[g];
    absence[g] = 1;
    --absence[kPresentCount];
    --totalGeneCount;
    partner[-g] = 0;
    partner[g] = 0;
    if (a != 0 && a != g) partner[a] = b;
    if (b != 0 && b != -g) partner[b] = a;
    tryCandidate(index++, RowChange{{g, a, b, 0}, -1});
    partner[-g] = a;
    partner[g] = b;
    if (a != 0) partner[a] = -g;
    if (b != 0) partner[b] = g;
    absence[g] = 0;
    ++absence[kPresentCount];
    ++totalGeneCount;
  }
  return index;
}

template <class ChildLacks, class Try>
void GeneRemovals(int32_t* partner, int32_t* absence, int K, int& totalGeneCount, ChildLacks&& childLacksGene,
                  Try&& tryCandidate) {
  GeneRemovalsWhere(
      partner, absence, K, totalGeneCount, childLacksGene, 0, [](int) { return true; },
      [&](long, const RowChange& change) { tryCandidate(change); });
}

// Insertion of every absent gene g: alone, then at the tail and the head of every present
// gene h, inserted into a joined extremity head first, attached to a free one by its head
// and then by its tail.
//
// Every absent gene's moves take the same number of positions. movesOf(g) chooses which of g's
// moves are met: with kAll every one is made; with kAt only those at the extremities `at`
// (present ones, in trial order: by gene, tail first), and the gene alone before them when there
// are any; with kAtUnmade the same moves at `at` are only counted, atPosition(position) for each
// in order (their changes are known to the caller), and none is made. Each move made is
// tryCandidate(position, change), the positions counted from `index` over all the moves; returns
// the position after the last. `offsets` is working space.
enum class GeneMoves : uint8_t { kAll, kAt, kAtUnmade };

template <class MovesOf, class Try, class AtPosition>
long GeneInsertionsWhere(int32_t* partner, int32_t* absence, int K, int& totalGeneCount, long index,
                         MovesOf&& movesOf, const std::vector<int>& at, std::vector<long>& offsets,
                         Try&& tryCandidate, AtPosition&& atPosition) {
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
  // Where each extremity's moves start within a gene's moves: after the gene alone, one move
  // per joined extremity and two per free one.
  offsets.assign(static_cast<size_t>(2 * K + 1), 0);
  long length = 1;
  for (int h = 1; h <= K; ++h) {
    if (absence[h] != 0) continue;
    for (int e : {-h, h}) {
      offsets[static_cast<size_t>(e + K)] = length;
      length += partner[e] != 0 ? 1 : 2;
    }
  }
  auto insertAt = [&](int g, int e, long first) {
    const int x = partner[e];
    if (x != 0) {
      makePresent(g);
      partner[e] = g;
      partner[g] = e;
      partner[-g] = x;
      partner[x] = -g;
      tryCandidate(first, RowChange{{e, g, -g, x}, 4, ChangeBase::kFromInsertionBase});
      partner[e] = x;
      partner[x] = e;
      partner[g] = 0;
      partner[-g] = 0;
      makeAbsent(g);
      return;
    }
    makePresent(g);
    partner[e] = g;
    partner[g] = e;
    tryCandidate(first, RowChange{{e, g, 0, 0}, 2, ChangeBase::kFromInsertionBase});
    partner[e] = 0;
    partner[g] = 0;
    makeAbsent(g);
    makePresent(g);
    partner[e] = -g;
    partner[-g] = e;
    tryCandidate(first + 1, RowChange{{e, -g, 0, 0}, 2, ChangeBase::kFromInsertionBase});
    partner[e] = 0;
    partner[-g] = 0;
    makeAbsent(g);
  };
  for (int g = 1; g <= K; ++g) {
    if (absence[g] != 1) continue;
    const GeneMoves moves = movesOf(g);
    if (moves == GeneMoves::kAtUnmade) {
      for (int e : at) {
        const long first = index + offsets[static_cast<size_t>(e + K)];
        atPosition(first);
        if (partner[e] == 0) atPosition(first + 1);
      }
      index += length;
      continue;
    }
    const bool whole = moves == GeneMoves::kAll;
    if (whole || !at.empty()) {
      makePresent(g);
      tryCandidate(index, RowChange{{g, -g, 0, 0}, -1, ChangeBase::kInsertionBase});
      makeAbsent(g);
    }
    if (whole) {
      for (int h = 1; h <= K; ++h) {
        if (absence[h] != 0) continue;
        for (int e : {-h, h}) insertAt(g, e, index + offsets[static_cast<size_t>(e + K)]);
      }
    } else {
      for (int e : at) insertAt(g, e, index + offsets[static_cast<size_t>(e + K)]);
    }
    index += length;
  }
  return index;
}

template <class Try>
void GeneInsertions(int32_t* partner, int32_t* absence, int K, int& totalGeneCount, Try&& tryCandidate) {
  std::vector<long> offsets;
  GeneInsertionsWhere(
      partner, absence, K, totalGeneCount, 0, [](int) { return GeneMoves::kAll; }, {}, offsets,
      [&](long, const RowChange& change) { tryCandidate(change); }, [](long) {});
}

}  // namespace ancestral
