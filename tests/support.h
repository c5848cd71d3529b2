// Small builders shared by the unit tests.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/tree_model.h"
#include "model/node_tables.h"
#include "model/signed_row.h"
#include "report/report.h"
#include "simulate/evolve.h"

namespace ancestral::testing_support {

// A node's structure over genes 1..K: partner entries -K..K and absence slots 0..K.
struct Structure {
  int geneCount = 0;
  std::vector<int32_t> partner;  // index x + K
  std::vector<int32_t> absence;  // slot 0 = number of present genes

  int32_t* P() { return SignedRowOf(partner, geneCount).middle; }
  int32_t* A() { return absence.data(); }
  const int32_t* P() const { return SignedRowOf(partner, geneCount).middle; }
  const int32_t* A() const { return absence.data(); }
};

// Chromosomes written with gene numbers, e.g. "+1 +2 -3 L; +4 C". Genes not named are absent.
inline Structure MakeStructure(int geneCount, const std::string& text) {
  Structure s;
  s.geneCount = geneCount;
  s.partner.assign(2 * geneCount + 1, 0);
  s.absence.assign(geneCount + 1, 1);
  s.absence[kPresentCount] = 0;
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
      ++s.absence[kPresentCount];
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

// Writes MakeStructure(K, text) into the rows of `node` in `store`.
inline void PutStructure(StructureStore& store, int node, int K, const std::string& text) {
  const Structure s = MakeStructure(K, text);
  std::copy(s.partner.begin(), s.partner.end(), store.Partner(node) - K);
  std::copy(s.absence.begin(), s.absence.end(), store.Absence(node));
}

// The chromosomes of `node` as ReportChromosomes gives them, in MakeStructure's notation with
// "L;" or "C;" closing each: "+1 +2 -3 L;+4 C;".
inline std::string StructureText(const StructureStore& store, int node, int K) {
  std::string text;
  for (const Chromosome& c : ReportChromosomes(store.Partner(node), store.Absence(node), K)) {
    for (int g : c.genes) {
      if (g > 0) text += '+';
      text += std::to_string(g);
      text += ' ';
    }
    text += c.circular ? "C;" : "L;";
  }
  return text;
}

// Random chromosomes over genes 1..K in MakeStructure's notation: each gene absent one time in
// `absentOneIn`, a chromosome ending after a gene one time in `endOneIn`.
inline std::string RandomStructureText(std::mt19937& random, int K, unsigned absentOneIn, unsigned endOneIn) {
  std::string text;
  for (int g = 1; g <= K; ++g) {
    if (random() % absentOneIn == 0) continue;
    text += random() % 2 ? " +" : " -";
    text += std::to_string(g);
    if (random() % endOneIn == 0) text += random() % 2 ? " C;" : " L;";
  }
  return text + " L";
}

// The whole file as it is; empty when it cannot be read.
// The lines of a text, without their line breaks (a last line without one included).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t from = 0; from < text.size();) {
    const size_t to = std::min(text.find('\n', from), text.size());
    lines.push_back(text.substr(from, to - from));
    from = to + 1;
  }
  return lines;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh folder under /tmp, removed with everything in it at the end of the test.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char pattern[] = "/tmp/ancestral-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path = pattern;
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const { return ReadFile(path / name); }
};

// A small simulated input for property tests: `rate` rearrangements per unit of branch length
// (inversions, transpositions and, on linear chromosomes, fissions, fusions and translocations),
// single-gene losses and gains at the given rates.
inline simulate::SimulatedData SimulatedInput(int species, int genes, int chromosomes, bool circular,
                                              double rate, double lossRate, double gainRate, uint64_t seed) {
  simulate::EvolutionModel m;
  m.species = species;
  m.genes = genes;
  m.linearChromosomes = circular ? 0 : chromosomes;
  m.circularChromosomes = circular ? chromosomes : 0;
  if (circular) m.fission = m.fusion = m.translocation = 0.0;
  m.circularity = 0.0;
  m.rate = rate;
  m.lossRate = lossRate;
  m.gainRate = gainRate;
  m.runLength = 1.0;
  m.seed = seed;
  return simulate::Evolve(m);
}

// A built tree model from its text; the build must succeed.
inline TreeModel MakeTree(const std::string& text) {
  TreeModel tree;
  TokenizeTree(text, tree);
  BuildTree(tree);
  return tree;
}

}  // namespace ancestral::testing_support
