#include "search/structures.h"

#include <gtest/gtest.h>

#include "support.h"

namespace ancestral {
namespace {

TEST(BuildPartnerRow, FromLeafMatricesAndLastWriteWins) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> cells;  // set symmetrically unless `oneSided`
    bool oneSided;
    std::vector<int> expected;               // entries -3..3
  };
  const Case cases[] = {
      {"no adjacency", {}, false, {0, 0, 0, 0, 0, 0, 0}},
      // Linear +1 +2 -3.
      {"linear", {{1, -2}, {2, 3}}, false, {0, 1, 0, 0, -2, 3, 2}},
      // Circular +1 +2 over genes 1 and 2 only.
      {"circular", {{1, -2}, {2, -1}}, false, {0, 1, 2, 0, -2, -1, 0}},
      // Row -1 holds two partners: the later write (j = 2) wins for entry -1.
      {"not a pairing", {{-1, 1}, {-1, 2}}, false, {0, 0, 2, 0, -1, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeModel tree = testing_support::MakeTree("(1,2);");
    NodeTables tables = MakeNodeTables(tree, 3);
    StructureStore store = MakeStructureStore(tree.lastNode + 1, 3);
    for (auto [a, b] : c.cells) tables.Cell(1, a, b) = tables.Cell(1, b, a) = 1;
    BuildPartnerRow(tables, 1, store);
    EXPECT_EQ(std::vector<int>(store.Partner(1) - 3, store.Partner(1) + 4), c.expected);
  }
}

TEST(CopyInternalRows, MovesOnlyInternalNodesRows) {
  TreeModel tree = testing_support::MakeTree("((1,2),3);");
  StructureStore from = MakeStructureStore(tree.lastNode + 1, 2);
  StructureStore to = MakeStructureStore(tree.lastNode + 1, 2);
  for (int32_t& v : from.partner) v = 7;
  for (int32_t& v : from.absence) v = 1;
  CopyInternalRows(tree, from, to);
  for (int n = 0; n <= tree.lastNode; ++n) {
    const int expected = tree.nodeKind[n] == kInternalNode ? 7 : 0;
    EXPECT_EQ(to.Partner(n)[-2], expected) << n;
    EXPECT_EQ(to.Absence(n)[0], expected == 7 ? 1 : 0) << n;
  }
}

}  // namespace
}  // namespace ancestral
