/*
 * Fills every row of one store, copies it into a fresh one, and checks that partner and absence
 * rows arrive for internal nodes alone.
 */
#include "search/structures.h"

#include <gtest/gtest.h>

#include "support.h"

namespace ancestral {
namespace {

TEST(CopyInternalRows, MovesOnlyInternalNodesRows) {
  TreeModel tree = testing_support::MakeTree("((1,2),3);");
  StructureStore from = MakeStructureStore(tree.lastIndex + 1, 2);
  StructureStore to = MakeStructureStore(tree.lastIndex + 1, 2);
  for (int32_t& v : from.partner) v = 7;
  for (int32_t& v : from.absence) v = 1;
  CopyInternalRows(tree, from, to);
  for (int n = 0; n <= tree.lastIndex; ++n) {
    // Rows not copied keep the new store's zeros, so 7 marks a copied row.
    const int expected = tree.nodeKind[n] == kInternalNode ? 7 : 0;
    EXPECT_EQ(to.Partner(n)[-2], expected) << n;
    EXPECT_EQ(to.PresentCount(n), expected == 7 ? 1 : 0) << n;
  }
}

}  // namespace
}  // namespace ancestral
