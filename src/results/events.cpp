#include "results/events.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "distance/distance.h"

namespace ancestral {

namespace {

// The genome as the scenario changes it: rows as the distance reads them, and every gene's
// chromosome number.
struct Genome {
  int K = 0;
  std::vector<int32_t> partnerRow, absence;
  std::vector<int> number;        // per gene: its chromosome's number, 0 when absent
  std::vector<uint8_t> circular;  // per chromosome number
  int32_t* Partner() { return partnerRow.data() + K; }
  const int32_t* Partner() const { return partnerRow.data() + K; }
};

struct Chrom {
  std::vector<int> genes;  // signed, as read
  bool circular = false;
};

// The chromosome that holds extremity x, read so that x is the first gene's left end where the
// chromosome is circular or x its free end, else from its free end on x's side. Bounded by the
// gene count, so a row that is no pairing cannot make it run on.
Chrom ChromosomeAt(const int32_t* partner, int x, int K) {
  Chrom c;
  int start = x;
  for (int steps = 0; steps <= K; ++steps) {
    const int previous = partner[start];
    if (previous == 0) break;
    if (-previous == x) {
      c.circular = true;
      start = x;
      break;
    }
    start = -previous;
  }
  for (int e = start, steps = 0; steps <= K; ++steps) {
    c.genes.push_back(-e);
    const int next = partner[-e];
    if (next == 0 || next == start) break;
    e = next;
  }
  return c;
}

// A change of the genome: the adjacencies cut, then a run's genes lost or gained (with the
// adjacencies inside it), then the adjacencies joined (a gained circle's closing one among them).
// (x, 0) in `cut` is the free end x, which nothing cuts.
struct Edit {
  std::vector<std::pair<int, int>> cut, joined;
  std::vector<int> run;
  bool loss = false, gain = false;
};

// Applies an edit, logging every entry it changes so that Undo can put them back.
struct Log {
  std::vector<std::pair<int, int32_t>> partner, absence;  // (index into the row, old value)
};

void SetPartner(Genome& g, Log& log, int x, int32_t value) {
  log.partner.emplace_back(x, g.Partner()[x]);
  g.Partner()[x] = value;
}

void Apply(Genome& g, const Edit& edit, Log& log) {
  for (const auto& [a, b] : edit.cut) {
    if (b == 0) continue;
    SetPartner(g, log, a, 0);
    SetPartner(g, log, b, 0);
  }
  if (edit.loss || edit.gain) {
    for (int gene : edit.run) {
      log.absence.emplace_back(std::abs(gene), g.absence[std::abs(gene)]);
      g.absence[std::abs(gene)] = edit.loss ? 1 : 0;
      if (edit.loss) {
        SetPartner(g, log, gene, 0);
        SetPartner(g, log, -gene, 0);
      }
    }
    if (edit.gain) {
      for (size_t k = 0; k + 1 < edit.run.size(); ++k) {
        SetPartner(g, log, edit.run[k], -edit.run[k + 1]);
        SetPartner(g, log, -edit.run[k + 1], edit.run[k]);
      }
    }
  }
  for (const auto& [a, b] : edit.joined) {
    if (b == 0) continue;
    SetPartner(g, log, a, b);
    SetPartner(g, log, b, a);
  }
}

void Undo(Genome& g, Log& log) {
  for (size_t k = log.partner.size(); k-- > 0;) g.Partner()[log.partner[k].first] = log.partner[k].second;
  for (size_t k = log.absence.size(); k-- > 0;) g.absence[log.absence[k].first] = log.absence[k].second;
  log.partner.clear();
  log.absence.clear();
}

struct Counts {
  int rearrangements = 0, indels = 0;
  int Total() const { return rearrangements + indels; }
};

// A branch's search, with the scratch of its trials: sized once, reused by every candidate.
struct Search {
  int K;
  BranchRows child;
  DistanceWorkspace workspace;
  bool childHasCircle = false;
  Edit edit;                   // the candidate being built
  std::vector<int> run;        // the run it loses or gains
  std::vector<uint8_t> inRun;  // per gene: met by a run of this step already
  std::vector<int> stamp;      // per gene: the trial that last counted its chromosome
  int trial = 0;

  Counts Measure(const Genome& g) {
    DistanceCounters c;
    BranchDistance(child, {g.Partner(), g.absence.data()}, K, SizeWeights{}, false, workspace, &c);
    return {RearrangementCount(c), IndelCount(c)};
  }
};

// The circular chromosomes through the extremities an edit touches, each walked once.
int Circles(const Genome& g, const Edit& edit, Search& s) {
  const int32_t* p = g.Partner();
  int circles = 0;
  ++s.trial;
  for (const auto* list : {&edit.cut, &edit.joined}) {
    for (const auto& [a, b] : *list) {
      for (int x : {a, b}) {
        if (x == 0 || g.absence[std::abs(x)] != 0 || s.stamp[std::abs(x)] == s.trial) continue;
        s.stamp[std::abs(x)] = s.trial;
        bool circle = false;
        for (int e = p[-x], steps = 0; e != 0 && steps <= g.K; ++steps, e = p[-e]) {
          if (std::abs(e) == std::abs(x)) {
            circle = true;
            break;
          }
          s.stamp[std::abs(e)] = s.trial;
        }
        for (int e = p[x], steps = 0; !circle && e != 0 && steps <= g.K; ++steps, e = p[-e])
          s.stamp[std::abs(e)] = s.trial;
        circles += circle;
      }
    }
  }
  return circles;
}

// Where a rearrangement can cut to give extremity x its partner: at x, or past the run of genes
// the child lacks that hangs at x. Each site is (the end that gets the new partner, its partner now).
struct Sites {
  std::pair<int, int> at[2];
  int size = 0;
  const std::pair<int, int>* begin() const { return at; }
  const std::pair<int, int>* end() const { return at + size; }
};

Sites SitesOf(const Genome& g, const int32_t* childAbsence, int x) {
  const int32_t* p = g.Partner();
  Sites sites;
  sites.at[sites.size++] = {x, p[x]};
  int w = p[x], end = x;
  for (int steps = 0; w != 0 && childAbsence[std::abs(w)] != 0 && steps <= g.K; ++steps) {
    end = -w;
    w = p[end];
    if (end == x) return sites;  // a circle of genes the child lacks but x
  }
  if (end != x) sites.at[sites.size++] = {end, w};
  return sites;
}

// The scratch edit, emptied, of the given kind.
Edit& FreshEdit(Search& s, bool loss, bool gain) {
  s.edit.cut.clear();
  s.edit.joined.clear();
  s.edit.run.clear();
  s.edit.loss = loss;
  s.edit.gain = gain;
  return s.edit;
}

// The rearrangements tried at a step, in order: for every extremity x of a gene both have whose
// partner over the shared genes differs from the child's, the cuts that give it the child's.
template <typename Try>
bool TryRearrangements(const Genome& g, Search& s, Try&& attempt) {
  const int K = g.K;
  const int32_t* p = g.Partner();
  const int32_t* cp = s.child.partner;
  const int32_t* ca = s.child.absence;
  for (int x = -K; x <= K; ++x) {
    if (x == 0 || g.absence[std::abs(x)] != 0 || ca[std::abs(x)] != 0) continue;
    int y = cp[x], z = p[x];
    for (int steps = 0; y != 0 && g.absence[std::abs(y)] != 0 && steps <= K; ++steps) y = cp[-y];
    for (int steps = 0; z != 0 && ca[std::abs(z)] != 0 && steps <= K; ++steps) z = p[-z];
    if (y == z) continue;
    const auto sitesX = SitesOf(g, ca, x);
    if (y == 0) {
      for (const auto& [end, next] : sitesX) {
        if (next == 0) continue;
        Edit& edit = FreshEdit(s, false, false);
        edit.cut.emplace_back(end, next);
        if (attempt(edit)) return true;
      }
      continue;
    }
    for (const auto& [endX, nextX] : sitesX) {
      for (const auto& [endY, nextY] : SitesOf(g, ca, y)) {
        if (endX == nextY || endY == nextX) continue;
        Edit& edit = FreshEdit(s, false, false);
        edit.cut.emplace_back(endX, nextX);
        edit.cut.emplace_back(endY, nextY);
        edit.joined.emplace_back(endX, endY);
        if (nextX != 0 && nextY != 0) edit.joined.emplace_back(nextX, nextY);
        if (attempt(edit)) return true;
      }
    }
  }
  return false;
}

// The indels tried at a step: every run the current genome has and the child lacks, lost; then
// every run the child has and the current genome lacks, gained beside its first flank, beside its
// second, or as a chromosome of its own.
template <typename Try>
bool TryIndels(const Genome& g, Search& s, Try&& attempt) {
  const int K = g.K;
  const int32_t* p = g.Partner();
  const int32_t* cp = s.child.partner;
  const int32_t* ca = s.child.absence;
  std::vector<uint8_t>& seen = s.inRun;
  std::fill(seen.begin(), seen.end(), 0);
  std::vector<int>& run = s.run;
  // The maximal run through gene `gene` of the genes that `lacking` lacks, read along `partner`,
  // into `run`, with its flanks.
  auto runThrough = [&](const int32_t* partner, const int32_t* lacking, int gene, int& left, int& right,
                        bool& circle) {
    int start = -gene;  // the left end of the run's first gene
    circle = false;
    for (int steps = 0; steps <= K; ++steps) {
      const int previous = partner[start];
      if (previous == 0 || lacking[std::abs(previous)] == 0) break;
      if (-previous == -gene) {
        circle = true;
        start = -gene;
        break;
      }
      start = -previous;
    }
    run.clear();
    left = circle ? 0 : partner[start];
    int e = start;
    for (int steps = 0; steps <= K; ++steps) {
      run.push_back(-e);
      seen[std::abs(e)] = 1;
      const int next = partner[-e];
      if (next == 0 || lacking[std::abs(next)] == 0 || next == start) {
        right = circle ? 0 : next;
        break;
      }
      e = next;
    }
  };
  for (int gene = 1; gene <= K; ++gene) {
    if (g.absence[gene] != 0 || ca[gene] == 0 || seen[gene]) continue;
    int left = 0, right = 0;
    bool circle = false;
    runThrough(p, ca, gene, left, right, circle);
    Edit& edit = FreshEdit(s, true, false);
    edit.run = run;
    if (left != 0) edit.cut.emplace_back(left, -run.front());
    if (right != 0) edit.cut.emplace_back(run.back(), right);
    if (left != 0 && right != 0) edit.joined.emplace_back(left, right);
    if (attempt(edit)) return true;
    // Lost with its flanks left free.
    if (left != 0 && right != 0) {
      s.edit.joined.clear();
      if (attempt(s.edit)) return true;
    }
    // Lost while a flank takes the partner the child gives it, that partner's own partner now
    // joined to the other flank (or left free): the loss does a rearrangement's work.
    for (int side = 0; side < 2; ++side) {
      const int flank = side == 0 ? left : right, other = side == 0 ? right : left;
      if (flank == 0) continue;
      int y = cp[flank];
      for (int steps = 0; y != 0 && g.absence[std::abs(y)] != 0 && steps <= K; ++steps) y = cp[-y];
      if (y == 0 || y == other || std::find(run.begin(), run.end(), y) != run.end() ||
          std::find(run.begin(), run.end(), -y) != run.end())
        continue;
      for (const auto& [end, next] : SitesOf(g, ca, y)) {
        if (next == flank || end == other || next == other) continue;
        Edit& composite = FreshEdit(s, true, false);
        composite.run = run;
        composite.joined.emplace_back(flank, end);
        if (left != 0) composite.cut.emplace_back(left, -run.front());
        if (right != 0) composite.cut.emplace_back(run.back(), right);
        composite.cut.emplace_back(end, next);
        if (other != 0 && next != 0) composite.joined.emplace_back(other, next);
        if (attempt(composite)) return true;
      }
    }
  }
  std::fill(seen.begin(), seen.end(), 0);
  for (int gene = 1; gene <= K; ++gene) {
    if (ca[gene] != 0 || g.absence[gene] == 0 || seen[gene]) continue;
    int left = 0, right = 0;
    bool circle = false;
    runThrough(cp, g.absence.data(), gene, left, right, circle);
    // Beside a flank, its partner now joined to the run's other end or left free; between both
    // flanks, their partners now joined to each other.
    for (int side = 0; side < 2; ++side) {
      const int flank = side == 0 ? left : right;
      if (flank == 0) continue;
      const int end = side == 0 ? -run.front() : run.back(), other = side == 0 ? run.back() : -run.front();
      for (int rejoin = 1; rejoin >= 0; --rejoin) {
        if (rejoin == 0 && p[flank] == 0) continue;
        Edit& edit = FreshEdit(s, false, true);
        edit.run = run;
        edit.cut.emplace_back(flank, p[flank]);
        edit.joined.emplace_back(flank, end);
        if (rejoin && p[flank] != 0) edit.joined.emplace_back(other, p[flank]);
        if (attempt(edit)) return true;
      }
    }
    if (left != 0 && right != 0 && p[left] != right) {
      Edit& edit = FreshEdit(s, false, true);
      edit.run = run;
      edit.cut.emplace_back(left, p[left]);
      edit.cut.emplace_back(right, p[right]);
      edit.joined.emplace_back(left, -run.front());
      edit.joined.emplace_back(run.back(), right);
      if (p[left] != 0 && p[right] != 0) edit.joined.emplace_back(p[left], p[right]);
      if (attempt(edit)) return true;
    }
    Edit& own = FreshEdit(s, false, true);
    own.run = run;
    if (circle) own.joined.emplace_back(run.back(), -run.front());
    if (attempt(own)) return true;
  }
  return false;
}

// In words, a gene with its family's readable name; in the table's columns, its name alone.
std::string Gene(const Reconstruction& r, int g) {
  return GeneLabel(r, g);
}
std::string Id(const Reconstruction& r, int g) {
  return SignedGeneName(r.genome, g);
}

std::string Count(size_t genes) {
  return std::to_string(genes) + (genes == 1 ? " gene" : " genes");
}

std::string Stretch(const Reconstruction& r, int first, int last, int genes) {
  std::string out = Gene(r, first);
  if (genes > 1) {
    out += " .. ";
    out += Gene(r, last);
  }
  out += " (";
  out += Count(static_cast<size_t>(genes));
  out += ')';
  return out;
}

// Where an adjacency (a, b) lies: between the gene whose right end is a and the one whose left
// end is b, read the way that has more genes forward (on a tie, the lower gene first); a free end,
// before or after its gene read forward.
std::string Place(const Reconstruction& r, int a, int b) {
  if (b == 0) return (a > 0 ? "after " : "before ") + Gene(r, std::abs(a));
  int first = a, second = -b;
  const int forward = (first > 0) + (second > 0), backward = (-second > 0) + (-first > 0);
  if (backward > forward || (backward == forward && std::abs(second) < std::abs(first))) {
    first = b;
    second = -a;
  }
  std::string out = "between ";
  out += Gene(r, first);
  out += " and ";
  out += Gene(r, second);
  return out;
}

std::string Chromosomes(std::vector<int> numbers) {
  std::sort(numbers.begin(), numbers.end());
  std::string out;
  for (size_t k = 0; k < numbers.size(); ++k) {
    if (k > 0) out += k + 1 == numbers.size() ? " and " : ", ";
    out += std::to_string(numbers[k]);
  }
  return out;
}

// The stretch of `before` that reads reversed in `after` (the same genes, one inversion apart),
// as indices [first, last], or {-1, -1}.
std::pair<int, int> InvertedStretch(const std::vector<int>& before, std::vector<int> after, bool circular) {
  const int n = static_cast<int>(before.size());
  if (static_cast<int>(after.size()) != n || n == 0) return {-1, -1};
  for (int turn = 0; turn < 2; ++turn) {
    if (turn == 1) {
      std::reverse(after.begin(), after.end());
      for (int& g : after) g = -g;
    }
    std::vector<int> aligned = after;
    if (circular) {
      const auto at = std::find(after.begin(), after.end(), before.front());
      if (at == after.end()) continue;
      std::rotate(aligned.begin(), aligned.begin() + (at - after.begin()), aligned.end());
    }
    int i = 0, j = n - 1;
    while (i < n && aligned[i] == before[i]) ++i;
    if (i == n) continue;
    while (j > i && aligned[j] == before[j]) --j;
    bool reversed = true;
    for (int k = i; k <= j && reversed; ++k) reversed = aligned[k] == -before[i + j - k];
    if (reversed) return {i, j};
  }
  return {-1, -1};
}

// Fills a rearrangement's kind, chromosomes, stretch and words from the genome before and after.
void Describe(const Reconstruction& r, Genome& g, const Edit& edit, const std::vector<Chrom>& before,
              const std::vector<int>& beforeNumbers, BranchEvent& event) {
  event.chromosomes = beforeNumbers;
  std::vector<int> lowestFirst = beforeNumbers;
  std::sort(lowestFirst.begin(), lowestFirst.end());
  // After: the chromosomes through the extremities it touched.
  std::vector<Chrom> after;
  std::vector<int> seen;
  for (const auto* list : {&edit.cut, &edit.joined}) {
    for (const auto& [a, b] : *list) {
      for (int x : {a, b}) {
        if (x == 0 || std::find(seen.begin(), seen.end(), std::abs(x)) != seen.end()) continue;
        after.push_back(ChromosomeAt(g.Partner(), x, g.K));
        for (int gene : after.back().genes) seen.push_back(std::abs(gene));
      }
    }
  }
  // Numbers: the old ones, lowest first, to the new chromosomes in the order of the lowest
  // number among their genes; on a tie, first the one that stayed linear or circular as that
  // chromosome was (so that an excised circle, not what is left, is the new one), then the larger.
  // A chromosome more takes the next free number.
  std::vector<std::pair<std::array<int, 3>, int>> keyed;
  for (size_t k = 0; k < after.size(); ++k) {
    int lowest = 1 << 30;
    for (int gene : after[k].genes) lowest = std::min(lowest, g.number[std::abs(gene)]);
    const int changedShape = after[k].circular != (g.circular[static_cast<size_t>(lowest)] != 0);
    keyed.push_back({{lowest, changedShape, -static_cast<int>(after[k].genes.size())}, static_cast<int>(k)});
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<int> afterNumbers(after.size());
  for (size_t k = 0; k < keyed.size(); ++k) {
    int number = 0;
    if (k < lowestFirst.size()) {
      number = lowestFirst[k];
    } else {
      number = static_cast<int>(g.circular.size());
      g.circular.push_back(0);
    }
    afterNumbers[static_cast<size_t>(keyed[k].second)] = number;
  }
  for (size_t k = 0; k < after.size(); ++k) {
    for (int gene : after[k].genes) g.number[std::abs(gene)] = afterNumbers[k];
    g.circular[static_cast<size_t>(afterNumbers[k])] = after[k].circular;
  }

  const auto place = [&](size_t k) { return Place(r, edit.cut[k].first, edit.cut[k].second); };
  const size_t nb = before.size(), na = after.size();
  const std::string one = std::to_string(beforeNumbers.front());
  if (nb == 1 && na == 1 && before[0].circular == after[0].circular) {
    event.kind = EventKind::kInversion;
    const auto [i, j] = InvertedStretch(before[0].genes, after[0].genes, before[0].circular);
    if (i >= 0) {
      event.firstGene = before[0].genes[static_cast<size_t>(i)];
      event.lastGene = before[0].genes[static_cast<size_t>(j)];
      event.genes = j - i + 1;
      event.words = "inversion of " + Stretch(r, event.firstGene, event.lastGene, event.genes) +
                    " on chromosome " + one;
    } else {
      event.words = "inversion on chromosome " + one + ", cut " + place(0) + " and " + place(1);
    }
  } else if (nb == 1 && na == 1) {
    event.kind = after[0].circular ? EventKind::kCircularisation : EventKind::kLinearisation;
    event.words = after[0].circular ? "circularisation of chromosome " + one + " (its ends joined)"
                                    : "chromosome " + one + " opened " + place(0) + ", now linear";
  } else if (nb == 1) {
    const bool circle = after[0].circular || after[1].circular;
    event.kind = circle ? EventKind::kExcision : EventKind::kFission;
    if (circle) {
      // The circle cut out: the part that did not keep the chromosome's number.
      const size_t k = afterNumbers[0] == beforeNumbers.front() ? 1 : 0;
      event.made = afterNumbers[k];
      event.firstGene = after[k].genes.front();
      event.lastGene = after[k].genes.back();
      event.genes = static_cast<int>(after[k].genes.size());
      event.words = "excision of " + Stretch(r, event.firstGene, event.lastGene, event.genes) +
                    " from chromosome " + one + " as circular chromosome " + std::to_string(afterNumbers[k]);
    } else {
      event.words = "fission of chromosome " + one + " " + place(0) + " (the new part: chromosome " +
                    std::to_string(std::max(afterNumbers[0], afterNumbers[1])) + ")";
    }
  } else if (na == 1) {
    const bool circle = before[0].circular || before[1].circular;
    event.kind = circle ? EventKind::kIntegration : EventKind::kFusion;
    if (circle) {
      // The circle taken in: the circular one, or the smaller where both are.
      const size_t k = !before[0].circular                               ? 1
                       : !before[1].circular                             ? 0
                       : before[1].genes.size() < before[0].genes.size() ? 1
                                                                         : 0;
      event.chromosomes = {beforeNumbers[k], beforeNumbers[1 - k]};
      event.words = "integration of circular chromosome " + std::to_string(beforeNumbers[k]) + " (" +
                    Count(before[k].genes.size()) + ") into chromosome " +
                    std::to_string(beforeNumbers[1 - k]);
    } else {
      event.words = "fusion of chromosomes " + Chromosomes(beforeNumbers) + " (" +
                    Place(r, edit.joined[0].first, edit.joined[0].second) + " now)";
    }
  } else {
    event.kind = EventKind::kTranslocation;
    // The cuts come in the order of `before`, whose numbers are beforeNumbers.
    const bool swap =
        edit.cut.size() == 2 && beforeNumbers.size() == 2 && beforeNumbers[0] > beforeNumbers[1];
    event.words = "translocation between chromosomes " + Chromosomes(beforeNumbers) + ", cut " +
                  place(swap ? 1 : 0) + " and " + place(swap ? 0 : 1);
  }
}

}  // namespace

const char* EventKindName(EventKind kind) {
  switch (kind) {
    case EventKind::kInversion:
      return "inversion";
    case EventKind::kTranslocation:
      return "translocation";
    case EventKind::kFusion:
      return "fusion";
    case EventKind::kFission:
      return "fission";
    case EventKind::kCircularisation:
      return "circularisation";
    case EventKind::kLinearisation:
      return "linearisation";
    case EventKind::kExcision:
      return "excision";
    case EventKind::kIntegration:
      return "integration";
    case EventKind::kLoss:
      return "loss";
    case EventKind::kGain:
      return "gain";
  }
  return "";
}

BranchScenario ScenarioOf(const Reconstruction& r, const BranchFigures& branch) {
  const int K = r.genome.GeneCount();
  Search s{K,
           {r.structures.Partner(branch.child), r.structures.Absence(branch.child)},
           MakeDistanceWorkspace(K),
           false,
           {},
           {},
           std::vector<uint8_t>(K + 1),
           std::vector<int>(K + 1),
           0};
  for (const Chromosome& c : r.Chromosomes(branch.child)) s.childHasCircle |= c.circular;
  Genome g;
  g.K = K;
  g.partnerRow.assign(r.structures.Partner(branch.parent) - K, r.structures.Partner(branch.parent) + K + 1);
  g.absence.assign(r.structures.Absence(branch.parent), r.structures.Absence(branch.parent) + K + 1);
  g.number.assign(K + 1, 0);
  g.circular.assign(1, 0);
  for (const Chromosome& c : r.Chromosomes(branch.parent)) {
    g.circular.push_back(c.circular);
    for (int gene : c.genes) g.number[std::abs(gene)] = static_cast<int>(g.circular.size()) - 1;
  }

  BranchScenario scenario;
  Counts now = s.Measure(g);
  Log log;
  Edit chosen;
  // Strict: an event that lowers its own count and leaves the other, and makes no circle the
  // child does not call for; then any event that brings the child one operation nearer.
  // Rearrangements within one chromosome come first, so that an inversion is not told as two
  // translocations.
  for (int guard = 0; now.Total() > 0 && guard <= 4 * K + 4; ++guard) {
    bool found = false;
    // Tier 0: as strict, a rearrangement within one chromosome; 1: strict; 2: any.
    for (int tier = 0; tier < 3 && !found; ++tier) {
      const bool strict = tier < 2;
      auto attempt = [&](const Edit& edit) {
        const bool indel = edit.loss || edit.gain;
        if (tier == 0 && !indel) {
          if (edit.joined.size() != 2) return false;  // a fission or an end moved
          int number = 0;
          for (const auto& [a, b] : edit.cut) {
            for (int x : {a, b}) {
              if (x == 0) continue;
              if (number != 0 && g.number[std::abs(x)] != number) return false;
              number = g.number[std::abs(x)];
            }
          }
        }
        const int circlesBefore = strict && !s.childHasCircle ? Circles(g, edit, s) : 0;
        Apply(g, edit, log);
        const Counts next = s.Measure(g);
        bool good = next.Total() == now.Total() - 1;
        if (good && strict) {
          good = indel ? next.rearrangements == now.rearrangements : next.indels == now.indels;
          if (good && !s.childHasCircle) good = Circles(g, edit, s) <= circlesBefore;
        }
        Undo(g, log);
        if (good) chosen = edit;
        return good;
      };
      found = TryRearrangements(g, s, attempt) || TryIndels(g, s, attempt);
    }
    if (!found) {
      scenario.complete = false;
      break;
    }
    BranchEvent event;
    event.cut = chosen.cut;
    event.joined = chosen.joined;
    if (chosen.loss || chosen.gain) {
      event.kind = chosen.loss ? EventKind::kLoss : EventKind::kGain;
      event.run = chosen.run;
      event.firstGene = chosen.run.front();
      event.lastGene = chosen.run.back();
      event.genes = static_cast<int>(chosen.run.size());
      const std::string stretch = Stretch(r, event.firstGene, event.lastGene, event.genes);
      if (chosen.loss) {
        const int number = g.number[std::abs(chosen.run.front())];
        event.chromosomes = {number};
        event.words = chosen.cut.empty()
                          ? "loss of chromosome " + std::to_string(number) + ", " + stretch
                          : "loss of " + stretch + " from chromosome " + std::to_string(number);
        for (int gene : chosen.run) g.number[std::abs(gene)] = 0;
        Apply(g, chosen, log);
      } else if (chosen.cut.empty()) {
        const int number = static_cast<int>(g.circular.size());
        const bool circle = !chosen.joined.empty();
        g.circular.push_back(circle);
        event.chromosomes = {number};
        event.words = std::string("gain of ") + (circle ? "circular " : "") + "chromosome " +
                      std::to_string(number) + ", " + stretch;
        for (int gene : chosen.run) g.number[std::abs(gene)] = number;
        Apply(g, chosen, log);
      } else {
        const int beside = chosen.cut.front().first;
        const int number = g.number[std::abs(beside)];
        event.chromosomes = {number};
        event.words = "gain of " + stretch + " on chromosome " + std::to_string(number) + ", " +
                      Place(r, chosen.cut.front().first, chosen.cut.front().second);
        for (int gene : chosen.run) g.number[std::abs(gene)] = number;
        Apply(g, chosen, log);
      }
      ++scenario.indels;
    } else {
      std::vector<Chrom> before;
      std::vector<int> numbers;
      for (const auto& [a, b] : chosen.cut) {
        for (int x : {a, b}) {
          if (x == 0 || std::find(numbers.begin(), numbers.end(), g.number[std::abs(x)]) != numbers.end())
            continue;
          numbers.push_back(g.number[std::abs(x)]);
          before.push_back(ChromosomeAt(g.Partner(), x, K));
        }
      }
      Apply(g, chosen, log);
      Describe(r, g, chosen, before, numbers, event);
      ++scenario.rearrangements;
    }
    log.partner.clear();
    log.absence.clear();
    scenario.events.push_back(std::move(event));
    now = s.Measure(g);
  }
  if (now.Total() > 0) scenario.complete = false;
  // A stretch cut out as a circle and taken in again by the next event was moved: say so.
  for (size_t k = 0; k + 1 < scenario.events.size(); ++k) {
    BranchEvent& cut = scenario.events[k];
    BranchEvent& in = scenario.events[k + 1];
    if (cut.kind != EventKind::kExcision || in.kind != EventKind::kIntegration || in.chromosomes.empty() ||
        in.chromosomes.front() != cut.made)
      continue;
    cut.words += "; with the next event, a transposition";
    in.words += " (with the event before, a transposition)";
  }
  return scenario;
}

namespace {

std::string Adjacencies(const Reconstruction& r, const std::vector<std::pair<int, int>>& list) {
  std::string out;
  for (const auto& [a, b] : list) {
    if (!out.empty()) out += ", ";
    out += Id(r, a);
    if (b != 0) {
      out += ' ';
      out += Id(r, b);
    }
  }
  return out;
}

}  // namespace

std::string EventsText(const Reconstruction& r, const std::vector<BranchFigures>& branches,
                       const std::vector<BranchScenario>& scenarios) {
  std::string out;
  for (size_t k = 0; k < branches.size(); ++k) {
    const BranchFigures& b = branches[k];
    const BranchScenario& s = scenarios[k];
    if (k > 0) out += '\n';
    out += r.nodeName[b.parent] + " -> " + r.nodeName[b.child] + ": " + std::to_string(s.rearrangements) +
           (s.rearrangements == 1 ? " rearrangement, " : " rearrangements, ") + std::to_string(s.indels) +
           (s.indels == 1 ? " indel" : " indels") + '\n';
    for (size_t e = 0; e < s.events.size(); ++e)
      out += "  " + std::to_string(e + 1) + ". " + s.events[e].words + '\n';
    if (!s.complete) out += "  (no further event found: the events above do not reach the child)\n";
  }
  return out;
}

std::string EventsTsv(const Reconstruction& r, const std::vector<BranchFigures>& branches,
                      const std::vector<BranchScenario>& scenarios) {
  std::string out =
      "parent\tchild\tstep\tkind\tchromosomes\tfirst_gene\tlast_gene\tgenes\tcut\tjoined\trun\twords\n";
  for (size_t k = 0; k < branches.size(); ++k) {
    const BranchScenario& s = scenarios[k];
    for (size_t e = 0; e < s.events.size(); ++e) {
      const BranchEvent& v = s.events[e];
      std::string chromosomes, run;
      for (int c : v.chromosomes) {
        if (!chromosomes.empty()) chromosomes += ',';
        chromosomes += std::to_string(c);
      }
      for (int gene : v.run) {
        if (!run.empty()) run += ' ';
        run += Id(r, gene);
      }
      const std::string fields[] = {r.nodeName[branches[k].parent],
                                    r.nodeName[branches[k].child],
                                    std::to_string(e + 1),
                                    EventKindName(v.kind),
                                    chromosomes,
                                    v.genes > 0 ? Id(r, v.firstGene) : "",
                                    v.genes > 0 ? Id(r, v.lastGene) : "",
                                    std::to_string(v.genes),
                                    Adjacencies(r, v.cut),
                                    Adjacencies(r, v.joined),
                                    run,
                                    v.words};
      for (const std::string& field : fields) {
        out += field;
        out += &field == &fields[11] ? '\n' : '\t';
      }
    }
  }
  return out;
}

}  // namespace ancestral
