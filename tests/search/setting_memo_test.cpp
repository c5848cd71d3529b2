#include "search/setting_memo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "support.h"

namespace ancestral {
namespace {

// A start is found again only when every internal row and the gene total are the same; leaf
// rows do not enter it.
TEST(SettingMemo, FindsOnlyTheSameStart) {
  const TreeModel tree = testing_support::MakeTree("((1,2),3);");
  SearchState state = MakeSearchState(tree.lastIndex + 1, 2);
  SettingMemo memo;
  state.totalGeneCount = 4;
  EXPECT_EQ(FindSettingStart(tree, state, memo), nullptr);
  RememberSettingStart(state.totalGeneCount, memo);

  struct Case {
    const char* name;
    std::function<void(SearchState&)> change;
    bool found;
  };
  const Case cases[] = {
      {"the same start", [](SearchState&) {}, true},
      {"a leaf row differs", [](SearchState& s) { s.current.Partner(2)[1] = -2; }, true},
      {"an internal partner entry differs", [](SearchState& s) { s.current.Partner(1)[1] = -2; }, false},
      {"an internal absence flag differs", [](SearchState& s) { s.current.Absence(0)[2] = 1; }, false},
      {"the gene total differs", [](SearchState& s) { s.totalGeneCount = 3; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SearchState changed = state;
    c.change(changed);
    const SettingMemo::Entry* entry = FindSettingStart(tree, changed, memo);
    EXPECT_EQ(entry != nullptr, c.found);
    if (entry != nullptr) {
      EXPECT_EQ(entry, &memo.entries.front());
    }
  }
}

// From the first entry, each next the nearest of those left, counted in differing entries; a tie
// goes to the earlier entry, and every entry comes exactly once.
TEST(SearchOrder, TakesTheNearestStartLeftEachTime) {
  struct Case {
    const char* name;
    std::vector<std::vector<int32_t>> rows;
    std::vector<int> order;
  };
  const Case cases[] = {
      {"no entry", {}, {}},
      {"one entry", {{1, 2}}, {0}},
      {"nearest first", {{0, 0, 0, 0}, {1, 1, 1, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}}, {0, 2, 3, 1}},
      {"ties to the earlier", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {0, 1, 3, 2}},
      {"the nearest of the last, not of the first",
       {{0, 0, 0}, {0, 1, 1}, {1, 0, 0}, {1, 1, 1}},
       {0, 2, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingMemo memo;
    for (const std::vector<int32_t>& r : c.rows) {
      SettingMemo::Entry e;
      e.rows = r;
      memo.entries.push_back(e);
    }
    EXPECT_EQ(SearchOrder(memo), c.order);
  }
}

}  // namespace
}  // namespace ancestral
