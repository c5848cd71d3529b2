/*
 * Reads one Newick tree into a flat list of nodes, and writes such a tree back with its leaves
 * numbered. The parser switches between expecting a node and expecting what may follow one, with
 * the internal nodes still open on a stack of indices. A scanner walks the text and keeps line and
 * column for the problems; names and branch lengths are read through it, for leaves in place and
 * for internal nodes after their ")". Neither direction recurses, so deep nesting costs heap
 * memory and not call stack.
 */
#include "formats/newick.h"

#include <cstdlib>

namespace ancestral {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool EndsUnquotedName(char c) {
  return IsBlank(c) || c == '(' || c == ')' || c == '[' || c == ']' || c == '\'' || c == ':' || c == ';' ||
         c == ',';
}

// Walks the text, keeping line and column; skips blanks and [...] comments.
struct NewickScanner {
  const std::string& text;
  size_t i = 0;
  TextPosition at;

  bool AtEnd() const { return i >= text.size(); }
  char Peek() const { return text[i]; }
  void Advance() {
    if (text[i] == '\n') {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
    ++i;
  }
  // False, with the problem, for a comment never closed.
  bool SkipBlanksAndComments(TextProblem& problem) {
    while (!AtEnd()) {
      if (IsBlank(Peek())) {
        Advance();
      } else if (Peek() == '[') {
        // Comments nest: [a [b] c] is one comment.
        std::vector<TextPosition> starts;
        // `starts` holds the "[" still open. The first character is one, so the pop never meets an
        // empty list. In "[a [b" the problem points to the inner "[".
        do {
          if (Peek() == '[') starts.push_back(at);
          if (Peek() == ']') starts.pop_back();
          Advance();
        } while (!starts.empty() && !AtEnd());
        if (!starts.empty()) {
          problem = {starts.back(), "a comment \"[\" that is never closed", "close it with \"]\""};
          return false;
        }
      } else {
        return true;
      }
    }
    return true;
  }
  // A quoted or unquoted name; empty when none starts here.
  bool ReadName(std::string& name, TextProblem& problem) {
    name.clear();
    if (!AtEnd() && Peek() == '\'') {
      const TextPosition start = at;
      Advance();
      for (;;) {
        if (AtEnd()) {
          problem = {start, "a quoted name that is never closed",
                     "end it with ' (write '' for a quote inside)"};
          return false;
        }
        if (Peek() == '\'') {
          Advance();
          // A quote followed by another is not the end: the first is already passed and the second
          // is added below, so 'it''s' reads as it's.
          if (AtEnd() || Peek() != '\'') return true;
        }
        name.push_back(Peek());
        Advance();
      }
    }
    // In an unquoted name "_" stands for a blank.
    while (!AtEnd() && !EndsUnquotedName(Peek())) {
      name.push_back(Peek() == '_' ? ' ' : Peek());
      Advance();
    }
    return true;
  }
};

bool IsNumber(const std::string& text) {
  if (text.empty()) return false;
  char* end = nullptr;
  // The number must use up the whole text, so "0.1x" is refused.
  std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// An optional name, then an optional ":length", after a node's "(...)" or in place of a leaf.
bool ReadLabelAndLength(NewickScanner& s, NewickNode& node, TextProblem& problem) {
  if (!s.SkipBlanksAndComments(problem)) return false;
  const TextPosition nameAt = s.at;
  std::string name;
  if (!s.ReadName(name, problem)) return false;
  // An internal node without a label keeps the position of its "(". The test on children tells the
  // two cases apart, since a closed node has at least one child.
  if (!name.empty() || node.children.empty()) node.at = nameAt;
  node.name = name;
  if (!s.SkipBlanksAndComments(problem)) return false;
  if (s.AtEnd() || s.Peek() != ':') return true;
  s.Advance();
  if (!s.SkipBlanksAndComments(problem)) return false;
  const TextPosition lengthAt = s.at;
  std::string length;
  while (!s.AtEnd() && !EndsUnquotedName(s.Peek())) {
    length.push_back(s.Peek());
    s.Advance();
  }
  if (!IsNumber(length)) {
    problem = {lengthAt, "the branch length \"" + length + "\" is not a number",
               "write it like 0.25 or 1e-3"};
    return false;
  }
  // Kept as text, so NumberedTreeText writes the length back exactly as it was read.
  node.branchLength = length;
  return s.SkipBlanksAndComments(problem);
}

}  // namespace

bool ParseNewick(const std::string& text, NewickTree& tree, TextProblem& problem) {
  tree = NewickTree{};
  NewickScanner s{text, 0, {}};
  // Sets the index directly instead of advancing, so the byte-order mark takes up no columns.
  if (text.starts_with(kByteOrderMark)) s.i = kByteOrderMark.size();
  if (!s.SkipBlanksAndComments(problem)) return false;
  if (s.AtEnd()) {
    problem = {s.at, "the file holds no tree", "write the tree in Newick notation, such as ((A,B),C);"};
    return false;
  }
  if (s.Peek() != '(') {
    problem = {s.at, "the tree does not start with \"(\"", "put the root in parentheses, such as ((A,B),C);"};
    return false;
  }
  std::vector<int> open;  // internal nodes whose ")" is still to come
  bool expectNode = true;
  for (;;) {
    if (!s.SkipBlanksAndComments(problem)) return false;
    if (expectNode) {
      // `open` is empty here only for the first node, so the root alone has parent -1. Links are
      // indices because the vector moves its nodes as it grows.
      const int parent = open.empty() ? -1 : open.back();
      const int id = static_cast<int>(tree.nodes.size());
      tree.nodes.push_back(NewickNode{});
      tree.nodes[id].parent = parent;
      tree.nodes[id].at = s.at;
      if (parent >= 0) tree.nodes[parent].children.push_back(id);
      if (!s.AtEnd() && s.Peek() == '(') {
        s.Advance();
        open.push_back(id);
        continue;
      }
      const TextPosition leafAt = s.at;
      // The reference to the node stays valid during the call, which adds no nodes.
      if (!ReadLabelAndLength(s, tree.nodes[id], problem)) return false;
      if (tree.nodes[id].name.empty()) {
        problem = {leafAt, "a leaf without a name", "name every leaf after its species, such as ((A,B),C);"};
        return false;
      }
      expectNode = false;
      continue;
    }
    if (s.AtEnd()) {
      if (!open.empty()) {
        // Points to the innermost open "(": for "((A,B" that is the second, with "(nor 1 before
        // it)". Its position is still that of the "(", because a label is read only after the ")".
        problem = {tree.nodes[open.back()].at,
                   "this \"(\" is never closed" +
                       (open.size() > 1 ? " (nor " + std::to_string(open.size() - 1) + " before it)"
                                        : std::string()),
                   "add the missing \")\""};
        return false;
      }
      return true;  // a missing final ";" is forgiven
    }
    const char c = s.Peek();
    if (c == ',' && !open.empty()) {
      s.Advance();
      // A node must follow the comma, so "(A,)" fails as a leaf without a name.
      expectNode = true;
    } else if (c == ')' && !open.empty()) {
      s.Advance();
      const int closed = open.back();
      open.pop_back();
      if (!ReadLabelAndLength(s, tree.nodes[closed], problem)) return false;
    } else if (c == ';' && open.empty()) {
      s.Advance();
      if (!s.SkipBlanksAndComments(problem)) return false;
      if (!s.AtEnd()) {
        problem = {s.at, "text after the tree's final \";\"", "keep one tree in the file"};
        return false;
      }
      return true;
    } else if (open.empty()) {
      problem = {s.at, std::string("\"") + c + "\" after the root's closing \")\"",
                 "end the tree with \";\"; keep one tree in the file"};
      return false;
    } else {
      // The last node started is the one just read. For ("Homo sapiens",B) it is the leaf "Homo
      // with its double quote, and the scanner stopped at the next word, hence the hint about
      // quotes.
      const std::string& last = tree.nodes.back().name;
      problem = {s.at, std::string("\"") + c + "\" where \",\" or \")\" should follow a node",
                 !last.empty() && last[0] == '"'
                     ? "Newick quotes names with single quotes, not double: write 'Homo sapiens'"
                     : "quote names that hold blanks or ()[]':;, such as 'Homo sapiens'"};
      return false;
    }
  }
}

// Expects node 0 to be an internal node, as ParseNewick leaves it. ((A:1,B):2,C); gives
// ((1:1,2):2,3);
std::string NumberedTreeText(const NewickTree& tree) {
  std::string text;
  int leafNumber = 0;
  // (node, next child to write); a node is written when it is pushed and closed when popped.
  std::vector<std::pair<int, size_t>> stack;
  auto length = [&](int node) {
    if (!tree.nodes[node].branchLength.empty()) text += ":" + tree.nodes[node].branchLength;
  };
  if (tree.nodes.empty()) return text;
  stack.emplace_back(0, 0);
  text += "(";
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    const std::vector<int>& children = tree.nodes[node].children;
    if (next == children.size()) {
      text += ")";
      length(node);
      stack.pop_back();
      continue;
    }
    if (next > 0) text += ",";
    // The step to the next child must happen before the push below, which may move the stack and
    // leave `node` and `next` dangling.
    const int child = children[next++];
    if (tree.IsLeaf(child)) {
      text += std::to_string(++leafNumber);
      length(child);
    } else {
      text += "(";
      stack.emplace_back(child, 0);
    }
  }
  return text + ";";
}

}  // namespace ancestral
