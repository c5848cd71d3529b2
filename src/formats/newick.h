// Trees in Newick notation with named leaves: quoted names (single quotes, '' for a quote),
// branch lengths, internal labels, [...] comments, a final ";", spread over any number of lines.
#pragma once
#include <string>
#include <vector>

#include "formats/text_position.h"

namespace ancestral {

struct NewickNode {
  std::string name;          // quotes removed, "_" of an unquoted name read as a blank; may be empty inside
  std::string branchLength;  // the text after ":", empty when none
  int parent = -1;
  std::vector<int> children;  // in text order
  TextPosition at;            // where the node's name (or, for an unnamed node, its "(") starts
};

// Nodes in the order of their start in the text: the root is node 0, a parent comes before its
// children, and the leaves appear in text order.
struct NewickTree {
  std::vector<NewickNode> nodes;

  bool IsLeaf(int node) const { return nodes[node].children.empty(); }
};

// Parses one tree. Returns false and fills `problem` when the text is not one well-formed tree
// whose root is in parentheses and whose leaves all have names.
bool ParseNewick(const std::string& text, NewickTree& tree, TextProblem& problem);

// The tree in the notation "input.tre" reads: the same topology and branch lengths, internal
// labels and comments dropped, leaf k (in text order) labelled k.
std::string NumberedTreeText(const NewickTree& tree);

}  // namespace ancestral
