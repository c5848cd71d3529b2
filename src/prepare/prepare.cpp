/*
 * Prepares a run's input files from a Newick tree and either a gene-order text or GFF3 annotations
 * with an orthology. Both routes parse the tree, build named genomes, and meet in AssembleInputs,
 * which matches genomes to leaves by SpeciesKey and writes the texts in leaf order. The texts,
 * notes and warnings gather in one PreparedInputs, reset at the start of each route. WritePrepared
 * touches the folder last, after all parsing and matching has succeeded. Failures come back as
 * false with a message in `error`.
 */
#include "prepare/prepare.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "formats/gff3.h"
#include "formats/node_names.h"
#include "formats/species_table.h"
#include "io/file_io.h"

namespace ancestral {

namespace {

std::string Where(const TextPosition& at) {
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

// Returns false in every case, so a caller can set the message and leave in one statement.
bool Fail(const std::string& file, const TextProblem& problem, std::string& error) {
  error = FormatProblem("error", file, problem);
  return false;
}

// Every gene once per genome, and every name one the chromosome file can carry.
bool CheckGenes(const NamedGenome& genome, const std::string& file, std::string& error) {
  // One map serves all chromosomes of the genome, so a copy on another chromosome is found too.
  // The direction is kept in `reverse` and not in the name, so a gene and its reversed copy count
  // as the same gene. emplace leaves the first position in place for the message.
  std::map<std::string, TextPosition> seen;
  for (const NamedChromosome& chromosome : genome.chromosomes) {
    for (const NamedGene& gene : chromosome.genes) {
      const std::string problem = GeneNameProblem(gene.name);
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
  // Under kAuto this is only a starting value, passed to DetectGeneOrderFormat below. A format the
  // user chose is used without detection and without a note.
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
    // Names are compared by SpeciesKey, so "A_b" and "A b" clash here. AssembleInputs relies on
    // this: its map from key to genome would otherwise let the later genome replace the earlier
    // one.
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

// Genes a and reversed b on a linear chromosome give "+a -b L". The sign is always written, and
// the final letter closes the line, so gene names must hold neither signs nor blanks.
std::string ChromosomeLine(const NamedChromosome& chromosome) {
  std::string line;
  for (const NamedGene& gene : chromosome.genes) line += (gene.reverse ? "-" : "+") + gene.name + " ";
  return line + (chromosome.circular ? "C" : "L");
}

// Where a genome was read, for messages.
std::string GenomeSource(const std::string& file, const NamedGenome& genome) {
  return "'" + file + "' " + Where(genome.at);
}

constexpr const char* kGffEndings[] = {".gff3.gz", ".gff.gz", ".gff3", ".gff"};

// The file's name without its folder and GFF ending, or empty when it has no GFF ending.
std::string GffStem(const std::string& path) {
  // "data/human.gff3.gz" gives "human". The name must be longer than the ending, so a file called
  // just ".gff" gives an empty stem and is skipped in a folder listing. The comparison is
  // case-sensitive.
  const std::string name = std::filesystem::path(path).filename().string();
  for (const std::string ending : kGffEndings) {
    if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
      return name.substr(0, name.size() - ending.size());
  }
  return "";
}

// Every GFF3 file the paths give: a folder's in name order, files as given.
bool ListGffFiles(const std::vector<std::string>& paths, std::vector<std::string>& files,
                  std::string& error) {
  for (const std::string& path : paths) {
    std::error_code failure;
    // A path that does not exist is not a directory either, so it is passed on as a file and the
    // later read reports it. Files named directly need no GFF ending; only a folder's contents are
    // filtered by it.
    if (!std::filesystem::is_directory(path, failure)) {
      files.push_back(path);
      continue;
    }
    std::vector<std::string> inside;
    for (const auto& entry : std::filesystem::directory_iterator(path, failure)) {
      if (GffStem(entry.path().string()).empty()) continue;
      // A link that leads nowhere, or round in a loop, is named rather than thrown.
      std::error_code unreadable;
      const bool regular = entry.is_regular_file(unreadable);
      if (unreadable) {
        error = "error: cannot read '" + entry.path().string() + "': " + unreadable.message() +
                "\nhint: the folder's GFF3 files are read; remove or repair the link";
        return false;
      }
      // A subfolder whose name ends like a GFF file is skipped here; folders are not searched
      // deeper.
      if (regular) inside.push_back(entry.path().string());
    }
    // Must come before the test for an empty list: a folder that cannot be opened yields no
    // entries and would otherwise be reported as holding no GFF3 file.
    if (failure) {
      error = "error: cannot list the folder '" + path + "': " + failure.message();
      return false;
    }
    if (inside.empty()) {
      error = "error: the folder '" + path +
              "' holds no GFF3 file\nhint: files named after their species, ending in .gff, .gff3, .gff.gz "
              "or .gff3.gz";
      return false;
    }
    // Directory iteration has no set order. Sorting makes the order of species, and with it that
    // of the warnings and the table, the same on each run.
    std::sort(inside.begin(), inside.end());
    files.insert(files.end(), inside.begin(), inside.end());
  }
  return true;
}

// "name  3  4" with the columns padded to their widest cell.
std::string TableText(const std::vector<std::vector<std::string>>& rows) {
  // The first column is padded on the right, the others on the left so that numbers line up. Rows
  // {"a", "10"} and {"bcd", "5"} have widths 3 and 2 and give "a    10" and "bcd   5". Rows may
  // differ in length, since the widths only grow, and the last line gets no newline.
  std::vector<size_t> width;
  for (const auto& row : rows) {
    width.resize(std::max(width.size(), row.size()), 0);
    for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      const std::string pad(width[c] - row[c].size(), ' ');
      line += c == 0 ? row[c] + pad : "  " + pad + row[c];
    }
    text += (text.empty() ? "" : "\n") + line;
  }
  return text;
}

// A label that is only a number (or numbers with "/") is a support value, not a clade's name.
bool IsSupportValue(const std::string& label) {
  // "95", "0.98/100" and "1e-5" are support values. At least one digit is needed, so a label such
  // as "e" or "-" stays a name.
  return !label.empty() && label.find_first_not_of("0123456789.eE+-/%") == std::string::npos &&
         label.find_first_of("0123456789") != std::string::npos;
}

// The ancestors' names in the order "output" numbers them: the tree's clade names where they
// can name one ancestor alone, "ancN" elsewhere.
std::vector<std::string> AncestorNames(const NewickTree& tree, const std::string& treeName,
                                       PreparedInputs& prepared) {
  std::vector<std::string> names;
  std::map<std::string, TextPosition> used;
  // Leaves are entered before any ancestor is named, wherever they stand in the tree, so a clade
  // label equal to a species name always loses to the leaf.
  for (int n = 0; n < static_cast<int>(tree.nodes.size()); ++n) {
    if (tree.IsLeaf(n)) used.emplace(SpeciesKey(tree.nodes[n].name), tree.nodes[n].at);
  }
  int support = 0;
  for (int n = 0; n < static_cast<int>(tree.nodes.size()); ++n) {
    if (tree.IsLeaf(n)) continue;
    // The number counts every ancestor so far, named ones included: if the first two have clade
    // names, an unnamed third is still "anc3". Each pass of the loop must therefore add exactly
    // one name.
    const std::string automatic = "anc" + std::to_string(names.size() + 1);
    std::string name = tree.nodes[n].name;
    // The names go into a tab-separated table, where a tab inside a name would start a new column.
    for (char& c : name) {
      if (c == '\t') c = ' ';
    }
    if (IsSupportValue(name)) {
      ++support;
      name.clear();
    }
    if (!name.empty()) {
      // Matches "anc" followed by digits alone, such as "anc12", but not "anc" or "ancestor". Such
      // a label could be mistaken for the ancestor that carries that number.
      const bool looksAutomatic = name.rfind("anc", 0) == 0 && name.size() > 3 &&
                                  name.find_first_not_of("0123456789", 3) == std::string::npos;
      const auto [it, inserted] = used.emplace(SpeciesKey(name), tree.nodes[n].at);
      if (!inserted || looksAutomatic) {
        prepared.warnings.push_back("warning: '" + treeName + "' " + Where(tree.nodes[n].at) +
                                    ": the clade name \"" + name + "\" " +
                                    (looksAutomatic ? "looks like an automatic name"
                                                    : "is used already (at " + Where(it->second) + ")") +
                                    "; this ancestor is called " + automatic);
        name.clear();
      }
    }
    if (name.empty() && used.count(SpeciesKey(automatic)) != 0) {
      // A leaf has the automatic name: the exports would name two genomes alike.
      const TextPosition leafAt = used[SpeciesKey(automatic)];
      prepared.warnings.push_back("warning: '" + treeName + "' " + Where(leafAt) + ": the leaf \"" +
                                  automatic +
                                  "\" has the automatic name of an ancestor; that ancestor is called \"" +
                                  automatic + " (ancestor)\"");
      names.push_back(automatic + " (ancestor)");
      continue;
    }
    names.push_back(name.empty() ? automatic : name);
  }
  if (support > 0) {
    prepared.notes.push_back("note: '" + treeName + "': " + std::to_string(support) +
                             " internal label(s) are numbers, read as support values and not as names");
  }
  return names;
}

// Fills leafOf with the node index of each leaf under its SpeciesKey; the caller passes an empty
// map. Two leaves that differ only in "_" against a blank are refused, because no genome could be
// matched to one of them alone.
bool ParseNamedTree(const std::string& treeText, const std::string& treeName, NewickTree& tree,
                    std::map<std::string, int>& leafOf, std::string& error) {
  TextProblem problem;
  if (!ParseNewick(treeText, tree, problem)) return Fail(treeName, problem, error);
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
  }
  return true;
}

// The run's files from a parsed tree and the genomes, matched to the leaves by name.
// `sources` says where each genome was read; `genomesName` names the file of them all (empty
// for annotations, one file per genome).
bool AssembleInputs(const NewickTree& tree, const std::map<std::string, int>& leafOf,
                    const std::string& treeName, const std::vector<NamedGenome>& genomes,
                    const std::vector<std::string>& sources, const std::string& genomesName,
                    const std::vector<AnnotationCounts>* counts, PreparedInputs& prepared, std::string& error,
                    const std::vector<std::vector<GeneRow>>* genes = nullptr) {
  std::vector<GeneRow> geneRows;
  std::map<std::string, size_t> genomeOf;
  for (size_t g = 0; g < genomes.size(); ++g) {
    const NamedGenome& genome = genomes[g];
    // Keys are distinct by now: ReadGenomes refuses repeated genome names, and
    // PrepareAnnotatedDirectory refuses repeated file stems.
    genomeOf[SpeciesKey(genome.name)] = g;
    if (leafOf.count(SpeciesKey(genome.name)) == 0) {
      prepared.warnings.push_back("warning: " + sources[g] + ": genome \"" + genome.name +
                                  "\" names no leaf of the tree; it is left out");
    }
  }
  prepared.treeText = NumberedTreeText(tree) + "\n";
  prepared.nodesText = NodeNamesText(AncestorNames(tree, treeName, prepared));
  std::vector<SpeciesRow> speciesRows;
  // Blocks are numbered and written in leaf order, not in the genomes' order, because the leaf
  // set-up gives species block k to the k-th leaf. Every leaf must therefore produce a block; a
  // leaf without a genome is an error rather than a gap, which would shift all later species.
  int k = 0;
  for (int n = 0; n < static_cast<int>(tree.nodes.size()); ++n) {
    if (!tree.IsLeaf(n)) continue;
    const NewickNode& leaf = tree.nodes[n];
    const auto found = genomeOf.find(SpeciesKey(leaf.name));
    if (found == genomeOf.end()) {
      if (genomesName.empty()) {
        return Fail(treeName,
                    {leaf.at, "the leaf \"" + leaf.name + "\" has no annotation among the --gff files",
                     "add a file named after the species (\"" + leaf.name + ".gff3\"), or remove the leaf"},
                    error);
      }
      // The size test keeps a name that is a single double quote from counting as a quoted one,
      // since its front and back are the same character.
      const bool doubleQuoted = leaf.name.size() >= 2 && leaf.name.front() == '"' && leaf.name.back() == '"';
      return Fail(treeName,
                  {leaf.at, "the leaf \"" + leaf.name + "\" has no genome in '" + genomesName + "'",
                   doubleQuoted ? "Newick quotes names with single quotes, not double: write '" +
                                      leaf.name.substr(1, leaf.name.size() - 2) + "' in the tree"
                                : "add a genome \">" + leaf.name + "\", or remove the leaf from the tree"},
                  error);
    }
    const NamedGenome& genome = genomes[found->second];
    // all_of is true for a genome without chromosomes as well, so both kinds of empty genome get
    // the warning. The block header is still written below, which keeps the numbering intact.
    if (std::all_of(genome.chromosomes.begin(), genome.chromosomes.end(),
                    [](const NamedChromosome& c) { return c.genes.empty(); })) {
      prepared.warnings.push_back("warning: " + sources[found->second] + ": genome \"" + genome.name +
                                  "\" has no genes; its leaf lacks every gene");
    }
    const std::string label = std::to_string(++k);
    prepared.chromText += (k == 1 ? "# species " : "* species ") + label + ": " + leaf.name + "\n";
    SpeciesRow row{label, leaf.name, 0, 0, 0, std::nullopt};
    // Advances over the genome's gene rows chromosome by chromosome: with chromosomes of 3 and 2
    // genes, the first takes rows 0 to 2 and the second rows 3 and 4.
    size_t next = 0;  // of the genome's gene rows
    for (const NamedChromosome& chromosome : genome.chromosomes) {
      // A run reads a species only up to its first empty chromosome.
      if (chromosome.genes.empty()) {
        // Comes up for gene-order input only, since GenomesFromAnnotations makes a chromosome just
        // for seqids with kept genes. That is why genomesName can be quoted here although it is
        // empty for annotations.
        prepared.warnings.push_back("warning: '" + genomesName + "' " + Where(chromosome.end) +
                                    ": an empty chromosome in genome \"" + genome.name +
                                    "\"; it is left out");
        continue;
      }
      prepared.chromText += ChromosomeLine(chromosome) + "\n";
      if (genes != nullptr) {
        // The genome's rows follow its chromosomes' genes; an empty chromosome has none.
        const std::vector<GeneRow>& rows = (*genes)[found->second];
        for (size_t g = 0; g < chromosome.genes.size() && next + g < rows.size(); ++g) {
          geneRows.push_back(rows[next + g]);
          // GenomesFromAnnotations leaves the species empty; it is filled with the leaf's
          // spelling, which may differ from the file's in "_" against a blank.
          geneRows.back().species = leaf.name;
        }
        next += chromosome.genes.size();
      }
      (chromosome.circular ? row.circular : row.linear) += 1;
      row.genes += static_cast<int>(chromosome.genes.size());
    }
    if (counts != nullptr) {
      const AnnotationCounts& c = (*counts)[found->second];
      row.annotation = std::array<int, 5>{c.read, c.inFamilies, c.kept, c.multiCopy, c.withoutFamily};
    }
    speciesRows.push_back(row);
  }
  prepared.speciesText = SpeciesTableText(speciesRows);
  // Without annotations genesText stays empty, and WritePrepared takes that as the sign to write
  // no genes table and to remove an old one.
  if (genes != nullptr) prepared.genesText = GeneTableText(geneRows);
  return true;
}

}  // namespace

// Returns the end of a sentence that the callers start with the quoted name, or an empty string
// when the name will do. It serves gene names in CheckGenes and family names in
// GenomesFromAnnotations. name[0] is defined for an empty name too, where it reads the terminating
// null.
std::string GeneNameProblem(const std::string& name) {
  if (name.find_first_of("+-") != std::string::npos) return "holds \"+\" or \"-\", which end a gene name";
  if (name[0] == '*' || name[0] == '#') return "starts with \"*\" or \"#\"";
  return "";
}

// Makes "Homo_sapiens" and "Homo sapiens" one name, as Newick reads an underscore in an unquoted
// label as a blank. Upper and lower case stay distinct. Both the stored key and the one looked up
// must go through this; messages and output files use the original spelling.
std::string SpeciesKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (c == '_') c = ' ';
  }
  return key;
}

bool PrepareInputs(const std::string& treeText, const std::string& treeName, const std::string& genomesText,
                   const std::string& genomesName, FormatChoice choice, PreparedInputs& prepared,
                   std::string& error, bool allCircular) {
  // Notes and warnings of an earlier call are discarded here, so the caller must have used them by
  // then.
  prepared = PreparedInputs{};
  NewickTree tree;
  std::map<std::string, int> leafOf;
  if (!ParseNamedTree(treeText, treeName, tree, leafOf, error)) return false;
  std::vector<NamedGenome> genomes;
  if (!ReadGenomes(genomesText, genomesName, choice, genomes, prepared, error)) return false;
  // Only ever turns linear chromosomes circular; without the option each chromosome keeps the
  // shape its end mark gave it.
  if (allCircular) {
    for (NamedGenome& genome : genomes) {
      for (NamedChromosome& chromosome : genome.chromosomes) chromosome.circular = true;
    }
  }
  // AssembleInputs reads sources[g] as the origin of genomes[g], so the two lists must stay in
  // step.
  std::vector<std::string> sources;
  for (const NamedGenome& genome : genomes) sources.push_back(GenomeSource(genomesName, genome));
  return AssembleInputs(tree, leafOf, treeName, genomes, sources, genomesName, nullptr, prepared, error);
}

bool PrepareDirectory(const std::string& treePath, const std::string& genomesPath, FormatChoice choice,
                      const std::string& directory, bool force, PreparedInputs& prepared, std::string& error,
                      bool allCircular) {
  std::string treeText, genomesText;
  // Both files are read and checked in full before WritePrepared runs, so bad input leaves the
  // output folder as it was.
  if (!ReadTextFile(treePath, treeText, error) || !ReadTextFile(genomesPath, genomesText, error))
    return false;
  if (!PrepareInputs(treeText, treePath, genomesText, genomesPath, choice, prepared, error, allCircular))
    return false;
  return WritePrepared(directory, force, prepared, error);
}

bool WritePrepared(const std::string& directory, bool force, PreparedInputs& prepared, std::string& error) {
  // Results of other inputs beside the new ones would be read as theirs.
  std::vector<std::string> stale;
  std::string oldTree, oldChrom, ignored;
  // A file that cannot be read counts as different, and its message is dropped because a new
  // folder has no old inputs. Only the tree and the chromosomes are compared: if just the
  // ancestors' names change, earlier results are kept.
  const bool sameInputs = ReadTextFile(PathIn(directory, "input.tre"), oldTree, ignored) &&
                          ReadTextFile(PathIn(directory, "input.chrom"), oldChrom, ignored) &&
                          oldTree == prepared.treeText && oldChrom == prepared.chromText;
  for (const char* name : kRunResultFiles) {
    std::error_code failure;
    if (!sameInputs && std::filesystem::exists(PathIn(directory, name), failure))
      stale.push_back(PathIn(directory, name));
  }
  // Stands before the first change to the folder, so a refusal without --force leaves everything
  // as it was.
  if (!stale.empty() && !force) {
    std::string list;
    for (const std::string& path : stale) list += (list.empty() ? "'" : ", '") + path + "'";
    error =
        "error: '" + directory + "' holds results of other inputs (" + list +
        "), which the new inputs would be read with\nhint: give another folder, or --force to remove them";
    return false;
  }
  std::error_code failure;
  // The folders this call makes, to be removed again should the writing fail.
  std::vector<std::string> made;
  if (!MakeFolders(directory, made, error)) return false;
  std::vector<std::pair<std::string, std::string>> files{
      {PathIn(directory, "input.tre"), prepared.treeText},
      {PathIn(directory, "input.chrom"), prepared.chromText},
      {PathIn(directory, "species.tsv"), prepared.speciesText},
      {PathIn(directory, "nodes.tsv"), prepared.nodesText}};
  if (!prepared.genesText.empty()) files.emplace_back(PathIn(directory, "genes.tsv"), prepared.genesText);
  if (!WriteFilesTogether(files, error)) {
    // Only folders that this call created are taken away again; one that was there before is not
    // in `made`.
    RemoveMadeFolders(made);
    return false;
  }
  // Inputs without annotations have no genes table: an earlier one would describe other genes.
  const std::string oldGenes = PathIn(directory, "genes.tsv");
  if (prepared.genesText.empty() && std::filesystem::exists(oldGenes, failure)) {
    if (!std::filesystem::remove(oldGenes, failure)) {
      error =
          "error: cannot remove '" + oldGenes + "', the genes of the earlier inputs: " + failure.message();
      return false;
    }
    prepared.notes.push_back("note: removed '" + oldGenes + "': the new inputs come without annotations");
  }
  // Old results go only after the new inputs are in place, so a failed write does not cost the
  // user the earlier results. Without --force the list is empty at this point, since a non-empty
  // one has already returned.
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

namespace ancestral {

bool PrepareAnnotatedDirectory(const AnnotatedSources& sources, const std::string& directory, bool force,
                               PreparedInputs& prepared, std::string& error) {
  prepared = PreparedInputs{};
  std::string treeText;
  // The tree is read and checked first, so a mistake in it is reported before the annotation
  // files, which may be large, are loaded.
  if (!ReadTextFile(sources.treePath, treeText, error)) return false;
  NewickTree tree;
  std::map<std::string, int> leafOf;
  if (!ParseNamedTree(treeText, sources.treePath, tree, leafOf, error)) return false;
  std::vector<std::string> files;
  if (!ListGffFiles(sources.gffPaths, files, error)) return false;
  std::vector<SpeciesAnnotation> species;
  std::map<std::string, std::string> fileOf;
  for (const std::string& file : files) {
    std::string stem = GffStem(file);
    // A file given directly may lack a GFF ending; then its last extension is dropped, so
    // "human.txt" stands for the species "human".
    if (stem.empty()) stem = std::filesystem::path(file).stem().string();
    // Catches "human.gff" beside "human.gff3", and also the same file listed twice, once directly
    // and once through its folder. The rest of the code needs one annotation per species key.
    const auto [it, inserted] = fileOf.emplace(SpeciesKey(stem), file);
    if (!inserted) {
      error = "error: '" + file + "' and '" + it->second + "' both name the species \"" + stem +
              "\"\nhint: give each species one annotation file";
      return false;
    }
    std::string text;
    if (!ReadMaybeCompressedFile(file, text, error)) return false;
    SpeciesAnnotation annotation{stem, file, {}};
    TextProblem problem;
    if (!ParseGff3(text, sources.options.featureType, annotation.annotation, problem))
      return Fail(file, problem, error);
    // Only a warning here, but GenomesFromAnnotations then refuses the species because it keeps no
    // gene. That holds for a species without a leaf too, since genomes are matched to the tree
    // only afterwards.
    if (annotation.annotation.features.empty()) {
      prepared.warnings.push_back(
          "warning: '" + file + "' has no feature of type \"" + sources.options.featureType + "\"" +
          (sources.options.featureType == "gene" ? "; choose another with --feature" : ""));
    }
    species.push_back(std::move(annotation));
  }
  std::string orthologyText;
  if (!ReadMaybeCompressedFile(sources.orthologyPath, orthologyText, error)) return false;
  Orthology orthology;
  TextProblem problem;
  if (!ParseOrthology(orthologyText, sources.orthologyFormat, orthology, problem))
    return Fail(sources.orthologyPath, problem, error);
  if (sources.orthologyFormat == OrthologyFormat::kAuto) {
    prepared.notes.push_back("note: reading '" + sources.orthologyPath + "' as " +
                             OrthologyFormatName(orthology.format));
  }
  std::vector<NamedGenome> genomes;
  std::vector<AnnotationCounts> counts;
  std::vector<std::vector<GeneRow>> genes;
  if (!GenomesFromAnnotations(species, orthology, sources.orthologyPath, sources.options, genomes, counts,
                              genes, prepared.warnings, error)) {
    return false;
  }
  std::vector<std::string> genomeSources;
  for (const SpeciesAnnotation& s : species) genomeSources.push_back("'" + s.file + "'");
  // The empty genomesName tells AssembleInputs that each genome has its own file, which changes
  // the message for a leaf without a genome. Genomes, counts, genes and sources all follow the
  // order of `species`.
  if (!AssembleInputs(tree, leafOf, sources.treePath, genomes, genomeSources, "", &counts, prepared, error,
                      &genes))
    return false;
  std::vector<std::vector<std::string>> rows{{"species", "genes read", "in families", "kept", "multi-copy",
                                              "no family", "orthology matched", "strand . or ?"}};
  for (size_t s = 0; s < species.size(); ++s) {
    const AnnotationCounts& c = counts[s];
    rows.push_back({species[s].species, std::to_string(c.read), std::to_string(c.inFamilies),
                    std::to_string(c.kept), std::to_string(c.multiCopy), std::to_string(c.withoutFamily),
                    std::to_string(c.orthologyMatched) +
                        (c.orthologyGenes > 0 ? " of " + std::to_string(c.orthologyGenes) : ""),
                    std::to_string(c.unstranded)});
  }
  // Added before the write because WritePrepared appends its own notes on removed files, which
  // then follow the table.
  prepared.notes.push_back(TableText(rows));
  return WritePrepared(directory, force, prepared, error);
}

}  // namespace ancestral
