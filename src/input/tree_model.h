// The species tree: tokens of the tree text, node kinds, parents and ordered children.
//
// A node's index is the position of its token in the text, counted from 0. Kind -1 is an
// internal node (its "("), 0 a leaf, -2 a closing mark (a ")": it takes an index but is no
// node). The root is node 0; a parent's index is lower than its children's, and visiting the
// indices upward while acting at closing marks visits the internal nodes in post-order.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ancestral {

constexpr int kInternalNode = -1;
constexpr int kLeafNode = 0;
constexpr int kClosingMark = -2;

struct TreeModel {
  std::vector<int> nodeKind;
  std::vector<int> parentNode;              // -1 for the root, 0 for closing marks
  std::vector<int> closedNode;              // for a closing mark, the node it closes
  std::vector<std::vector<int>> childList;  // children in text order
  std::vector<std::string> labelText;       // a leaf's label as written (spaces kept), empty for others
  std::vector<std::string> branchLength;    // per node: the text after ":", empty when none
  // Every node, the internal ones and the leaves, each ascending (so every parent before its
  // children); filled by a successful BuildTree.
  std::vector<int> nodes, internalNodes, leaves;
  std::vector<int> tokenColumn;  // per token: where it starts in the text, from 1
  int faultToken = -1;           // after a failed BuildTree, the token at fault, if there is one
  int lastIndex = -1;            // of the last token: the root's closing mark, never a node
  int parsedLeafCount = 0;       // leaves whose label parsed

  int ChildCount(int node) const { return static_cast<int>(childList[node].size()); }
  bool IsNode(int index) const { return nodeKind[index] != kClosingMark; }
  // The nodes below a branch, one per branch: every node but the root, ascending.
  std::span<const int> Branches() const { return std::span<const int>(nodes).subspan(nodes.empty() ? 0 : 1); }
};

// True when the label is a signed 32-bit integer: leading spaces (not tabs), an optional sign, then
// decimal digits, or hexadecimal digits after "$", "x" or "0x" (either case), nothing after. The
// value goes to `number` when given.
bool ParseLeafLabel(std::string_view label, long* number = nullptr);

// Cuts the text into tokens (fills nodeKind, labelText, branchLength, tokenColumn and parsedLeafCount) and
// returns the error lines of the labels that do not parse, in text order. A leaf's label runs to the next
// ",", ")", ":" or ";"; a node's length follows the ":" after its label or after its ")" (and
// its internal label, if any).
std::vector<std::string> TokenizeTree(const std::string& text, TreeModel& tree);

// Fills lastIndex, closedNode, parentNode, childList and the node lists from nodeKind. Returns an empty
// string for a usable tree, otherwise what is wrong with it and sets faultToken where a token is at
// fault (the tables are then left consistent in size but must not be used).
std::string BuildTree(TreeModel& tree);

// Where a failed BuildTree found its fault, for messages: "line L, column C", or "line L" when no
// token is at fault; `line` is the line of the file that holds the tree text.
std::string TreeFaultPlace(const TreeModel& tree, int line);

}  // namespace ancestral
