// Every genome of a reconstruction, ancestors and leaves, in the formats other tools read.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "formats/gene_table.h"
#include "results/branches.h"
#include "results/reconstruction.h"

namespace ancestral {

enum class ExportFormat { kGrimm, kUnimog, kNewick, kJson, kSegments, kSyntenyPlotter };

// The text of the export, or false with `error` when a gene or species name cannot be written
// in the format (for example a gene name holding GRIMM's "$"). With `added` (after run
// --complete), the JSON model also says which joints the completion added.
// The segments and syntenyPlotteR formats (results/segments.h) place the species' genes by the
// folder's genes.tsv (`genes`) where there is one; the JSON holds the record of the run
// (`runRecord`, run.json as ReadRunRecord reads it) as "run" where there is one.
bool ExportText(const Reconstruction& reconstruction, ExportFormat format, std::string& text,
                std::string& error, const AddedJoints* added = nullptr,
                const std::vector<GeneRow>* genes = nullptr, const nlohmann::json* runRecord = nullptr);

// The model that "--format json" writes: the tree's nodes with their genomes, and the branches'
// figures (`branches`, as BranchesOf gives them). With `added`, every ancestor lists the joints
// the completion added ("joints_added") and every branch how many of its made and broken
// adjacencies they are.
nlohmann::json ReconstructionJson(const Reconstruction& reconstruction,
                                  const std::vector<BranchFigures>& branches,
                                  const AddedJoints* added = nullptr);

// "+a +b": the adjacency (x, y) with partner[x] == y read left to right, as "output" and the
// support table write it.
std::string AdjacencyText(const GenomeModel& genome, const std::pair<int, int>& adjacency);

// A Newick name, quoted when it holds a blank or one of ()[]':;, or "_".
std::string NewickName(const std::string& name);

}  // namespace ancestral
