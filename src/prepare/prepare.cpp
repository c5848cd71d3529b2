#include "prepare/prepare.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "formats/species_table.h"
#include "io/file_io.h"

namespace ancestral {

namespace {

std::string Where(const TextPosition& at) {
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

bool Fail(const std::string& file, const TextProblem& problem, std::string& error) {
  error = FormatProblem("error", file, problem);
  return false;
}

// Why "input.chrom" could not carry the gene name, or empty when it can.
std::string NameProblem(const std::string& name) {
  if (name.find_first_of("+-") != std::string::npos) return "holds \"+\" or \"-\", which end a gene name";
  if (name[0] == '*' || name[0] == '#') return "starts with \"*\" or \"#\"";
  return "";
}

// Every gene once per genome, and every name one the chromosome file can carry.
bool CheckGenes(const NamedGenome& genome, const std::string& file, std::string& error) {
  std::map<std::string, TextPosition> seen;
  for (const NamedChromosome& chromosome : genome.chromosomes) {
    for (const NamedGene& gene : chromosome.genes) {
      const std::string problem = NameProblem(gene.name);
      if (!problem.empty()) {
        return Fail(file,
                    {gene.at, "the gene name \"" + gene.name + "\" " + problem,
                     "rename the gene, for example with \"_\" in place of the sign"},
                    error);
      }
      const auto [it, inserted] = seen.emplace(gene.name, gene.at);
      if (!inserted) {
        return Fail(
            file,
            {gene.at,
             "gene \"" + gene.name + "\" appears twice in genome \"" + genome.name + "\" (first at " +
                 Where(it->second) + ")",
             "the program models single-copy genes: keep one copy, or give the copies distinct names"},
            error);
      }
    }
  }
  return true;
}

bool ReadGenomes(const std::string& text, const std::string& file, FormatChoice choice,
                 std::vector<NamedGenome>& genomes, PreparedInputs& prepared, std::string& error) {
  GeneOrderFormat format =
      choice == FormatChoice::kUnimog ? GeneOrderFormat::kUnimog : GeneOrderFormat::kGrimm;
  TextProblem problem;
  if (choice == FormatChoice::kAuto) {
    bool marked = false;
    if (!DetectGeneOrderFormat(text, format, problem, &marked)) return Fail(file, problem, error);
    prepared.notes.push_back("note: reading '" + file + "' as " +
                             (!marked ? "GRIMM (it has no end marks, and both formats read it alike)"
                              : format == GeneOrderFormat::kUnimog
                                  ? "UniMoG (its chromosomes end in \"|\" or \")\")"
                                  : "GRIMM (its chromosomes end in \"$\" or \"@\")"));
  }
  if (!ParseGeneOrders(text, format, genomes, problem)) return Fail(file, problem, error);
  std::map<std::string, TextPosition> names;
  for (const NamedGenome& genome : genomes) {
    const auto [it, inserted] = names.emplace(SpeciesKey(genome.name), genome.at);
    if (!inserted) {
      return Fail(
          file,
          {genome.at,
           "the genome name \"" + genome.name + "\" is used twice (first at " + Where(it->second) + ")",
           "give every genome its own name"},
          error);
    }
    if (!CheckGenes(genome, file, error)) return false;
  }
  return true;
}

std::string ChromosomeLine(const NamedChromosome& chromosome) {
  std::string line;
  for (const NamedGene& gene : chromosome.genes) line += (gene.reverse ? "-" : "+") + gene.name + " ";
  return line + (chromosome.circular ? "C" : "L");
}

}  // namespace

std::string SpeciesKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (c == '_') c = ' ';
  }
  return key;
}

bool PrepareInputs(const std::string& treeText, const std::string& treeName, const std::string& genomesText,
                   const std::string& genomesName, FormatChoice choice, PreparedInputs& prepared,
                   std::string& error) {
  prepared = PreparedInputs{};
  NewickTree tree;
  TextProblem problem;
  if (!ParseNewick(treeText, tree, problem)) return Fail(treeName, problem, error);
  std::vector<int> leaves;
  std::map<std::string, int> leafOf;
  for (int n = 0; n < static_cast<int>(tree.nodes.size()); ++n) {
    if (!tree.IsLeaf(n)) continue;
    const auto [it, inserted] = leafOf.emplace(SpeciesKey(tree.nodes[n].name), n);
    if (!inserted) {
      return Fail(treeName,
                  {tree.nodes[n].at,
                   "the leaf name \"" + tree.nodes[n].name + "\" is used twice (first at " +
                       Where(tree.nodes[it->second].at) + ")",
                   "give every leaf its own species name"},
                  error);
    }
    leaves.push_back(n);
  }
  std::vector<NamedGenome> genomes;
  if (!ReadGenomes(genomesText, genomesName, choice, genomes, prepared, error)) return false;
  std::map<std::string, const NamedGenome*> genomeOf;
  for (const NamedGenome& genome : genomes) {
    genomeOf[SpeciesKey(genome.name)] = &genome;
    if (leafOf.count(SpeciesKey(genome.name)) == 0) {
      prepared.warnings.push_back("warning: '" + genomesName + "' " + Where(genome.at) + ": genome \"" +
                                  genome.name + "\" names no leaf of the tree; it is left out");
    }
  }
  prepared.treeText = NumberedTreeText(tree) + "\n";
  std::vector<SpeciesRow> speciesRows;
  for (size_t k = 0; k < leaves.size(); ++k) {
    const NewickNode& leaf = tree.nodes[leaves[k]];
    const auto found = genomeOf.find(SpeciesKey(leaf.name));
    if (found == genomeOf.end()) {
      return Fail(treeName,
                  {leaf.at, "the leaf \"" + leaf.name + "\" has no genome in '" + genomesName + "'",
                   "add a genome \">" + leaf.name + "\", or remove the leaf from the tree"},
                  error);
    }
    const NamedGenome& genome = *found->second;
    if (std::all_of(genome.chromosomes.begin(), genome.chromosomes.end(),
                    [](const NamedChromosome& c) { return c.genes.empty(); })) {
      prepared.warnings.push_back("warning: '" + genomesName + "' " + Where(genome.at) + ": genome \"" +
                                  genome.name + "\" has no genes; its leaf lacks every gene");
    }
    const std::string label = std::to_string(k + 1);
    prepared.chromText += (k == 0 ? "# species " : "* species ") + label + ": " + leaf.name + "\n";
    int linear = 0, circular = 0, genes = 0;
    for (const NamedChromosome& chromosome : genome.chromosomes) {
      // A run reads a species only up to its first empty chromosome.
      if (chromosome.genes.empty()) {
        prepared.warnings.push_back("warning: '" + genomesName + "' " + Where(chromosome.end) +
                                    ": an empty chromosome in genome \"" + genome.name +
                                    "\"; it is left out");
        continue;
      }
      prepared.chromText += ChromosomeLine(chromosome) + "\n";
      (chromosome.circular ? circular : linear) += 1;
      genes += static_cast<int>(chromosome.genes.size());
    }
    speciesRows.push_back({label, leaf.name, linear, circular, genes});
  }
  prepared.speciesText = SpeciesTableText(speciesRows);
  return true;
}

bool PrepareDirectory(const std::string& treePath, const std::string& genomesPath, FormatChoice choice,
                      const std::string& directory, bool force, PreparedInputs& prepared,
                      std::string& error) {
  std::string treeText, genomesText;
  if (!ReadTextFile(treePath, treeText, error) || !ReadTextFile(genomesPath, genomesText, error))
    return false;
  if (!PrepareInputs(treeText, treePath, genomesText, genomesPath, choice, prepared, error)) return false;
  // Results of other inputs beside the new ones would be read as theirs.
  std::vector<std::string> stale;
  std::string oldTree, oldChrom, ignored;
  const bool sameInputs = ReadTextFile(PathIn(directory, "input.tre"), oldTree, ignored) &&
                          ReadTextFile(PathIn(directory, "input.chrom"), oldChrom, ignored) &&
                          oldTree == prepared.treeText && oldChrom == prepared.chromText;
  for (const char* name : kRunResultFiles) {
    std::error_code failure;
    if (!sameInputs && std::filesystem::exists(PathIn(directory, name), failure))
      stale.push_back(PathIn(directory, name));
  }
  if (!stale.empty() && !force) {
    std::string list;
    for (const std::string& path : stale) list += (list.empty() ? "'" : ", '") + path + "'";
    error =
        "error: '" + directory + "' holds results of other inputs (" + list +
        "), which the new inputs would be read with\nhint: give another folder, or --force to remove them";
    return false;
  }
  std::error_code failure;
  std::filesystem::create_directories(directory, failure);
  if (failure) {
    error = "error: cannot create the folder '" + directory + "': " + failure.message();
    return false;
  }
  if (!WriteFilesTogether({{PathIn(directory, "input.tre"), prepared.treeText},
                           {PathIn(directory, "input.chrom"), prepared.chromText},
                           {PathIn(directory, "species.tsv"), prepared.speciesText}},
                          error)) {
    return false;
  }
  for (const std::string& path : stale) {
    if (std::filesystem::remove(path, failure)) {
      prepared.notes.push_back("note: removed '" + path + "', a result of the earlier inputs");
    } else {
      error = "error: cannot remove '" + path + "', a result of the earlier inputs: " + failure.message();
      return false;
    }
  }
  return true;
}

}  // namespace ancestral
