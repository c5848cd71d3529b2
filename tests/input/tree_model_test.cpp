/*
 * Tests the two steps from tree text to a usable tree: tokenizing, which gives each bracket and
 * leaf an index, and building, which links those indices into parents and children. Building works
 * on the model that tokenizing filled, so the tests call them in that order. Faulty labels come
 * back as error lines from the first step, while a faulty bracket structure comes back as a
 * non-empty message from the second.
 */
#include "input/tree_model.h"

#include <gtest/gtest.h>

namespace ancestral {
namespace {

// Spaces may lead but not follow, and "$", "x" and "0x" introduce hexadecimal. The range is
// checked on the signed value, not the bit pattern: -2147483648 passes, while 2147483648 and
// $80000000 do not.
TEST(ParseLeafLabel, AcceptsOnlyWholeSigned32BitIntegers) {
  struct Case {
    const char* label;
    bool ok;
  };
  const Case cases[] = {
      {"1", true},          {"00003", true},        {"+4", true},          {"-2", true},
      {" 7", true},         {"\t7", false},         {"$1F", true},         {"x1f", true},
      {"X1F", true},        {"0x10", true},         {"0X10", true},        {"-$10", true},
      {"2147483647", true}, {"-2147483648", true},  {"2147483648", false}, {"-2147483649", false},
      {"$80000000", false}, {"99999999999", false}, {"", false},           {"  ", false},
      {"+", false},         {"-", false},           {"$", false},          {"0x", false},
      {"1 ", false},        {"1a", false},          {"a", false},          {"1.5", false},
      {"$G", false},        {"12x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ParseLeafLabel(c.label), c.ok);
  }
}

TEST(TokenizeTree, TokensLeafCountAndErrorLines) {
  struct Case {
    const char* text;
    // An opening bracket is -1, a leaf 0 and a closing bracket -2.
    std::vector<int> kinds;
    // Counts only labels that parse: "(1,x);" has two leaf tokens but a count of 1. Its error
    // names position 4, the 1-based place where the label x starts.
    int leafCount;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"(1:0.5,(2:0.3,3:0.2):0.1);", {-1, 0, -1, 0, 0, -2, -2}, 3, {}},
      {"((1,2),3);", {-1, -1, 0, 0, -2, 0, -2}, 3, {}},
      {"( 1, 2)", {-1, 0, 0, -2}, 2, {}},
      {"(1:2.0,2:3.5)root;", {-1, 0, 0, -2}, 2, {}},
      {"(1,x);", {-1, 0, 0, -2}, 1, {"number in the position 4 is not correct!"}},
      {"(1 ,2)", {-1, 0, 0, -2}, 1, {"number in the position 2 is not correct!"}},
      {"(,1)", {-1, 0, 0, -2}, 1, {"number in the position 2 is not correct!"}},
      // Only spaces are skipped before a label, not a tab.
      {"(\t1,2);", {-1, 0, 0, -2}, 1, {"number in the position 2 is not correct!"}},
      // The blank after the comma starts a label that runs through the "(".
      {"(1, (2,3))", {-1, 0, 0, -1, 0, 0, -2, -2}, 3, {"number in the position 4 is not correct!"}},
      {"((1),2)", {-1, -1, 0, -2, 0, -2}, 2, {}},
      {"", {}, 0, {}},
      // A label at the very end of the text ends there.
      {"(1,2", {-1, 0, 0}, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TreeModel tree;
    EXPECT_EQ(TokenizeTree(c.text, tree), c.errors);
    EXPECT_EQ(tree.nodeKind, c.kinds);
    EXPECT_EQ(tree.parsedLeafCount, c.leafCount);
  }
}

// Node indices are token positions, and closing brackets use them up too. In "((1,2),3);" the
// inner ")" is 4, so leaf 3 is node 5 and the outer ")" is 6. `closedNode` leads from a ")" back
// to its "(".
TEST(BuildTree, ParentsChildrenAndClosingMarks) {
  TreeModel tree;
  TokenizeTree("((1,2),3);", tree);
  ASSERT_EQ(BuildTree(tree), "");
  EXPECT_EQ(tree.lastIndex, 6);
  EXPECT_EQ(tree.parentNode[0], -1);
  EXPECT_EQ(tree.parentNode[1], 0);
  EXPECT_EQ(tree.parentNode[2], 1);
  EXPECT_EQ(tree.parentNode[3], 1);
  EXPECT_EQ(tree.parentNode[5], 0);
  EXPECT_EQ(tree.childList[0], (std::vector<int>{1, 5}));
  EXPECT_EQ(tree.childList[1], (std::vector<int>{2, 3}));
  EXPECT_EQ(tree.closedNode[4], 1);
  EXPECT_EQ(tree.closedNode[6], 0);
  EXPECT_EQ(tree.ChildCount(2), 0);
}

// A node with a single child is not merged into its parent, and four children are not split into
// pairs.
TEST(BuildTree, OneChildNodesAndPolytomiesStay) {
  TreeModel tree;
  TokenizeTree("((1),2,3,4);", tree);
  ASSERT_EQ(BuildTree(tree), "");
  EXPECT_EQ(tree.childList[1], (std::vector<int>{2}));
  EXPECT_EQ(tree.childList[0], (std::vector<int>{1, 4, 5, 6}));
}

// Labels as written and lengths per node: a leaf's after its label, an internal node's after its
// ")" and its internal label; the closing marks keep none.
TEST(BuildTree, LabelsAndBranchLengthsPerNode) {
  TreeModel tree;
  TokenizeTree("( 1:0.5,(2,3:2e-1)x:7,4):1;", tree);
  ASSERT_EQ(BuildTree(tree), "");
  // Leaf 1 keeps its leading blank, and the internal label x is not stored at all. Lengths stay
  // text, so "2e-1" comes back unchanged.
  EXPECT_EQ(tree.labelText, (std::vector<std::string>{"", " 1", "", "2", "3", "", "4", ""}));
  EXPECT_EQ(tree.branchLength, (std::vector<std::string>{"1", "0.5", "7", "", "2e-1", "", "", ""}));
}

// Covers empty text, a lone leaf, brackets left open or closed too often, and anything that
// follows the closed root. Only a non-empty message is required, not its wording.
TEST(BuildTree, RejectsTextsWithoutOneRoot) {
  const char* texts[] = {"", ";", "1", "(1,2", "((1,2)", "(1,2))", "(1,2),3", "(1,2)(3,4)", ")(1,2)"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    TreeModel tree;
    TokenizeTree(text, tree);
    EXPECT_NE(BuildTree(tree), "");
  }
}

}  // namespace
}  // namespace ancestral
