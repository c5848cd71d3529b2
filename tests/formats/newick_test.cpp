/*
 * Tests the Newick reader and the numbered tree text made from what it reads. Accepted texts are
 * checked twice, for the leaf names kept in the tree and for the text in which leaves are replaced
 * by numbers. Refused texts are checked for message, place and hint. The last test uses a very
 * deep tree.
 */
#include "formats/newick.h"

#include <gtest/gtest.h>

namespace ancestral {
namespace {

// The leaves' names in text order.
std::vector<std::string> LeafNames(const NewickTree& tree) {
  std::vector<std::string> names;
  // Index order is taken as text order, so the reader must store leaves as it meets them.
  for (int n = 0; n < static_cast<int>(tree.nodes.size()); ++n) {
    if (tree.IsLeaf(n)) names.push_back(tree.nodes[n].name);
  }
  return names;
}

TEST(ParseNewick, ReadsNamedTrees) {
  struct Case {
    const char* text;
    std::vector<std::string> leaves;
    std::string numbered;  // as "input.tre" gets it
  };
  // Quotes, comments and inner labels vanish from the numbered text, but branch lengths keep their
  // spelling: 2e-3 stays 2e-3. In an unquoted name an underscore reads as a blank, and a doubled
  // quote inside quotes as one.
  const Case cases[] = {
      {"((A,B),C);", {"A", "B", "C"}, "((1,2),3);"},
      {"((A:0.1,B:2e-3)ab:0.5,C:1);", {"A", "B", "C"}, "((1:0.1,2:2e-3):0.5,3:1);"},
      {"('Homo sapiens','it''s',Mus_musculus);", {"Homo sapiens", "it's", "Mus musculus"}, "(1,2,3);"},
      {"[a comment] (A[x],\n  B\n) [end];\n", {"A", "B"}, "(1,2);"},
      {"(\n(A,\nB),\r\n(C));", {"A", "B", "C"}, "((1,2),(3));"},
      {"((A,B),C)", {"A", "B", "C"}, "((1,2),3);"},  // no final ";"
      {"(A,B):0.0;", {"A", "B"}, "(1,2):0.0;"},
      {"('a(b)':1,'x,y;z');", {"a(b)", "x,y;z"}, "(1:1,2);"},
      {"\xEF\xBB\xBF(A,B);", {"A", "B"}, "(1,2);"},  // a byte-order mark
      {"(A[x [nested] y],B);", {"A", "B"}, "(1,2);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NewickTree tree;
    TextProblem problem;
    ASSERT_TRUE(ParseNewick(c.text, tree, problem)) << problem.what;
    EXPECT_EQ(LeafNames(tree), c.leaves);
    EXPECT_EQ(NumberedTreeText(tree), c.numbered);
  }
}

TEST(ParseNewick, ProblemsSayWhereAndWhat) {
  struct Case {
    const char* text;
    int line, column;
    std::string what;
  };
  // For unclosed parentheses the innermost open one is named: in "((A,(B,C)" the one at column 5
  // is closed, so column 2 is reported, with 1 before it.
  const Case cases[] = {
      {"", 1, 1, "the file holds no tree"},
      {"  A;", 1, 3, "the tree does not start with \"(\""},
      {"((A,B),C", 1, 1, "this \"(\" is never closed"},
      {"((A,(B,C)", 1, 2, "this \"(\" is never closed (nor 1 before it)"},
      {"((A,B),C));", 1, 10, "\")\" after the root's closing \")\""},
      {"(A,,B);", 1, 4, "a leaf without a name"},
      {"(A,());", 1, 5, "a leaf without a name"},
      {"(A,B);\n(C,D);", 2, 1, "text after the tree's final \";\""},
      {"(A:x,B);", 1, 4, "the branch length \"x\" is not a number"},
      {"(Homo sapiens,B);", 1, 7, "\"s\" where \",\" or \")\" should follow a node"},
      {"('A,B);", 1, 2, "a quoted name that is never closed"},
      {"(A,B)[note;", 1, 6, "a comment \"[\" that is never closed"},
      {"(A,B)[a [b] c;", 1, 6, "a comment \"[\" that is never closed"},
      {"(\"Homo sapiens\",B);", 1, 8, "\"s\" where \",\" or \")\" should follow a node"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NewickTree tree;
    TextProblem problem;
    ASSERT_FALSE(ParseNewick(c.text, tree, problem));
    EXPECT_EQ(problem.what, c.what);
    EXPECT_EQ(problem.at.line, c.line);
    EXPECT_EQ(problem.at.column, c.column);
    EXPECT_FALSE(problem.hint.empty());
    // Double quotes do not quote a name, so just the text that opens with one must get the hint
    // about single quotes.
    EXPECT_EQ(problem.hint.find("single quotes") != std::string::npos,
              std::string_view(c.text).starts_with("(\""));
  }
}

TEST(ParseNewick, DeepNestingNeedsNoDeepRecursion) {
  std::string text;
  for (int k = 0; k < 100000; ++k) text += "(";
  // Leaf A plus B0 to B99999 makes 100001 leaves, nested 100000 deep; a reader using one call per
  // level could run out of stack.
  text += "A";
  for (int k = 0; k < 100000; ++k) text += ",B" + std::to_string(k) + ")";
  NewickTree tree;
  TextProblem problem;
  ASSERT_TRUE(ParseNewick(text + ";", tree, problem)) << problem.what;
  EXPECT_EQ(LeafNames(tree).size(), 100001u);
  const std::string numbered = NumberedTreeText(tree);
  EXPECT_EQ(numbered.substr(0, 6), "((((((");
  EXPECT_EQ(numbered.substr(numbered.size() - 9), ",100001);");
}

}  // namespace
}  // namespace ancestral
