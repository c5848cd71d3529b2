// "nodes.tsv", which prepare writes beside "input.tre": a header line, then per ancestor its
// number in "output" and the name a person reads (the tree's clade name, or "ancN"), tab-separated.
// Written and read here only.
#pragma once
#include <string>
#include <vector>

namespace ancestral {

// `names[k]` names ancestor k + 1.
std::string NodeNamesText(const std::vector<std::string>& names);

// The names of ancestors 1..count; "ancN" where the lines give none.
std::vector<std::string> ReadNodeNames(const std::vector<std::string>& lines, int count);

}  // namespace ancestral
