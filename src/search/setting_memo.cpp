#include "search/setting_memo.h"

namespace ancestral {

uint64_t HashRows(const std::vector<int32_t>& rows, uint32_t seed) {
  uint64_t h = 1469598103934665603ull ^ seed;
  for (int32_t v : rows) {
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

}  // namespace ancestral
