// Settings of the sweep whose inference and repair give structures already searched from.
//
// The improvement loop is a function of the starting structures alone (the internal nodes'
// rows and the gene total): from the same start it scores the same structures in the same
// order. Its only effect that outlives a setting is to lower bestCost and refill the best
// store, and a second run from the same start cannot do either, since bestCost is already at most
// the lowest score of the first. Such a setting is therefore skipped.
#pragma once
#include <cstdint>
#include <vector>

#include "search/structures.h"

namespace ancestral {

struct SettingMemo {
  struct Entry {
    uint64_t hash = 0;
    int totalGeneCount = 0;
    std::vector<int32_t> rows;  // the internal nodes' rows, as PackInternalRows lays them out
  };
  std::vector<Entry> entries;
  std::vector<int32_t> start;  // the current setting's start, being looked up
  uint64_t startHash = 0;
};

// Takes the current setting's starting structures; returns the entry of an earlier setting
// that started from exactly them, or nullptr.
const SettingMemo::Entry* FindSettingStart(const TreeModel& tree, const SearchState& state,
                                           SettingMemo& memo);

// Remembers the start taken by the last FindSettingStart.
void RememberSettingStart(int totalGeneCount, SettingMemo& memo);

// Of the memo's entries not `taken` (one flag per entry), the one whose start differs from entry
// `last`'s in the fewest rows' entries, ties to the earlier; -1 when all are taken. A searcher
// keeps its caches from the search before, and the first pass of the next costs about what
// differs; the order of the searches changes nothing else, since each depends only on its start.
int NearestStart(const SettingMemo& memo, const std::vector<uint8_t>& taken, int last);

// The entries in the order to hand them out: the first, then each time the nearest left.
std::vector<int> SearchOrder(const SettingMemo& memo);

// FNV-1a over packed rows, from `seed`: the memo's and the support tally's quick inequality test.
uint64_t HashRows(const std::vector<int32_t>& rows, uint32_t seed);

}  // namespace ancestral
