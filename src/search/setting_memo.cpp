#include "search/setting_memo.h"

namespace ancestral {

namespace {

uint64_t HashRows(const std::vector<int32_t>& rows, int totalGeneCount) {
  uint64_t h = 1469598103934665603ull ^ static_cast<uint32_t>(totalGeneCount);
  for (int32_t v : rows) {
    h ^= static_cast<uint32_t>(v);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

const SettingMemo::Entry* FindSettingStart(const TreeModel& tree, const SearchState& state,
                                           SettingMemo& memo) {
  const StructureStore& s = state.current;
  const int K = s.geneCount;
  memo.start.clear();
  for (int n = 0; n <= tree.lastNode; ++n) {
    if (tree.nodeKind[n] != kInternalNode) continue;
    memo.start.insert(memo.start.end(), s.Partner(n) - K, s.Partner(n) + K + 1);
    memo.start.insert(memo.start.end(), s.Absence(n), s.Absence(n) + K + 1);
  }
  memo.startHash = HashRows(memo.start, state.totalGeneCount);
  for (const SettingMemo::Entry& e : memo.entries) {
    if (e.hash == memo.startHash && e.totalGeneCount == state.totalGeneCount && e.rows == memo.start)
      return &e;
  }
  return nullptr;
}

void RememberSettingStart(int totalGeneCount, std::string trace, SettingMemo& memo) {
  SettingMemo::Entry e;
  e.hash = memo.startHash;
  e.totalGeneCount = totalGeneCount;
  e.rows = memo.start;
  e.trace = std::move(trace);
  memo.entries.push_back(std::move(e));
}

}  // namespace ancestral
