/*
 * Recognises a setting whose start has been searched from before, and puts the remembered starts
 * in an order for searching. A lookup packs and hashes the current rows into the memo; remembering
 * then files that packed start without computing it again, so the lookup must come first. The
 * order is greedy: each start is followed by the one left that differs least from it.
 */
#include "search/setting_memo.h"

#include <algorithm>
#include <cstdint>

namespace ancestral {

uint64_t HashRows(const std::vector<int32_t>& rows, uint32_t seed) {
  uint64_t h = 1469598103934665603ull ^ seed;
  for (int32_t v : rows) {
    // The cast keeps a negative value's sign bits out of the upper half: -1 is mixed in as
    // 0xFFFFFFFF.
    h ^= static_cast<uint32_t>(v);
    h *= 1099511628211ull;
  }
  return h;
}

const SettingMemo::Entry* FindSettingStart(const TreeModel& tree, const SearchState& state,
                                           SettingMemo& memo) {
  memo.start = PackInternalRows(tree, state.current);
  memo.startHash = HashRows(memo.start, static_cast<uint32_t>(state.totalGeneCount));
  for (const SettingMemo::Entry& e : memo.entries) {
    // The hash only rules entries out quickly; the full row comparison decides, so a collision
    // cannot pass for a match.
    if (e.hash == memo.startHash && e.totalGeneCount == state.totalGeneCount && e.rows == memo.start)
      return &e;
  }
  return nullptr;
}

void RememberSettingStart(int totalGeneCount, SettingMemo& memo) {
  SettingMemo::Entry e;
  e.hash = memo.startHash;
  e.totalGeneCount = totalGeneCount;
  e.rows = memo.start;
  memo.entries.push_back(std::move(e));
}

int NearestStart(const SettingMemo& memo, const std::vector<uint8_t>& taken, int last) {
  // The entries that differ, counted only while they may still be fewer than `below`.
  auto differing = [](const std::vector<int32_t>& a, const std::vector<int32_t>& b, size_t below) {
    size_t count = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (size_t k = 0, end = std::min(a.size(), b.size()); k < end && count < below; ++k) {
      count += a[k] != b[k] ? 1 : 0;
    }
    return count;
  };
  const std::vector<int32_t>& from = memo.entries[static_cast<size_t>(last)].rows;
  int nearest = -1;
  size_t fewest = SIZE_MAX;
  for (size_t e = 0; e < memo.entries.size(); ++e) {
    if (taken[e] != 0) continue;
    // Counting stops at the fewest so far, so a tie fails the test below and the earlier entry
    // stays.
    const size_t d = differing(from, memo.entries[e].rows, fewest);
    if (d < fewest) {
      fewest = d;
      nearest = static_cast<int>(e);
    }
  }
  return nearest;
}

std::vector<int> SearchOrder(const SettingMemo& memo) {
  std::vector<int> order;
  if (memo.entries.empty()) return order;
  std::vector<uint8_t> taken(memo.entries.size(), 0);
  for (int next = 0; next >= 0; next = NearestStart(memo, taken, next)) {
    order.push_back(next);
    taken[static_cast<size_t>(next)] = 1;
  }
  return order;
}

}  // namespace ancestral
