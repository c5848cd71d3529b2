/*
 * Tallies which lowest-cost structures the settings ended in, then counts for each adjacency and
 * gene of the reported ancestors how many settings share it. Equal structures are kept once with a
 * count, so the table scans the different structures and adds their counts. Searched settings must
 * be added in the order of their numbers, since a repeat finds its structure by that number, and
 * the table comes after all of them.
 */
#include "run/support.h"

#include <algorithm>
#include <cstdlib>

#include "report/report.h"
#include "report/support_table.h"
#include "search/setting_memo.h"

namespace ancestral {

void AddSearchedSetting(std::vector<int32_t> rows, SupportTally& tally) {
  const uint64_t hash = HashRows(rows, 0);
  for (size_t k = 0; k < tally.bests.size(); ++k) {
    // The hash only spares most full comparisons; equal rows decide, so two structures with the
    // same hash stay apart.
    if (tally.hashes[k] == hash && tally.bests[k] == rows) {
      ++tally.settings[k];
      tally.ofSearched.push_back(static_cast<int>(k));
      return;
    }
  }
  // Taken before the push, while the size is still the index the new structure will get.
  tally.ofSearched.push_back(static_cast<int>(tally.bests.size()));
  tally.bests.push_back(std::move(rows));
  tally.hashes.push_back(hash);
  tally.settings.push_back(1);
}

// The setting it repeats must already have been added, or ofSearched has no entry to look up.
void AddRepeatedSetting(int searched, SupportTally& tally) {
  ++tally.settings[tally.ofSearched[searched]];
}

std::string SupportTable(const TreeModel& tree, const GenomeModel& genome, const StructureStore& best,
                         const SupportTally& tally, const std::vector<std::string>& names,
                         const std::vector<std::vector<std::pair<int, int>>>* completed,
                         const std::vector<std::vector<int>>* genesAdded) {
  const int K = genome.GeneCount();
  // Partner takes 2K+1 cells for signed genes -K..K, absence K+1 for 0..K. With K = 3 the stride
  // is 11: partner[-3] is at 0, partner[3] at 6, absence of gene 1 at 8.
  const size_t stride = static_cast<size_t>(3 * K + 2);  // one internal node's partner and absence rows
  int total = 0;
  for (int count : tally.settings) total += count;
  std::vector<SupportRow> rows;
  auto line = [&](int ancestor, const char* kind, const std::string& item, int count, bool added = false) {
    const size_t k = static_cast<size_t>(ancestor) - 1;
    rows.push_back({k < names.size() ? names[k] : "anc" + std::to_string(ancestor), kind, item, count, total,
                    0.0,
                    completed == nullptr ? ""
                    : added              ? "completion"
                                         : "search"});
  };
  int ancestor = 0;
  for (int n : tree.internalNodes) {
    const size_t at = static_cast<size_t>(ancestor++) * stride;
    // How many settings have partner[x] == y, or gene g present, at this node.
    auto joined = [&](int x, int y) {
      int count = 0;
      for (size_t k = 0; k < tally.bests.size(); ++k)
        count += tally.bests[k][at + K + x] == y ? tally.settings[k] : 0;
      return count;
    };
    auto present = [&](int g) {
      int count = 0;
      for (size_t k = 0; k < tally.bests.size(); ++k) {
        count += tally.bests[k][at + 2 * K + 1 + g] == 0 ? tally.settings[k] : 0;
      }
      return count;
    };
    const std::vector<Chromosome> chromosomes = ReportChromosomes(best.Partner(n), best.Absence(n), K);
    for (const Chromosome& c : chromosomes) {
      // A circle of 4 genes has 4 joins, the last wrapping to the first gene; a linear chromosome
      // of 4 has 3.
      const size_t joins = c.genes.size() - (c.circular ? 0 : 1);
      for (size_t k = 0; k < joins; ++k) {
        const int a = c.genes[k];
        const int b = c.genes[(k + 1) % c.genes.size()];
        // Gene a followed by b means partner[a] == -b. Smaller end first, as the sorted lists hold
        // them: 3 then 1 gives (-1, 3).
        const std::pair<int, int> joint{std::min(a, -b), std::max(a, -b)};
        const bool added =
            completed != nullptr && std::binary_search((*completed)[n].begin(), (*completed)[n].end(), joint);
        line(ancestor, "adjacency", SignedGeneName(genome, a) + " " + SignedGeneName(genome, b),
             joined(a, -b), added);
      }
    }
    for (const Chromosome& c : chromosomes) {
      for (int g : c.genes) {
        const bool added = genesAdded != nullptr &&
                           std::binary_search((*genesAdded)[n].begin(), (*genesAdded)[n].end(), std::abs(g));
        line(ancestor, "gene", genome.geneNames[std::abs(g) - 1], present(std::abs(g)), added);
      }
    }
  }
  return SupportTableText(rows);
}

}  // namespace ancestral
