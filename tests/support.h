// Small builders shared by the unit tests.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "input/tree_model.h"

namespace ancestral::testing_support {

// A node's structure over genes 1..K: partner entries -K..K and absence slots 0..K.
struct Structure {
  int geneCount = 0;
  std::vector<int32_t> partner;  // index x + K
  std::vector<int32_t> absence;  // slot 0 = number of present genes

  int32_t* P() { return partner.data() + geneCount; }
  int32_t* A() { return absence.data(); }
  const int32_t* P() const { return partner.data() + geneCount; }
  const int32_t* A() const { return absence.data(); }
};

// Chromosomes written with gene numbers, e.g. "+1 +2 -3 L; +4 C". Genes not named are absent.
inline Structure MakeStructure(int geneCount, const std::string& text) {
  Structure s;
  s.geneCount = geneCount;
  s.partner.assign(2 * geneCount + 1, 0);
  s.absence.assign(geneCount + 1, 1);
  s.absence[0] = 0;
  std::istringstream chromosomes(text);
  std::string chromosome;
  while (std::getline(chromosomes, chromosome, ';')) {
    std::istringstream tokens(chromosome);
    std::vector<int> genes;
    std::string token;
    bool circular = false;
    while (tokens >> token) {
      if (token == "C" || token == "L") {
        circular = token == "C";
        break;
      }
      genes.push_back(std::stoi(token));
    }
    for (size_t k = 0; k < genes.size(); ++k) {
      const int g = genes[k] < 0 ? -genes[k] : genes[k];
      s.absence[g] = 0;
      ++s.absence[0];
      if (k > 0) {
        s.P()[genes[k - 1]] = -genes[k];
        s.P()[-genes[k]] = genes[k - 1];
      }
    }
    if (circular && !genes.empty()) {
      s.P()[genes.back()] = -genes.front();
      s.P()[-genes.front()] = genes.back();
    }
  }
  return s;
}

// A built tree model from its text; the build must succeed.
inline TreeModel MakeTree(const std::string& text) {
  TreeModel tree;
  TokenizeTree(text, tree);
  BuildTree(tree);
  return tree;
}

}  // namespace ancestral::testing_support
