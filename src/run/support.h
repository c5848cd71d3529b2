// Support across the sweep: how many settings' own lowest-cost structures have each adjacency and
// gene of the reported ancestors. A setting skipped as a repeat counts with the setting it repeats.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "input/genome_model.h"
#include "model/node_tables.h"

namespace ancestral {

struct SupportTally {
  std::vector<std::vector<int32_t>> bests;  // the different lowest-cost structures met, internal rows packed
  std::vector<uint64_t> hashes;
  std::vector<int> settings;    // how many settings each stands for
  std::vector<int> ofSearched;  // per searched setting, in order: its entry in bests
};

// Counts the structures of one searched setting (its own lowest-cost ones, as PackInternalRows
// lays them out).
void AddSearchedSetting(std::vector<int32_t> rows, SupportTally& tally);

// Counts a setting skipped as a repeat of the `searched`-th searched setting.
void AddRepeatedSetting(int searched, SupportTally& tally);

// The table for the ancestors of `best`: a header line, then per ancestor (named by `names` in
// the order "output" numbers them, or "anc1", ... when it is empty) every
// adjacency (the two genes as "output" reads them, such as "+nad1 -cox1") and every gene, with
// the share of the settings that have it and the count, such as "0.894" and "135/151". With
// `completed` (per node index, the joints added after the search, x < y), each row also says where
// it came from: "search" or "completion"; so does a gene of `genesAdded` (per node index, sorted:
// genes the search's structures lacked), when given.
std::string SupportTable(const TreeModel& tree, const GenomeModel& genome, const StructureStore& best,
                         const SupportTally& tally, const std::vector<std::string>& names = {},
                         const std::vector<std::vector<std::pair<int, int>>>* completed = nullptr,
                         const std::vector<std::vector<int>>* genesAdded = nullptr);

}  // namespace ancestral
