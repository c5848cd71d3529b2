/*
 * Turns the one-line text of a species tree into index-based tables in two steps. TokenizeTree
 * cuts the text into parallel per-token vectors, and BuildTree then links those tokens into
 * parents, children and node lists with a stack of open parentheses. The token index is the shared
 * key throughout, so a leaf with a bad label still gets its token. BuildTree moves branch lengths
 * in place, so it is to run once per tokenizing.
 */
#include "input/tree_model.h"

#include <cstdint>

namespace ancestral {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Checks the sign, then the base prefix, then the digits, so "-$1F" gives -31. `number` is written
// only on success.
bool ParseLeafLabel(std::string_view label, long* number) {
  size_t i = 0;
  while (i < label.size() && label[i] == ' ') ++i;
  bool negative = false;
  if (i < label.size() && (label[i] == '+' || label[i] == '-')) {
    negative = label[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < label.size() && label[i] == '$') {
    base = 16;
    ++i;
  } else if (i < label.size() && (label[i] == 'x' || label[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < label.size() && label[i] == '0' && (label[i + 1] == 'x' || label[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix with no digit after it is refused, as is an empty label.
  if (i == label.size()) return false;
  // The negative range reaches one further: -2147483648 passes, 2147483648 does not.
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  uint64_t value = 0;
  for (; i < label.size(); ++i) {
    int digit = HexDigit(label[i]);
    if (digit < 0 || digit >= base) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    // Tested after every digit, so the value never exceeds 2^31 before the next multiplication and
    // 64 bits cannot overflow, however long the label is.
    if (value > limit) return false;
  }
  if (number != nullptr) *number = negative ? -static_cast<long>(value) : static_cast<long>(value);
  return true;
}

std::vector<std::string> TokenizeTree(const std::string& text, TreeModel& tree) {
  std::vector<std::string> errors;
  tree.nodeKind.clear();
  tree.labelText.clear();
  tree.branchLength.clear();
  tree.tokenColumn.clear();
  tree.parsedLeafCount = 0;
  const size_t n = text.size();
  // Index of the first stop character from `from` on, or the text's length when none follows.
  auto cut = [&](size_t from, std::string_view stops) {
    size_t end = from;
    while (end < n && stops.find(text[end]) == std::string_view::npos) ++end;
    return end;
  };
  // The text after ":" at `at`, up to the next ",", "(", ")" or ";".
  auto lengthAt = [&](size_t at) {
    return at < n && text[at] == ':' ? text.substr(at + 1, cut(at + 1, ",();") - at - 1) : std::string();
  };
  // `pos` counts from 1, so text[pos - 1] is the current character and text[pos - 2] the one
  // before it.
  for (size_t pos = 1; pos <= n; ++pos) {
    const char c = text[pos - 1];
    const size_t tokens = tree.nodeKind.size();
    if (c == '(') {
      tree.nodeKind.push_back(kInternalNode);
      tree.labelText.emplace_back();
      tree.branchLength.emplace_back();
    } else if (c == ')') {
      tree.nodeKind.push_back(kClosingMark);
      tree.labelText.emplace_back();
      // Past the internal label, if any; BuildTree moves it onto the node this mark closes.
      tree.branchLength.push_back(lengthAt(cut(pos, ",():;")));
    } else if (pos > 1 && (text[pos - 2] == '(' || text[pos - 2] == ',')) {
      tree.nodeKind.push_back(kLeafNode);
      const size_t end = cut(pos - 1, ",):;");
      std::string_view label(text.data() + pos - 1, end - (pos - 1));
      tree.labelText.emplace_back(label);
      tree.branchLength.push_back(lengthAt(end));
      if (ParseLeafLabel(label)) {
        ++tree.parsedLeafCount;
      } else {
        errors.push_back("number in the position " + std::to_string(pos) + " is not correct!");
      }
    }
    // Each character adds at most one token, so this keeps tokenColumn in step with nodeKind.
    if (tree.nodeKind.size() > tokens) tree.tokenColumn.push_back(static_cast<int>(pos));
  }
  return errors;
}

std::string BuildTree(TreeModel& tree) {
  const int count = static_cast<int>(tree.nodeKind.size());
  tree.lastIndex = count - 1;
  tree.closedNode.assign(count, 0);
  tree.parentNode.assign(count, 0);
  tree.childList.assign(count, {});
  tree.nodes.clear();
  tree.internalNodes.clear();
  tree.leaves.clear();
  tree.faultToken = -1;
  if (count == 0) return "the tree text has no nodes";
  if (tree.nodeKind[0] != kInternalNode) {
    tree.faultToken = 0;
    return "the tree text does not start with \"(\"";
  }
  tree.parentNode[0] = -1;
  std::vector<int> open;
  for (int i = 0; i < count; ++i) {
    const int kind = tree.nodeKind[i];
    // The stack empties when the root closes. Testing this first also guarantees that every
    // open.back() below has an element.
    if (i > 0 && open.empty()) {
      tree.faultToken = i;
      return "the tree text has nodes after the root's closing \")\"";
    }
    if (kind == kInternalNode) {
      if (i > 0) tree.parentNode[i] = open.back();
      open.push_back(i);
    } else if (kind == kClosingMark) {
      tree.closedNode[i] = open.back();
      open.pop_back();
    } else {
      tree.parentNode[i] = open.back();
    }
  }
  if (!open.empty()) {
    // The innermost, opened last: the one whose ")" is missing first.
    tree.faultToken = open.back();
    return "the tree text has a \"(\" that is never closed";
  }
  // Rising indices put the children in text order. Closing marks are skipped because their parent
  // entry of 0 would make them children of the root.
  for (int i = 1; i < count; ++i) {
    if (tree.nodeKind[i] != kClosingMark) tree.childList[tree.parentNode[i]].push_back(i);
  }
  for (int i = 0; i < count; ++i) {
    if (tree.nodeKind[i] == kClosingMark) continue;
    tree.nodes.push_back(i);
    (tree.nodeKind[i] == kInternalNode ? tree.internalNodes : tree.leaves).push_back(i);
  }
  // A length after ")" was stored at the closing mark, while its "(" holds an empty string. In
  // "((1,2):5,3)" token 4 closes node 1, so the swap gives node 1 the "5" and leaves token 4
  // empty.
  if (tree.branchLength.size() == static_cast<size_t>(count)) {
    for (int i = 0; i < count; ++i) {
      if (tree.nodeKind[i] == kClosingMark)
        std::swap(tree.branchLength[i], tree.branchLength[tree.closedNode[i]]);
    }
  }
  return "";
}

std::string TreeFaultPlace(const TreeModel& tree, int line) {
  std::string place = "line " + std::to_string(line);
  // Without a token at fault, or without columns for the tokens, only the line is named.
  if (tree.faultToken >= 0 && static_cast<size_t>(tree.faultToken) < tree.tokenColumn.size())
    place += ", column " + std::to_string(tree.tokenColumn[tree.faultToken]);
  return place;
}

}  // namespace ancestral
