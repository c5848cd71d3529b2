/*
 * Turns annotated features and an orthology into one genome per species. Each feature is indexed
 * by its IDs and other names, and the orthology's members are looked up there, which gives a
 * feature one family, none or several. Features with exactly one usable family are kept, grouped
 * by seqid and sorted by position into chromosomes. Features, families and species are handled as
 * indices into the input vectors, so those must not be reordered during the call. Counts gathered
 * on the way decide at the end whether a species is accepted, warned about or refused.
 */
#include "prepare/annotations.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "prepare/prepare.h"

namespace ancestral {

namespace {

constexpr int kUnmatched = -1;
constexpr int kAmbiguous = -2;  // a key of two features, or a feature of two families

// Everything up to the first colon goes: "gene:AB1" gives "AB1" and "a:b:c" gives "b:c". Without a
// usable colon one of the three dash prefixes is cut. An ID that is nothing but a prefix, such as
// "gene-" or "gene:", comes back whole, so the result is empty only for an empty ID.
std::string WithoutPrefix(const std::string& id) {
  const size_t colon = id.find(':');
  if (colon != std::string::npos && colon + 1 < id.size()) return id.substr(colon + 1);
  for (const char* prefix : {"gene-", "rna-", "cds-"}) {
    const std::string p = prefix;
    if (id.size() > p.size() && id.compare(0, p.size(), p) == 0) return id.substr(p.size());
  }
  return id;
}

// Cuts only a last dot followed by digits alone: "AB1.2" gives "AB1", "AB1.2.3" gives "AB1.2", and
// "AB1.t2", "AB1." and ".2" stay as they are.
std::string WithoutVersion(const std::string& id) {
  const size_t dot = id.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == id.size()) return id;
  for (size_t k = dot + 1; k < id.size(); ++k) {
    if (id[k] < '0' || id[k] > '9') return id;
  }
  return id.substr(0, dot);
}

// Features by the keys they are known by: their IDs first, then their other names.
struct FeatureIndex {
  std::array<std::unordered_map<std::string, int>, 2> byKey;

  // A key shared by two features is marked, not removed, so that a third feature cannot claim it
  // again. With IDs "G.1" and "G.2" the shortened key "G" becomes ambiguous while both full IDs
  // still find their own feature. One feature adding the same key twice changes nothing.
  void Add(int level, const std::string& name, int feature) {
    for (const std::string& key : IdVariants(name)) {
      const auto [it, inserted] = byKey[level].emplace(key, feature);
      if (!inserted && it->second != feature) it->second = kAmbiguous;
    }
  }
  // Tries every variant of every ID at level 0 before any at level 1, so a match by feature ID
  // beats one by another name. An ambiguous key is passed over and the search goes on; the caller
  // sees kUnmatched, never kAmbiguous.
  int Find(const std::vector<std::string>& ids) const {
    for (const auto& keys : byKey) {
      for (const std::string& id : ids) {
        for (const std::string& key : IdVariants(id)) {
          const auto found = keys.find(key);
          if (found != keys.end() && found->second >= 0) return found->second;
        }
      }
    }
    return kUnmatched;
  }
};

FeatureIndex IndexFeatures(const GffAnnotation& annotation) {
  FeatureIndex index;
  for (auto& keys : index.byKey) keys.reserve(annotation.features.size() * 2);
  for (int f = 0; f < static_cast<int>(annotation.features.size()); ++f) {
    const GffFeature& feature = annotation.features[f];
    if (!feature.id.empty()) index.Add(0, feature.id, f);
    for (const std::string& alias : feature.aliases) index.Add(1, alias, f);
  }
  return index;
}

}  // namespace

// FeatureIndex uses this both to store and to look up, so the two sides meet even when only one
// carries a prefix or version. "gene:AB.2" gives "gene:AB.2", "AB.2", "gene:AB", "AB"; forms that
// coincide are listed once.
std::vector<std::string> IdVariants(const std::string& id) {
  std::vector<std::string> variants{id};
  for (const std::string& variant :
       {WithoutPrefix(id), WithoutVersion(id), WithoutVersion(WithoutPrefix(id))}) {
    if (std::find(variants.begin(), variants.end(), variant) == variants.end()) variants.push_back(variant);
  }
  return variants;
}

bool GenomesFromAnnotations(const std::vector<SpeciesAnnotation>& species, const Orthology& orthology,
                            const std::string& orthologyFile, const AnnotationOptions& options,
                            std::vector<NamedGenome>& genomes, std::vector<AnnotationCounts>& counts,
                            std::vector<std::vector<GeneRow>>& genes, std::vector<std::string>& warnings,
                            std::string& error) {
  const size_t S = species.size();
  counts.assign(S, AnnotationCounts{});
  std::map<std::string, size_t> speciesOf;
  // emplace keeps the first of two species with the same key, so names should be distinct under
  // SpeciesKey; PrepareAnnotatedDirectory refuses duplicates before it calls this.
  for (size_t s = 0; s < S; ++s) speciesOf.emplace(SpeciesKey(species[s].species), s);
  std::vector<FeatureIndex> indexes;
  std::vector<std::vector<int>> familyOf(S);  // per species, per feature
  for (size_t s = 0; s < S; ++s) {
    indexes.push_back(IndexFeatures(species[s].annotation));
    familyOf[s].assign(species[s].annotation.features.size(), kUnmatched);
    counts[s].read = static_cast<int>(species[s].annotation.features.size());
  }
  // An orthology's species names may carry the suffix of the file it was made from (OrthoFinder's
  // "HUMAN.pep.all" for the tree's "HUMAN"): such a name goes to the one species it starts with.
  std::map<std::string, size_t> resolved;
  std::set<std::string> unknownSpecies;
  // An exact key wins, then a name resolved earlier, then the prefix rule. The prefix must be
  // followed by a dot and at least one more character, so "HUMANOID" does not match "HUMAN". If
  // two species fit, as "A" and "A.b" do for "A.b.c", the name stays unresolved. Caching a success
  // also keeps its note from being repeated for every member.
  const auto speciesNamed = [&](const std::string& name) -> std::optional<size_t> {
    const std::string key = SpeciesKey(name);
    if (const auto exact = speciesOf.find(key); exact != speciesOf.end()) return exact->second;
    if (const auto known = resolved.find(key); known != resolved.end()) return known->second;
    std::optional<size_t> only;
    for (const auto& [speciesKey, s] : speciesOf) {
      if (key.size() <= speciesKey.size() + 1 || key.compare(0, speciesKey.size(), speciesKey) != 0 ||
          key[speciesKey.size()] != '.')
        continue;
      if (only.has_value()) return std::nullopt;
      only = s;
    }
    if (only.has_value()) {
      resolved.emplace(key, *only);
      warnings.push_back("note: '" + orthologyFile + "' names the species \"" + name + "\", read as \"" +
                         species[*only].species + "\"");
    }
    return only;
  };
  for (const std::string& name : orthology.species) {
    if (!speciesNamed(name).has_value()) unknownSpecies.insert(name);
  }
  // Per species and family: its first feature there, and whether it has a second one.
  const size_t F = orthology.families.size();
  // The first feature is remembered only to tell a second, different one from a repeat: two
  // members that resolve to the same feature do not make the family multi-copy.
  std::vector<std::vector<int>> firstMember(S, std::vector<int>(F, kUnmatched));
  std::vector<std::vector<uint8_t>> severalMembers(S, std::vector<uint8_t>(F, 0));
  for (int family = 0; family < static_cast<int>(orthology.families.size()); ++family) {
    for (const OrthologyMember& member : orthology.families[family].members) {
      // A member that names no species is looked up in every annotation, so it may match a feature
      // in several species.
      size_t first = 0, last = S;
      if (!member.species.empty()) {
        const std::optional<size_t> found = speciesNamed(member.species);
        if (!found.has_value()) {
          unknownSpecies.insert(member.species);
          continue;
        }
        first = *found;
        last = first + 1;
      }
      for (size_t s = first; s < last; ++s) {
        const int feature = indexes[s].Find(member.ids);
        if (feature == kUnmatched) continue;
        ++counts[s].orthologyMatched;
        // This reference hides the outer `first`, the species index, until the loop body ends; the
        // orthologyGenes count after the loop uses the outer one again.
        int& first = firstMember[s][family];
        if (first == kUnmatched) first = feature;
        if (first != feature) severalMembers[s][family] = 1;
        int& assigned = familyOf[s][feature];
        // Once a feature is kAmbiguous it stays so, since that value equals neither kUnmatched nor
        // a family index. A feature matched again by its own family keeps it.
        assigned = assigned == kUnmatched || assigned == family ? family : kAmbiguous;
      }
      if (!member.species.empty()) ++counts[first].orthologyGenes;
    }
  }
  std::set<int> dropped;  // families left out of every species
  if (options.multiCopy == MultiCopy::kDropFamily) {
    for (size_t s = 0; s < S; ++s) {
      for (size_t family = 0; family < F; ++family) {
        if (severalMembers[s][family] != 0) dropped.insert(static_cast<int>(family));
      }
    }
  }
  std::set<std::string> circularOption(options.circularSeqids.begin(), options.circularSeqids.end());
  std::set<std::string> circularSeen;
  std::set<int> checkedNames;
  genomes.clear();
  genes.assign(S, {});
  for (size_t s = 0; s < S; ++s) {
    const GffAnnotation& annotation = species[s].annotation;
    AnnotationCounts& c = counts[s];
    std::map<std::string, std::vector<int>> kept;  // seqid -> features
    for (int f = 0; f < static_cast<int>(annotation.features.size()); ++f) {
      const int family = familyOf[s][f];
      // The two negative marks must be sorted out before `family` indexes severalMembers. Each
      // feature ends in one count: withoutFamily, inSeveral, multiCopy or kept, and inFamilies is
      // the sum of the last three.
      if (family == kUnmatched) {
        ++c.withoutFamily;
        continue;
      }
      ++c.inFamilies;
      if (family == kAmbiguous) {
        ++c.inSeveral;
        continue;
      }
      // All copies are left out, the first one included, because nothing here tells which copy to
      // prefer.
      if (severalMembers[s][family] != 0 || dropped.count(family) != 0) {
        ++c.multiCopy;
        continue;
      }
      // Only families with a gene to keep are checked, each once, so a bad name in a family that
      // is not used does not stop the run. Blanks are refused because ChromosomeLine separates
      // genes by spaces.
      if (checkedNames.insert(family).second) {
        const OrthologyFamily& named = orthology.families[family];
        std::string problem = GeneNameProblem(named.name);
        if (problem.empty() && named.name.find_first_of(" \t") != std::string::npos)
          problem = "holds a blank";
        if (!problem.empty()) {
          error = FormatProblem(
              "error", orthologyFile,
              {named.at,
               "the family name \"" + named.name + "\" " + problem + ", and family names become gene names",
               "rename the family"});
          return false;
        }
      }
      ++c.kept;
      if (annotation.features[f].strand == '.' || annotation.features[f].strand == '?') ++c.unstranded;
      kept[annotation.features[f].seqid].push_back(f);
    }
    NamedGenome genome;
    genome.name = species[s].species;
    std::set<std::string> circularHere(annotation.circularIds.begin(), annotation.circularIds.end());
    // Walking annotation.seqids rather than `kept` gives the chromosomes the annotation's order
    // instead of the map's sorted one. A seqid without kept genes makes no chromosome, so none
    // made here is empty.
    for (const std::string& seqid : annotation.seqids) {
      auto found = kept.find(seqid);
      if (found == kept.end()) continue;
      std::vector<int>& features = found->second;
      // End and ID break ties between features with the same start; the stable sort leaves full
      // ties in annotation order, so equal input gives equal gene orders.
      std::stable_sort(features.begin(), features.end(), [&](int a, int b) {
        const GffFeature &x = annotation.features[a], &y = annotation.features[b];
        if (x.start != y.start) return x.start < y.start;
        if (x.end != y.end) return x.end < y.end;
        return x.id < y.id;
      });
      NamedChromosome chromosome;
      if (circularOption.count(seqid) != 0) circularSeen.insert(seqid);
      chromosome.circular =
          options.allCircular || circularOption.count(seqid) != 0 || circularHere.count(seqid) != 0;
      for (int f : features) {
        const GffFeature& feature = annotation.features[f];
        const std::string& family = orthology.families[familyOf[s][f]].name;
        chromosome.genes.push_back({family, feature.strand == '-', feature.at});
        // Gene rows are added in step with chromosome.genes. AssembleInputs pairs the two by
        // position and fills in the empty species, so a gene added to one must be added to the
        // other.
        genes[s].push_back({family, "", feature.id, feature.name, feature.seqid, feature.start, feature.end,
                            feature.strand});
      }
      genome.chromosomes.push_back(std::move(chromosome));
    }
    // Added even when it has no chromosome, so that genomes[s], genes[s], counts[s] and species[s]
    // stay the same species.
    genomes.push_back(std::move(genome));
    if (c.multiCopy > 0) {
      warnings.push_back("warning: " + std::to_string(c.multiCopy) + " gene(s) of \"" + species[s].species +
                         "\" are in families with several members " +
                         (options.multiCopy == MultiCopy::kDropFamily ? "in some species" : "in it") +
                         "; left out (the program models single-copy genes)");
    }
    if (c.inSeveral > 0) {
      warnings.push_back("warning: " + std::to_string(c.inSeveral) + " gene(s) of \"" + species[s].species +
                         "\" are members of two families; left out");
    }
  }
  // A species without genes would make a run whose cost says nothing; fewer than half matched is
  // most often the orthology naming other things than the features read.
  for (size_t s = 0; s < S; ++s) {
    const AnnotationCounts& c = counts[s];
    const bool none = c.kept == 0;
    // Doubling avoids a rounded half: 50 of 100 matched passes, 49 of 100 warns. The test uses
    // inFamilies, so genes left out as extra copies still count as matched.
    if (!none && 2 * c.inFamilies >= c.read) continue;
    const GffAnnotation& annotation = species[s].annotation;
    const bool anyName = std::any_of(annotation.features.begin(), annotation.features.end(),
                                     [](const GffFeature& f) { return !f.id.empty() || !f.aliases.empty(); });
    const std::string type = "\"" + options.featureType + "\"";
    std::string hint;
    if (c.read == 0) {
      hint = "'" + species[s].file + "' has no feature of type " + type +
             "; choose the type its genes have with --feature (gene, CDS, mRNA, ...)";
    } else if (!anyName) {
      hint =
          "its " + type +
          " lines have no ID (nor Name, gene_id, locus_tag or protein_id) to match the orthology by; choose "
          "a feature type that has them with --feature";
    } else if (c.inFamilies > 0 && c.inFamilies == c.multiCopy + c.inSeveral) {
      // As inFamilies also includes the kept genes, this equality holds only when none was kept,
      // so the hint goes with the error below and not with the warning.
      hint = "every gene matched is in a family with several members in it, or in two families";
    } else {
      hint = "the orthology's gene IDs match few of the " + type +
             " features' IDs and names; an orthology of proteins (as OrthoFinder's is) names CDS features: "
             "try --feature CDS";
    }
    const std::string counted = std::to_string(c.inFamilies) + " of its " + std::to_string(c.read) + " " +
                                type + " features matched by '" + orthologyFile + "'";
    if (none) {
      error = "error: no gene of \"" + species[s].species + "\" is kept (" + counted + ")\nhint: " + hint;
      return false;
    }
    warnings.push_back("warning: \"" + species[s].species + "\" has only " + counted + "\nhint: " + hint);
  }
  for (const std::string& name : unknownSpecies) {
    warnings.push_back("warning: '" + orthologyFile + "' names the species \"" + name +
                       "\", which has no annotation; its genes are left out");
  }
  for (const std::string& seqid : circularOption) {
    if (circularSeen.count(seqid) == 0) {
      warnings.push_back("warning: --circular names \"" + seqid +
                         "\", which no species has with a kept gene");
    }
  }
  return true;
}

}  // namespace ancestral
