/*
 * Turns a loaded reconstruction into the text of one export format. ExportText picks the writer,
 * and the gene-order writer is the one that can refuse, which it does before touching the output
 * text. JSON goes through ReconstructionJson, which builds the model from the tree and the branch
 * figures, and then JsonText, which adds the record of the run and serialises it. Two numberings
 * meet here: the reconstruction's arrays are indexed by tree node, while JSON ids are positions in
 * the tree's node order.
 */
#include "results/export.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "results/segments.h"

namespace ancestral {

namespace {

// The genomes one per node in tree order, with the end marks of GRIMM ("$", "@") or UniMoG ("|", ")").
bool GeneOrderText(const Reconstruction& r, bool grimm, std::string& text, std::string& error) {
  // Blanks and line breaks are refused in both styles because a blank separates genes and a line
  // break ends a chromosome; the other characters are marks of the style itself.
  const std::string forbidden = std::string(grimm ? "$@#" : "|)") + " \t\r\v\f";
  for (const std::string& name : r.genome.geneNames) {
    if (name.empty() || name.find_first_of(forbidden) != std::string::npos) {
      error = "error: the gene name \"" + name + "\" cannot be written in " + (grimm ? "GRIMM" : "UniMoG") +
              " style\nhint: export as json, or rename the gene in input.chrom";
      return false;
    }
  }
  // Cleared after the name check, so a refused export leaves the caller's text as it was.
  text.clear();
  bool named = false;
  for (int n : r.tree.internalNodes)
    named = named || r.nodeName[n] != "anc" + std::to_string(r.ancestorNumber[n]);
  if (grimm) {
    text += named ? "# ancestors by the tree's clade names (nodes.tsv), else anc1, anc2, ... as in "
                    "\"output\"; leaves "
                    "by species\n"
                  : "# ancestors anc1, anc2, ... are the nodes of \"output\"; leaves by species\n";
  }
  for (int n : r.tree.nodes) {
    text += ">" + r.nodeName[n] + "\n";
    for (const Chromosome& c : r.Chromosomes(n)) {
      for (int g : c.genes) text += SignedGeneName(r.genome, g) + " ";
      // The end mark follows the blank after the last gene: a linear chromosome of a and a
      // reversed b becomes "+a -b $" in GRIMM and "+a -b |" in UniMoG.
      text += c.circular ? (grimm ? "@" : ")") : (grimm ? "$" : "|");
      text += "\n";
    }
  }
  return true;
}

// Walks the tree depth first with a stack of its own instead of recursion. A bracket opens when an
// ancestor is entered and closes, followed by its name, when its children run out, so a root anc1
// with leaves A and B and no lengths gives "(A,B)anc1;". The root must be an ancestor, as its
// bracket is opened without a test.
std::string NewickText(const Reconstruction& r) {
  std::string text;
  // (node, next child); the root is node 0.
  std::vector<std::pair<int, size_t>> stack = {{0, 0}};
  text += "(";
  auto named = [&](int node) {
    text += NewickName(r.nodeName[node]);
    if (!r.tree.branchLength[node].empty()) text += ":" + r.tree.branchLength[node];
  };
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    const std::vector<int>& children = r.tree.childList[node];
    if (next == children.size()) {
      text += ")";
      // `node` refers into the top of the stack, so its value is copied before the pop destroys
      // it.
      const int closed = node;
      stack.pop_back();
      named(closed);
      continue;
    }
    if (next > 0) text += ",";
    // The counter is advanced before emplace_back, which may move the stack's storage and leave
    // `node` and `next` dangling; neither is read again in this round.
    const int child = children[next++];
    if (r.IsAncestor(child)) {
      text += "(";
      stack.emplace_back(child, 0);
    } else {
      named(child);
    }
  }
  return text + ";\n";
}

nlohmann::json GenomeJson(const Reconstruction& r, int node) {
  nlohmann::json chromosomes = nlohmann::json::array();
  int genes = 0;
  for (const Chromosome& c : r.Chromosomes(node)) {
    nlohmann::json list = nlohmann::json::array();
    for (int g : c.genes) list.push_back(SignedGeneName(r.genome, g));
    genes += static_cast<int>(c.genes.size());
    chromosomes.push_back({{"circular", c.circular}, {"genes", list}});
  }
  return {{"gene_count", genes}, {"chromosomes", chromosomes}};
}

// A missing length becomes null, a text that strtod consumes to its last character becomes a
// number, and anything else stays a string: "0.5" gives 0.5, "0.5x" gives "0.5x".
nlohmann::json LengthJson(const std::string& text) {
  if (text.empty()) return nullptr;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return text;
  return value;
}

}  // namespace

nlohmann::json ReconstructionJson(const Reconstruction& r, const std::vector<BranchFigures>& figures,
                                  const AddedJoints* added) {
  nlohmann::json nodes = nlohmann::json::array();
  // Indexed by tree node; -1 marks an index that is not among the tree's nodes. The ids are filled
  // in a pass of their own because a node refers to its parent and its children, which may come
  // later in the list.
  std::vector<int> id(r.tree.lastIndex + 1, -1);
  int next = 0;
  for (int n : r.tree.nodes) id[n] = next++;
  for (int n : r.tree.nodes) {
    nlohmann::json children = nlohmann::json::array();
    for (int c : r.tree.childList[n]) children.push_back(id[c]);
    nlohmann::json node = {
        {"id", id[n]},
        {"name", r.nodeName[n]},
        {"kind", r.IsAncestor(n) ? "ancestor" : "leaf"},
        {"parent", n == 0 ? nlohmann::json(nullptr) : nlohmann::json(id[r.tree.parentNode[n]])},
        {"children", children},
        {"branch_length", LengthJson(r.tree.branchLength[n])},
        {"genome", GenomeJson(r, n)}};
    if (r.IsAncestor(n)) node["output_node"] = r.ancestorNumber[n];
    if (added != nullptr && r.IsAncestor(n)) {
      nlohmann::json joints = nlohmann::json::array();
      for (const auto& joint : (*added)[n]) joints.push_back(AdjacencyText(r.genome, joint));
      node["joints_added"] = joints;
    }
    nodes.push_back(node);
  }
  nlohmann::json branches = nlohmann::json::array();
  for (const BranchFigures& b : figures) {
    nlohmann::json lost = nlohmann::json::array(), gained = nlohmann::json::array();
    for (int g : b.genesLost) lost.push_back(r.genome.geneNames[g - 1]);
    for (int g : b.genesGained) gained.push_back(r.genome.geneNames[g - 1]);
    const DistanceCounters& c = b.counters;
    branches.push_back({{"parent", id[b.parent]},
                        {"child", id[b.child]},
                        {"distance", b.distance},
                        {"genes_lost", lost},
                        {"genes_gained", gained},
                        {"adjacencies_broken", b.brokenList.size()},
                        {"adjacencies_made", b.madeList.size()},
                        {"rearrangements", b.rearrangements},
                        {"indels", b.indels},
                        {"counts",
                         {{"child_runs", c.childRunCount},
                          {"child_only_chromosomes", c.childOnlyChromosomeCount},
                          {"parent_runs", c.parentRunCount},
                          {"component_distance", c.componentDistance},
                          {"unmarked_pairs", c.unmarkedPairCount},
                          {"clean_cycles", c.cleanCycleCount},
                          {"odd_ends", c.oddEndCount},
                          {"marked_path_corrections", c.markedPathCorrection},
                          {"child_marked_components", c.childMarkedComponentCount}}}});
    if (added != nullptr) {
      const auto [made, broken] = CompletionShare(b, *added);
      branches.back()["adjacencies_made_completion"] = made;
      branches.back()["adjacencies_broken_completion"] = broken;
    }
  }
  nlohmann::json model = {
      {"format", "ancestral-reconstruction"},      {"version", 1},   {"assignment_cost", r.report.cost},
      {"assignment_cost_text", r.report.costText}, {"nodes", nodes}, {"branches", branches}};
  // Readable family names, where genes.tsv gives them: family -> name.
  nlohmann::json names = nlohmann::json::object();
  // familyName stays empty until NameFamilies has run; the loop then does nothing and "gene_names"
  // is left out of the model.
  for (size_t k = 0; k < r.familyName.size(); ++k) {
    if (!r.familyName[k].empty()) names[r.genome.geneNames[k]] = r.familyName[k];
  }
  if (!names.empty()) model["gene_names"] = names;
  return model;
}

namespace {

std::string JsonText(const Reconstruction& r, const AddedJoints* added, const nlohmann::json* runRecord) {
  nlohmann::json model = ReconstructionJson(r, BranchesOf(r), added);
  // nlohmann::json keeps object keys sorted, so "run" lands in its alphabetical place among the
  // other keys, not at the end.
  if (runRecord != nullptr) model["run"] = *runRecord;
  // Gene names are byte strings; bytes that are not UTF-8 are replaced rather than refused.
  return model.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string NewickName(const std::string& name) {
  // An underscore forces quotes because Newick readers take a bare one as a blank. An empty name
  // also fails this test and comes out as ''. Inside quotes a quote is doubled: a'b becomes
  // 'a''b'.
  if (!name.empty() && name.find_first_of(" \t()[]':;,_") == std::string::npos) return name;
  std::string quoted = "'";
  for (char c : name) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

std::string AdjacencyText(const GenomeModel& genome, const std::pair<int, int>& adjacency) {
  // The second member is the extremity at which the next gene is entered, the negative of that
  // gene read left to right. With a = 1 and b = 2, (1, -2) gives "+a +b"; the same joint stored as
  // (-2, 1) gives "-b -a", its reading from the other end.
  return SignedGeneName(genome, adjacency.first) + " " + SignedGeneName(genome, -adjacency.second);
}

bool ExportText(const Reconstruction& r, ExportFormat format, std::string& text, std::string& error,
                const AddedJoints* added, const std::vector<GeneRow>* genes,
                const nlohmann::json* runRecord) {
  switch (format) {
    case ExportFormat::kGrimm:
      return GeneOrderText(r, true, text, error);
    case ExportFormat::kUnimog:
      return GeneOrderText(r, false, text, error);
    case ExportFormat::kNewick:
      text = NewickText(r);
      return true;
    case ExportFormat::kJson:
      text = JsonText(r, added, runRecord);
      return true;
    case ExportFormat::kSegments:
      text = SegmentsText(r, SegmentsOf(r, genes));
      return true;
    case ExportFormat::kSyntenyPlotter:
      text = SyntenyPlotterText(r, SegmentsOf(r, genes));
      return true;
  }
  return false;
}

}  // namespace ancestral
