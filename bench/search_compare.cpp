// Whole runs of the straightforward and the fast search on the same inputs, in one process:
// time, candidates scored, time per candidate, the ratio, and whether the outputs are equal.
//
//   search_compare [--fast-only] [--threads N] [CASE ...]
//   search_compare --support [--threads N] [CASE ...]   the fast search with and without the
//                                                        support table: best of 3 each, the ratio
//
// CASE is "example" (examples/basic), LxG for L species and G genes with one linear
// chromosome (for example 10x20), or LxGc for one circular chromosome per species.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/driver.h"
#include "simulate/evolve.h"

namespace fs = std::filesystem;
using ancestral::RunAncestral;
using ancestral::RunOptions;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Measure {
  double seconds = 0.0;
  long candidates = 0;
  std::string output;
};

Measure RunOnce(const fs::path& dir, bool straightforward, int threads, std::string* support = nullptr) {
  RunOptions options;
  options.support = support != nullptr;
  options.directory = dir.string();
  options.straightforward = straightforward;
  options.threads = threads;
  Measure m;
  const auto start = std::chrono::steady_clock::now();
  const ancestral::RunResult result = RunAncestral(options);
  if (result.status != 0) {
    std::fprintf(stderr, "%s\n", result.error.c_str());
    std::exit(1);
  }
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.candidates = result.candidatesScored;
  if (support != nullptr) *support = result.supportTable;
  m.output = ReadFile(dir / "output");
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  bool fastOnly = false;
  bool support = false;
  int threads = 0;
  std::vector<std::string> cases;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--fast-only") == 0) {
      fastOnly = true;
    } else if (std::strcmp(argv[a], "--support") == 0) {
      support = true;
    } else if (std::strcmp(argv[a], "--threads") == 0 && a + 1 < argc) {
      threads = std::atoi(argv[++a]);
    } else {
      cases.push_back(argv[a]);
    }
  }
  if (cases.empty()) cases = {"example", "6x12", "10x20"};
  char pattern[] = "/tmp/ancestral-bench-XXXXXX";
  const fs::path work = mkdtemp(pattern);
  if (!support)
    std::printf("%-10s %12s %12s %10s %12s %12s %10s %8s %s\n", "case", "fast s", "fast cand", "fast us/c",
                "plain s", "plain cand", "plain us/c", "ratio", "same output");
  for (const std::string& name : cases) {
    if (name == "example") {
      fs::copy_file(ANCESTRAL_EXAMPLE "/input.tre", work / "input.tre", fs::copy_options::overwrite_existing);
      fs::copy_file(ANCESTRAL_EXAMPLE "/input.chrom", work / "input.chrom",
                    fs::copy_options::overwrite_existing);
    } else {
      ancestral::simulate::EvolutionModel m;
      char circular = 0;
      if (std::sscanf(name.c_str(), "%dx%d%c", &m.species, &m.genes, &circular) < 2) {
        std::fprintf(stderr, "unknown case %s\n", name.c_str());
        return 2;
      }
      if (circular == 'c') {
        m.linearChromosomes = 0;
        m.circularChromosomes = 1;
        m.fission = m.fusion = m.translocation = m.circularity = 0.0;
      }
      m.seed = static_cast<uint64_t>(m.species * 1000 + m.genes);
      const auto input = ancestral::simulate::Evolve(m);
      std::ofstream(work / "input.tre") << input.tree;
      std::ofstream(work / "input.chrom") << input.chrom;
    }
    if (support) {
      // Alternated, so that both see the same load on a shared machine.
      double without = 1e300, with = 1e300;
      bool same = true;
      std::string table;
      for (int round = 0; round < 3; ++round) {
        const Measure a = RunOnce(work, false, threads);
        const Measure b = RunOnce(work, false, threads, &table);
        without = std::min(without, a.seconds);
        with = std::min(with, b.seconds);
        same = same && a.output == b.output;
      }
      std::printf("%-10s without support %.3f s, with %.3f s: %+.1f%%, same output: %s\n", name.c_str(),
                  without, with, 100.0 * (with / without - 1.0), same ? "yes" : "NO");
      std::fflush(stdout);
      continue;
    }
    const Measure fast = RunOnce(work, false, threads);
    std::printf("%-10s %12.3f %12ld %10.3f", name.c_str(), fast.seconds, fast.candidates,
                1e6 * fast.seconds / static_cast<double>(std::max(1L, fast.candidates)));
    if (fastOnly) {
      std::printf("\n");
      std::fflush(stdout);
      continue;
    }
    const Measure plain = RunOnce(work, true, 1);
    std::printf(" %12.3f %12ld %10.3f %8.1f %s\n", plain.seconds, plain.candidates,
                1e6 * plain.seconds / static_cast<double>(std::max(1L, plain.candidates)),
                plain.seconds / fast.seconds, plain.output == fast.output ? "yes" : "NO");
    std::fflush(stdout);
  }
  fs::remove_all(work);
  return 0;
}
