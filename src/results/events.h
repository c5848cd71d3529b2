// What happened on a branch, event by event: one sequence of rearrangements and insertions or
// deletions of runs of genes that turns the parent into the child, as long as the branch
// distance counts (docs/distance.md).
//
// The sequence is found greedily: from the parent, each step takes the first event (in a fixed
// order of trial) after which the child is one operation nearer, preferring a rearrangement that
// lowers the rearrangements and an indel that lowers the indels, and an event that makes no
// circular chromosome where the child has none.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "results/branches.h"
#include "results/reconstruction.h"

namespace ancestral {

enum class EventKind {
  kInversion,
  kTranslocation,
  kFusion,
  kFission,
  kCircularisation,
  kLinearisation,
  kExcision,     // a stretch cut out as a circular chromosome
  kIntegration,  // a circular chromosome taken into another
  kLoss,
  kGain,
};

const char* EventKindName(EventKind kind);
inline bool IsIndel(EventKind kind) {
  return kind == EventKind::kLoss || kind == EventKind::kGain;
}

struct BranchEvent {
  EventKind kind = EventKind::kInversion;
  // The chromosomes it acts on, before it (an integration's circle first): numbered as in the
  // parent, a chromosome an event makes taking the next free number.
  std::vector<int> chromosomes;
  // The stretch it inverts, cuts out, loses or gains (signed genes as they read before it, or as
  // the child reads a gained run), or 0 when it moves no stretch of its own.
  int firstGene = 0, lastGene = 0;
  int genes = 0;
  // The adjacencies it cuts and makes, as extremity pairs; (x, 0) is the free end x.
  std::vector<std::pair<int, int>> cut, joined;
  std::vector<int> run;  // a lost or gained run, signed, in the order it reads
  int made = 0;          // an excision's circle: its number

  std::string words;  // the event for people
};

struct BranchScenario {
  std::vector<BranchEvent> events;
  int rearrangements = 0, indels = 0;  // events of each kind
  bool complete = true;                // false: no event brought the child nearer (not seen)
};

// One scenario for the branch above `branch.child`.
BranchScenario ScenarioOf(const Reconstruction& reconstruction, const BranchFigures& branch);

// For people: per branch a heading with its counts, then its events numbered.
std::string EventsText(const Reconstruction& reconstruction, const std::vector<BranchFigures>& branches,
                       const std::vector<BranchScenario>& scenarios);

// Tab-separated with a header: parent, child, step, kind, chromosomes, first_gene, last_gene,
// genes, cut, joined, run, words. An adjacency is written "+a -b", a free end "+a", several
// separated by ", ".
std::string EventsTsv(const Reconstruction& reconstruction, const std::vector<BranchFigures>& branches,
                      const std::vector<BranchScenario>& scenarios);

}  // namespace ancestral
