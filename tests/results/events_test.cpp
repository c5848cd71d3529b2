/*
 * Checks the events by which ScenarioOf explains the changes along a branch from parent to child.
 * Simulated builds a Reconstruction from simulated data with known ancestors, and Replay applies a
 * scenario's events to the parent's genome. The first test combines the two and demands that every
 * branch ends in exactly the child's adjacencies and genes, with the number of events that
 * BranchesOf counts. The second uses small genomes written by hand and compares the wording of the
 * events.
 */
#include "results/events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "formats/gene_orders.h"
#include "simulate/evolve.h"
#include "support.h"

namespace ancestral {
namespace {

using testing_support::Lines;

// A reconstruction whose ancestors are the true ones of a simulation: every kind of event the
// simulator makes happens on its branches.
Reconstruction Simulated(const simulate::EvolutionModel& model) {
  const simulate::SimulatedData data = simulate::Evolve(model);
  std::vector<NamedGenome> truth;
  TextProblem problem;
  EXPECT_TRUE(ParseGeneOrders(data.truth, GeneOrderFormat::kGrimm, truth, problem));
  // Collects the genes found in the leaves. Only words with a sign are genes, so the "*" marks and
  // the shape letters L and C fall through.
  std::set<std::string> genes;
  for (const std::string& line : Lines(data.chrom)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      if (word[0] == '+' || word[0] == '-') genes.insert(word.substr(1));
    }
  }
  const std::vector<std::string> treeLines = Lines(data.tree);
  int leaves = 0;
  // In a Newick tree the leaves outnumber the commas by one: "((1,2),3);" has two commas and three
  // leaves. This relies on names without commas.
  for (char c : treeLines.front()) leaves += c == ',';
  ++leaves;
  // The true ancestors are put into the text form of a run's output, because that is what
  // BuildReconstruction parses.
  std::vector<std::string> output{"#leaves " + std::to_string(leaves) + ", #species " +
                                      std::to_string(leaves) + ", #genes " + std::to_string(genes.size()),
                                  "assignment cost 0", "assignment itself:"};
  int number = 0;
  for (const NamedGenome& genome : truth) {
    // Genomes whose names do not start with "anc" are passed over and use up no number, so the
    // ancestors become node 1, 2, 3 and so on in the order they are listed.
    if (genome.name.rfind("anc", 0) != 0) continue;
    // Genes that no leaf kept are not in the input: left out.
    int count = 0;
    for (const NamedChromosome& c : genome.chromosomes) {
      // Counts with the same filter as the lines written below, so that the stated number of genes
      // matches those listed.
      for (const NamedGene& g : c.genes) count += static_cast<int>(genes.count(g.name));
    }
    output.push_back("node " + std::to_string(++number) + " with the composition of " +
                     std::to_string(count) + " genes:");
    for (const NamedChromosome& c : genome.chromosomes) {
      std::string line;
      for (const NamedGene& g : c.genes) {
        if (genes.count(g.name)) line += (g.reverse ? "-" : "+") + g.name;
      }
      // A chromosome whose genes were all dropped leaves no line behind.
      if (!line.empty()) output.push_back(line + (c.circular ? " (C)" : " (L)"));
    }
  }
  Reconstruction r;
  std::string error;
  EXPECT_TRUE(BuildReconstruction(treeLines, Lines(data.chrom), output, Lines(data.species), "", r, error))
      << error;
  return r;
}

// Replays a scenario on the parent's adjacencies and genes, checking that every adjacency it cuts
// is there and every end it joins is free, and returns the genome it ends with.
std::pair<std::set<std::pair<int, int>>, std::set<int>> Replay(const Reconstruction& r, int parent,
                                                               const BranchScenario& scenario) {
  const int K = r.genome.GeneCount();
  // Maps each end of a gene to the end it is joined to, and holds every adjacency twice, once from
  // either side. Gene g has the ends g and -g: with +a before +b, end a is joined to end -b. An
  // end without an entry is free.
  std::map<int, int> partner;
  std::set<int> genes;
  for (int x = -K; x <= K; ++x) {
    if (x != 0 && r.structures.Partner(parent)[x] != 0) partner[x] = r.structures.Partner(parent)[x];
  }
  for (int g = 1; g <= K; ++g) {
    if (r.structures.Absence(parent)[g] == 0) genes.insert(g);
  }
  // Within an event the order matters: cuts free the ends first, then genes leave or enter, and
  // joins come last because they may need the ends of the genes just gained.
  for (const BranchEvent& e : scenario.events) {
    SCOPED_TRACE(e.words);
    for (const auto& [a, b] : e.cut) {
      // A zero in place of the second end means that the event works on the end of a chromosome,
      // so there is nothing to cut.
      if (b == 0) {
        EXPECT_EQ(partner.count(a), 0u) << "a free end that is not free";
        continue;
      }
      // If a has no partner, the lookup inserts a 0 and the check fails; the erase below takes
      // that entry away again.
      EXPECT_EQ(partner[a], b);
      partner.erase(a), partner.erase(b);
    }
    for (size_t k = 0; k < e.run.size(); ++k) {
      const int g = std::abs(e.run[k]);
      // A gene must be present to be lost and absent to be gained.
      EXPECT_EQ(genes.count(g), e.kind == EventKind::kLoss ? 1u : 0u);
      if (e.kind == EventKind::kLoss) {
        for (int x : {g, -g}) {
          // The link may be gone already, removed together with the neighbour treated earlier in
          // the run.
          if (partner.count(x) == 0) continue;
          const int other = std::abs(partner[x]);
          EXPECT_TRUE(std::find_if(e.run.begin(), e.run.end(), [&](int h) { return std::abs(h) == other; }) !=
                      e.run.end())
              << "a lost run is cut from the rest";
        }
        for (int x : {g, -g}) {
          // The partner's entry has to go first, since it is found through the entry of x.
          if (partner.count(x)) partner.erase(partner[x]), partner.erase(x);
        }
        genes.erase(g);
      } else {
        genes.insert(g);
        // Links the gained genes to each other in reading order: the run {8, -9} joins end 8 to
        // end 9. The outer ends stay free, so the event's joins must place the run in a chromosome
        // or close it into a circle.
        if (k + 1 < e.run.size()) partner[e.run[k]] = -e.run[k + 1], partner[-e.run[k + 1]] = e.run[k];
      }
    }
    for (const auto& [a, b] : e.joined) {
      EXPECT_TRUE(partner.count(a) == 0 && partner.count(b) == 0) << "joins an end that is not free";
      partner[a] = b, partner[b] = a;
    }
  }
  std::set<std::pair<int, int>> adjacencies;
  for (const auto& [a, b] : partner) {
    // Keeps one of the two entries of each adjacency, the one with the smaller end first. The
    // child's set in the test is built the same way, so the two can be compared.
    if (a < b) adjacencies.insert({a, b});
  }
  return {adjacencies, genes};
}

TEST(ScenarioOf, ReplayedOnTheParentGivesTheChildInAsManyEventsAsTheDistanceCounts) {
  struct Case {
    const char* name;
    simulate::EvolutionModel model;
  };
  simulate::EvolutionModel base;
  base.species = 6;
  base.genes = 60;
  base.linearChromosomes = 3;
  base.rate = 6;
  // Every case starts from a copy of base, so it lists just the settings in which it differs.
  auto with = [&](auto change) {
    simulate::EvolutionModel m = base;
    change(m);
    return m;
  };
  const Case cases[] = {
      {"inversions alone", with([](auto& m) {
         m.inversion = 1, m.transposition = m.fission = m.fusion = m.translocation = m.circularity = 0;
       })},
      {"every rearrangement", base},
      {"circular chromosomes", with([](auto& m) { m.linearChromosomes = 1, m.circularChromosomes = 2; })},
      {"losses and gains in runs", with([](auto& m) { m.lossRate = 4, m.gainRate = 4, m.runLength = 3; })},
      {"many of everything",
       with([](auto& m) { m.rate = 20, m.lossRate = 6, m.gainRate = 6, m.runLength = 2, m.seed = 7; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reconstruction r = Simulated(c.model);
    for (const BranchFigures& b : BranchesOf(r)) {
      SCOPED_TRACE(r.nodeName[b.parent] + " -> " + r.nodeName[b.child]);
      const BranchScenario scenario = ScenarioOf(r, b);
      EXPECT_TRUE(scenario.complete);
      // A scenario that reaches the child by a detour would pass the replay but fail here, as its
      // count must equal the branch's own figure.
      EXPECT_EQ(scenario.rearrangements, b.rearrangements);
      EXPECT_EQ(scenario.indels, b.indels);
      int rearrangements = 0;
      for (const BranchEvent& e : scenario.events) {
        rearrangements += !IsIndel(e.kind);
        EXPECT_FALSE(e.words.empty());
      }
      EXPECT_EQ(rearrangements, scenario.rearrangements);
      std::set<std::pair<int, int>> childAdjacencies;
      std::set<int> childGenes;
      const int K = r.genome.GeneCount();
      for (int x = -K; x <= K; ++x) {
        const int y = r.structures.Partner(b.child)[x];
        if (x != 0 && y != 0 && x < y) childAdjacencies.insert({x, y});
      }
      for (int g = 1; g <= K; ++g) {
        if (r.structures.Absence(b.child)[g] == 0) childGenes.insert(g);
      }
      // The replay starts from the parent and sees nothing of the child, so equal sets mean that
      // the events alone account for the whole difference.
      const auto [adjacencies, genes] = Replay(r, b.parent, scenario);
      EXPECT_EQ(adjacencies, childAdjacencies);
      EXPECT_EQ(genes, childGenes);
    }
  }
}

TEST(ScenarioOf, NamesEachEventByItsGenesAndChromosomes) {
  // One branch of each kind (one event each, but the transposition's two): the parent
  // +a +b +c +d +e (L) and +f +g (L).
  struct Case {
    const char* child;
    const char* words;
  };
  // The inversion, in terms of ends: +a +b and +c +d are the adjacencies (a, -b) and (c, -d). In
  // +a -c -b +d they have become (a, c) and (-b, -d), while b and c stay joined to each other as
  // before.
  const Case cases[] = {
      {"+a -c -b +d +e L\n+f +g L", "inversion of +b .. +c (2 genes) on chromosome 1"},
      {"+a +b +c +d +e +f +g L", "fusion of chromosomes 1 and 2 (between +e and +f now)"},
      {"+a +b L\n+c +d +e L\n+f +g L",
       "fission of chromosome 1 between +b and +c (the new part: chromosome 3)"},
      {"+a +b +c +d +e C\n+f +g L", "circularisation of chromosome 1 (its ends joined)"},
      {"+a +b +f +g L\n+c +d +e L",
       "translocation between chromosomes 1 and 2, cut between +b and +c and before +f"},
      {"+a +b +e L\n+f +g L", "loss of +c .. +d (2 genes) from chromosome 1"},
      {"+a +b +c +d +e L", "loss of chromosome 2, +f .. +g (2 genes)"},
      {"+a +b +c +h +d +e L\n+f +g L", "gain of +h (1 gene) on chromosome 1, between +c and +d"},
      {"+a +b +c +d +e L\n+f +g L\n+h -i C", "gain of circular chromosome 3, +h .. -i (2 genes)"},
      // A stretch moved is two operations of the distance: cut out as a circle, taken in again.
      {"+a +d +b +c +e L\n+f +g L",
       "excision of -d (1 gene) from chromosome 1 as circular chromosome 3; with the next event, a "
       "transposition | integration of circular chromosome 3 (1 gene) into chromosome 1 (with the event "
       "before, a transposition)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child);
    // Leaf 1 equals the ancestors and leaf 2 brings in +h and +i, which makes the nine genes of
    // the header. The genes that some children gain are thus known to the input even though
    // neither ancestor has them. The child under test becomes leaf 3.
    std::vector<std::string> chrom{"+a +b +c +d +e L", "+f +g L", "*", "+h +i L", "*"};
    for (const std::string& line : Lines(c.child)) chrom.push_back(line);
    Reconstruction r;
    std::string error;
    ASSERT_TRUE(BuildReconstruction(
        {"((1,2),3);"}, chrom,
        {"#leaves 3, #species 3, #genes 9", "assignment cost 0",
         "assignment itself:", "node 1 with the composition of 7 genes:", "+a+b+c+d+e (L)", "+f+g (L)",
         "node 2 with the composition of 7 genes:", "+a+b+c+d+e (L)", "+f+g (L)"},
        {}, "", r, error))
        << error;
    const std::vector<BranchFigures> branches = BranchesOf(r);
    const BranchFigures& last = branches.back();  // node 1 -> leaf 3
    const BranchScenario scenario = ScenarioOf(r, last);
    std::string words;
    // Joining all events into one text fixes their number and order as well as their words.
    for (const BranchEvent& e : scenario.events) words += (words.empty() ? "" : " | ") + e.words;
    EXPECT_EQ(words, c.words);
  }
}

}  // namespace
}  // namespace ancestral
